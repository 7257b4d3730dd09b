# SPDX-License-Identifier: GPL-3.0-or-later
# The emulator's per-connection frame handling, fed arbitrary byte streams.
# The library is instrumented too, or the fuzzer would be blind inside it.
target_compile_options(smcemu PRIVATE -fsanitize=fuzzer-no-link,address,undefined)
target_link_options(smc-emulator PRIVATE -fsanitize=address,undefined)
ventaro_fuzzer(emulator_frames ${CMAKE_CURRENT_SOURCE_DIR}/emulator_frames.cpp smcemu)
