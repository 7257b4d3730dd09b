# SPDX-License-Identifier: GPL-3.0-or-later
# The sanitizer and fuzz builds.

if(VENTARO_FUZZ)
  # Instrument the libraries too, so that coverage guides the fuzzers through them.
  # -O1: the fuzzers run for a fixed time, and optimised code tries more inputs in it
  # (frame pointers kept and no sibling calls, so that a crash's stack stays whole).
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined
    -O1 -fno-omit-frame-pointer -fno-optimize-sibling-calls)
  add_link_options(-fsanitize=address,undefined)
endif()

# The sanitizer build stays at the build type's -O0: with GCC, -O1 and the
# instrumentation make each source take twice as long to compile, more than the
# tests win back by running faster.
if(VENTARO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
endif()
