# SPDX-License-Identifier: GPL-3.0-or-later
ventaro_fuzzer(fuzz_smc_value ${CMAKE_CURRENT_SOURCE_DIR}/smc_value.cpp smcaccess)
