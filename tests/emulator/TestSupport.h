// SPDX-License-Identifier: GPL-3.0-or-later
// Helpers shared by the emulator's tests.
#pragma once

#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>

#include "Machine.h"
#include "SMC.h"

namespace ventaro::emulator::test {

// Looks up the embedded description for the model and parses its text. A missing model or a parse
// failure throws std::runtime_error naming the model, with the parser's message appended on
// failure. A test therefore stops at once instead of going on with an empty description.
inline MachineDescription embeddedMachine(std::string_view model)
{
    const auto* embedded = findEmbeddedMachine(model);
    if (!embedded)
        throw std::runtime_error("no embedded machine " + std::string(model));
    std::string error;
    auto machine = parseMachine(embedded->text, &error);
    if (!machine)
        throw std::runtime_error(std::string(model) + ": " + error);
    return *machine;
}

// Builds an SMC request block from value-initialised storage, so every field not set here stays
// zero. The key text is turned into its numeric code by packCode, and the size and index default
// to 0 for commands that carry no data.
inline SMCKeyData request(std::uint8_t command, std::string_view key, std::uint32_t dataSize = 0,
                          std::uint32_t index = 0)
{
    SMCKeyData block{};
    block.key = packCode(key);
    block.command = command;
    block.dataSize = dataSize;
    block.index = index;
    return block;
}

} // namespace ventaro::emulator::test
