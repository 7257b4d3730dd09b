// SPDX-License-Identifier: GPL-3.0-or-later
// The smc command-line tool: lists, reads and writes SMC keys, prints the fan report.
#pragma once

#include <string>

#include "SMC.h"

namespace ventaro::smc {

inline constexpr const char* kToolVersion = "0.01";

// Runs the tool with a command line; returns its exit status.
int smcToolMain(int argc, char* argv[]);

// Whether root may follow `choice` (the -d option's text): an emulator, whose owner
// the client checks, or an applesmc device under /sys/devices/platform (the path
// canonicalised). Any other directory could link root's writes anywhere.
bool serviceChoiceSafeForRoot(const std::string& choice);

// Whether `directory`, a canonical path, is an applesmc device of the platform bus.
bool deviceSafeForRoot(const std::string& directory);

// Whether `directory` is one of the applesmc devices in `platform` (the same
// file, not a name): false when it cannot be established.
bool isPlatformDevice(const FileIdentity& directory,
                      const std::string& platform = "/sys/devices/platform");

// Run as root: whether the SMC behind the open `connection` is one root may use,
// judged by the directory it opened (SMCServiceDeviceIdentity). Prints why not.
// Always true for other users, and for an emulator or a connection that is not open.
bool openedServiceSafeForRoot(io_connect_t connection);

// The key list: every key with its value line. Returns 0.
kern_return_t SMCPrintAll();
// The decoded fan report; 0, or kIOReturnError when "FNum" cannot be read.
kern_return_t SMCPrintFans();

} // namespace ventaro::smc
