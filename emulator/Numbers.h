// SPDX-License-Identifier: GPL-3.0-or-later
// Numbers read from command lines, machine descriptions, scenarios and control
// commands: the whole text must be the number, or it is refused.
#pragma once

#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

namespace ventaro::emulator {

template <typename T> bool parseInteger(std::string_view text, T& value, int base = 10)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    return !text.empty() && ec == std::errc() && ptr == end;
}

// Finite reals only: "inf" and "nan" are no temperature, load or time scale.
inline bool parseReal(std::string_view text, double& value)
{
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    return !text.empty() && ec == std::errc() && ptr == end && std::isfinite(value);
}

inline std::optional<double> parseReal(std::string_view text)
{
    double value = 0;
    return parseReal(text, value) ? std::optional<double>(value) : std::nullopt;
}

} // namespace ventaro::emulator
