// SPDX-License-Identifier: GPL-3.0-or-later
// Machine descriptions: one Mac's SMC keys (name, type, size, attributes,
// value) and the few figures the dynamics need. The text format is ours and is
// documented in emulator/README.md; scripts/gen-machines.py writes it and the
// build embeds every description into the executable.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace ventaro::emulator {

inline constexpr std::uint8_t kAttrReadable = 0x80;
inline constexpr std::uint8_t kAttrWritable = 0x40;

struct KeyRecord
{
    std::uint32_t key = 0;  // packed, first character most significant
    std::uint32_t type = 0; // packed
    std::uint8_t attributes = 0;
    // False where the real machine refused to give the value: such keys
    // answer "not readable" whatever their attributes say.
    bool valueKnown = true;
    std::vector<std::uint8_t> value; // exactly the key's size
};

struct MachineDescription
{
    std::string model;
    std::string source;
    std::string cpuKey;      // the CPU temperature key the fan curve follows
    double idleCelsius = 45; // CPU at no load, fans at minimum, 22 degrees ambient
    double loadCelsius = 95; // CPU at sustained full load, same conditions
    std::vector<KeyRecord> keys;
};

// Parses a description. On failure returns nothing and, when `error` is given,
// says which line is wrong and why.
std::optional<MachineDescription> parseMachine(std::string_view text, std::string* error = nullptr);

// The descriptions compiled into the executable, ordered by model.
struct EmbeddedMachine
{
    std::string_view model;
    std::string_view text;
};
std::span<const EmbeddedMachine> embeddedMachines();
const EmbeddedMachine* findEmbeddedMachine(std::string_view model);

// Four-character codes. Shorter text is padded with blanks, as the SMC's own
// names are ("ui8 ", "FS! ").
std::uint32_t packCode(std::string_view text);
std::string codeText(std::uint32_t code);

} // namespace ventaro::emulator
