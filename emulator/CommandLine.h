// SPDX-License-Identifier: GPL-3.0-or-later
// smc-emulator's command line: parsing, and building the emulator it asks for.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "Emulator.h"

namespace ventaro::emulator {

struct Options
{
    bool help = false;
    bool listModels = false;
    std::string model;
    std::string socket;
    std::optional<uid_t> writerUid;
    std::vector<std::pair<std::string, std::string>> sets; // key, hex
    std::optional<double> load;
    std::string scenarioPath;
    std::optional<double> ambient;
    double timeScale = 1;
    std::optional<std::uint64_t> seed;
    std::optional<std::string> control;
};

// Exit status for a bad command line, an unknown model or a busy socket name.
inline constexpr int kUsageExit = 2;

std::string usage();

// Nothing and a message when the arguments (without the program name) are wrong.
std::optional<Options> parseCommandLine(const std::vector<std::string_view>& args,
                                        std::string& error);

// "MODEL  FANS fan(s)  KEYS keys  SOURCE" for every embedded machine, in model order.
void listModels(std::ostream& out);

// The emulator the options describe; nothing and a message (for exit status 2)
// when the model is unknown, a --set is wrong or the scenario cannot be read.
std::unique_ptr<Emulator> buildEmulator(const Options& options, uid_t ownUid, std::string& error);

} // namespace ventaro::emulator
