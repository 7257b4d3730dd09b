# SPDX-License-Identifier: GPL-3.0-or-later
# Turns the machine descriptions into one C++ source, so that the executable
# carries them and finds nothing on disk at run time.
# Run as: cmake -DOUTPUT=file.cpp -DINPUTS="a;b;..." -P EmbedMachines.cmake
set(body "")
set(index "")
list(SORT INPUTS)
set(n 0)
foreach(input IN LISTS INPUTS)
  get_filename_component(model "${input}" NAME_WLE)
  file(READ "${input}" text)
  string(APPEND body "const char kMachine${n}[] = R\"machine(${text})machine\";\n")
  string(APPEND index "    {\"${model}\", std::string_view(kMachine${n}, sizeof(kMachine${n}) - 1)},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp"
"// Generated from emulator/machines by EmbedMachines.cmake; do not edit.
#include \"Machine.h\"

namespace ventaro::emulator::generated {
namespace {
${body}} // namespace

extern const EmbeddedMachine kMachines[] = {
${index}};
extern const std::size_t kMachineCount = ${n};
} // namespace ventaro::emulator::generated
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
