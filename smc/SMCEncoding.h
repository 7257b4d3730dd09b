// SPDX-License-Identifier: GPL-3.0-or-later
// The SMC's value encodings, shared by the codec, the applesmc backend, the
// emulator and the application: big-endian unsigned integers, fpe2 fan speeds
// (unsigned, two fraction bits) and sp78 temperatures (signed, eight fraction
// bits), both two bytes.
//
// Out-of-range inputs are each caller's policy (clamp, wrap or refuse), so the
// whole-number encoders here wrap like the unsigned arithmetic they are, and
// only the encoders from real numbers clamp to the code range.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace ventaro::smc {

// The unsigned integer of bytes[0..size), most significant first; of a longer
// run the low-order four bytes are kept.
constexpr std::uint32_t getBigEndian(const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t total = 0;
    for (std::size_t i = 0; i < size; ++i) {
        total = (total << 8) | bytes[i];
    }
    return total;
}

// Stores the low-order `size` bytes of `value`, most significant first.
constexpr void putBigEndian(std::uint8_t* bytes, std::uint32_t value, std::size_t size)
{
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t shift = 8 * (size - 1 - i);
        bytes[i] = static_cast<std::uint8_t>(shift < 32 ? value >> shift : 0u);
    }
}

// --- fpe2: fan speeds --------------------------------------------------------

inline constexpr int kFpe2FractionBits = 2;

// Whole rpm to fpe2, modulo 2^32: callers mask to the two bytes or clamp first.
constexpr std::uint32_t fpe2FromWholeRpm(std::uint32_t rpm)
{
    return rpm << kFpe2FractionBits;
}

// The whole rpm of a code, the fraction dropped.
constexpr std::uint32_t fpe2ToWholeRpm(std::uint16_t code)
{
    return code >> kFpe2FractionBits;
}

// The exact speed of a code, quarter rpm included.
constexpr double fpe2ToRpm(std::uint16_t code)
{
    return code / 4.0;
}

// The nearest code to `rpm`, clamped to the code range.
inline std::uint16_t fpe2FromRpm(double rpm)
{
    return static_cast<std::uint16_t>(std::clamp(std::lround(rpm * 4.0), 0L, 0xffffL));
}

// --- sp78: temperatures ------------------------------------------------------

// The exact temperature of a code in degrees Celsius.
constexpr double sp78ToCelsius(std::uint16_t code)
{
    return static_cast<std::int16_t>(code) / 256.0;
}

// Whole degrees as the tool shows them: the code is cut to quarter degrees
// (towards minus infinity), then the fraction is cut off (towards zero).
constexpr int sp78ToWholeCelsius(std::uint16_t code)
{
    return (static_cast<std::int16_t>(code) >> 2) / 64;
}

// The nearest code to `celsius`, clamped to the code range.
inline std::uint16_t sp78FromCelsius(double celsius)
{
    return static_cast<std::uint16_t>(
        static_cast<std::int16_t>(std::clamp(std::lround(celsius * 256.0), -32768L, 32767L)));
}

// Millidegrees (the hwmon unit) to sp78, the fraction cut towards zero; beyond
// the code range the low-order two bytes are kept.
constexpr std::uint16_t sp78FromMillidegrees(long millidegrees)
{
    return static_cast<std::uint16_t>(static_cast<std::uint32_t>(millidegrees * 256 / 1000) &
                                      0xffffu);
}

} // namespace ventaro::smc
