# SPDX-License-Identifier: GPL-3.0-or-later
# A wide warning set for every target of the project; -Werror only where asked (CI).
# -Wnull-dereference is left out: GCC 12 reports false positives inside libstdc++ at -O2.
set(VENTARO_WARNINGS
  -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
  -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wdouble-promotion -Wformat=2 -Wimplicit-fallthrough
  -Wmisleading-indentation -Wunused)
if(VENTARO_WERROR)
  list(APPEND VENTARO_WARNINGS -Werror)
endif()

# Call on each target the project defines (not on generated or third-party code).
function(ventaro_warnings target)
  target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${VENTARO_WARNINGS}>)
endfunction()
