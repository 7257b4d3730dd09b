// SPDX-License-Identifier: GPL-3.0-or-later
#include "Machine.h"
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace ventaro::emulator {

namespace {

// Returning nullopt_t lets every parser path write return fail(...) from a function that returns
// an optional.
std::nullopt_t fail(std::string* error, std::size_t lineNo, std::string_view what)
{
    if (error)
        *error = "line " + std::to_string(lineNo) + ": " + std::string(what);
    return std::nullopt;
}

// Only spaces separate fields, so a tab stays part of a field. For "  ab cd" it returns "ab" and
// leaves " cd" in rest; a rest of only blanks gives an empty field and an empty rest.
std::string_view nextField(std::string_view& rest)
{
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) {
        rest = {};
        return {};
    }
    rest.remove_prefix(start);
    const auto end = std::min(rest.find(' '), rest.size());
    const auto field = rest.substr(0, end);
    rest.remove_prefix(end);
    return field;
}

// "[XXXX]" with any four characters, blanks included.
bool bracketedCode(std::string_view& rest, std::uint32_t& code)
{
    // Six characters are needed from the first non-blank, and the four inside are taken as they
    // are, so "[FS! ]" packs "FS! " with its trailing blank.
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos || rest.size() < start + 6 || rest[start] != '[' ||
        rest[start + 5] != ']')
        return false;
    code = packCode(rest.substr(start + 1, 4));
    rest.remove_prefix(start + 6);
    return true;
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// An odd number of digits is refused; digits of either case are accepted, so "0aFF" gives the
// bytes 0x0a and 0xff.
bool parseHexBytes(std::string_view text, std::vector<std::uint8_t>& out)
{
    if (text.size() % 2 != 0)
        return false;
    out.clear();
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int hi = hexDigit(text[i]);
        const int lo = hexDigit(text[i + 1]);
        if (hi < 0 || lo < 0)
            return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool parseKeyLine(std::string_view rest, KeyRecord& record, std::string& why)
{
    if (!bracketedCode(rest, record.key)) {
        why = "key name must be four characters in brackets";
        return false;
    }
    // A type is either bracketed like the key or written as 0x followed by eight hex digits, which
    // makes the field exactly 10 characters long.
    const auto start = rest.find_first_not_of(' ');
    if (start != std::string_view::npos && rest[start] == '[') {
        if (!bracketedCode(rest, record.type)) {
            why = "type must be four characters in brackets or 0x and eight hex digits";
            return false;
        }
    } else {
        const auto field = nextField(rest);
        if (field.size() != 10 || field.substr(0, 2) != "0x" ||
            !parseInteger(field.substr(2), record.type, 16)) {
            why = "type must be four characters in brackets or 0x and eight hex digits";
            return false;
        }
    }
    std::uint32_t size = 0;
    if (!parseInteger(nextField(rest), size) || size == 0 || size > 255) {
        why = "size must be a number from 1 to 255";
        return false;
    }
    const auto attr = nextField(rest);
    // Exactly two hex digits are required, so "8" or "080" are refused even though they would
    // parse as numbers.
    if (attr.size() != 2 || !parseInteger(attr, record.attributes, 16)) {
        why = "attributes must be two hex digits";
        return false;
    }
    const auto value = nextField(rest);
    // A missing value is an empty field; it parses to no bytes and so fails the size check below.
    if (!nextField(rest).empty()) {
        why = "unexpected text after the value";
        return false;
    }
    // "-" marks a value the machine refused to give: the bytes are zero-filled to the declared
    // size, and reads answer "not readable".
    if (value == "-") {
        record.valueKnown = false;
        record.value.assign(size, 0);
        return true;
    }
    // The digit count must match the size: a key of size 2 needs exactly four hex digits.
    if (!parseHexBytes(value, record.value) || record.value.size() != size) {
        why = "value must be " + std::to_string(size * 2) + " hex digits or -";
        return false;
    }
    return true;
}

} // namespace

// Text longer than four characters contributes only its first four. "FS!" packs as 'F', 'S', '!'
// and a blank, the first character landing in the top byte.
std::uint32_t packCode(std::string_view text)
{
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const std::uint32_t c =
            i < text.size() ? static_cast<unsigned char>(text[i]) : std::uint32_t{0x20};
        code = (code << 8) | c;
    }
    return code;
}

std::string codeText(std::uint32_t code)
{
    // This is the inverse of packCode: the top byte becomes the first character, and no byte is
    // filtered or replaced.
    std::string text(4, ' ');
    for (std::size_t i = 0; i < 4; ++i)
        text[i] = static_cast<char>((code >> (24 - 8 * i)) & 0xffu);
    return text;
}

std::optional<MachineDescription> parseMachine(std::string_view text, std::string* error)
{
    MachineDescription machine;
    std::set<std::uint32_t> seen;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        // A last line without a newline is still handled, and a CR before the LF is stripped, so
        // files with CRLF line endings parse the same.
        const auto eol = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, eol);
        text.remove_prefix(std::min(eol + 1, text.size()));
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line.front() == '#')
            continue;
        auto rest = line;
        const auto word = nextField(rest);
        // The value is everything after the blanks that follow the word, inner spaces included; a
        // repeated line overwrites the earlier one.
        if (word == "model" || word == "source" || word == "cpu") {
            const auto start = rest.find_first_not_of(' ');
            const auto value =
                start == std::string_view::npos ? std::string_view{} : rest.substr(start);
            if (value.empty())
                return fail(error, lineNo, std::string(word) + " needs a value");
            (word == "model"    ? machine.model
             : word == "source" ? machine.source
                                : machine.cpuKey) = value;
        } else if (word == "thermal") {
            // Exactly two numbers are required: idle above 22 and load above idle, so "thermal 45
            // 95" passes while "thermal 20 95" and "thermal 50 50" fail.
            if (!parseReal(nextField(rest), machine.idleCelsius) ||
                !parseReal(nextField(rest), machine.loadCelsius) || !nextField(rest).empty() ||
                machine.loadCelsius <= machine.idleCelsius || machine.idleCelsius <= 22)
                return fail(error, lineNo,
                            "thermal needs an idle and a higher load temperature above 22");
        } else if (word == "key") {
            KeyRecord record;
            std::string why;
            if (!parseKeyLine(rest, record, why))
                return fail(error, lineNo, why);
            // Duplicate keys are caught here with the line that repeats them, before KeyStore
            // would silently merge them.
            if (!seen.insert(record.key).second)
                return fail(error, lineNo, "key [" + codeText(record.key) + "] listed twice");
            machine.keys.push_back(std::move(record));
        } else {
            return fail(error, lineNo, "unknown line \"" + std::string(word) + "\"");
        }
    }
    // These whole-file checks report the number of the last line read.
    if (machine.model.empty())
        return fail(error, lineNo, "no model line");
    // Only the length of the cpu name is checked here, not whether a key of that name is listed.
    if (machine.cpuKey.size() != 4)
        return fail(error, lineNo, "cpu must name a four-character key");
    return machine;
}

namespace generated {
// The table and its count are defined in another translation unit.
extern const EmbeddedMachine kMachines[];
extern const std::size_t kMachineCount;
} // namespace generated

std::span<const EmbeddedMachine> embeddedMachines()
{
    return {generated::kMachines, generated::kMachineCount};
}

const EmbeddedMachine* findEmbeddedMachine(std::string_view model)
{
    // This is a linear search; the first description with exactly this model wins, and an unknown
    // model yields null.
    for (const auto& machine : embeddedMachines())
        if (machine.model == model)
            return &machine;
    return nullptr;
}

} // namespace ventaro::emulator
