// SPDX-License-Identifier: GPL-3.0-or-later
// The client side of `smc-emulator --ctl`: one control command to a running
// emulator, its answer printed.
#pragma once

#include <iosfwd>
#include <string>

namespace ventaro::emulator {

// Sends `command` to the emulator on the abstract socket `socketName`. Writes
// the reply to `out` (or the refusal to `err`). Returns the exit status:
// 0 done, 1 refused or no emulator there.
int runControl(const std::string& socketName, const std::string& command, std::ostream& out,
               std::ostream& err);

} // namespace ventaro::emulator
