// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "NumberAdditions.h"

namespace ventaro {
namespace {

// Each speed is multiplied by four before being written in hex. For example, 1000 becomes 4000,
// which is 0xfa0 and is padded to "0fa0". 20000 becomes 80000, which takes five digits ("13880")
// and is not cut. -1 becomes -4, which shows as the 32-bit two's complement "fffffffc".
TEST(CoreNumberAdditions, TohexWritesSpeedTimesFourWithAtLeastFourDigits)
{
    const struct
    {
        int rpm;
        const char* hex;
    } cases[] = {
        {1000, "0fa0"}, {1500, "1770"}, {2000, "1f40"},   {6200, "60e0"},
        {0, "0000"},    {1, "0004"},    {20000, "13880"}, {-1, "fffffffc"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tohex(c.rpm).toStdString(), c.hex) << "rpm " << c.rpm;
}

TEST(CoreNumberAdditions, CelsiusFahrenheitInSinglePrecision)
{
    EXPECT_EQ(celsius_fahrenheit(0.0f), 32.0f);
    EXPECT_EQ(celsius_fahrenheit(37.5f), 99.5f);
    EXPECT_EQ(celsius_fahrenheit(100.0f), 212.0f);
    EXPECT_EQ(celsius_fahrenheit(-40.0f), -40.0f);
    // 58 × 1.8 + 32 equals the float 136.4f, but widened to double it differs from the double
    // 136.4. This shows the conversion is done in single precision.
    const float hot = celsius_fahrenheit(58.0f);
    EXPECT_EQ(hot, 136.4f);
    EXPECT_NE(static_cast<double>(hot), 136.4);
}

// The result is rpm / max × 10, truncated toward zero. For example, 2000 of 6000 gives 3.33, which
// becomes 3. 9.998 of 10 gives 9.998, which becomes 9. -600 of 6000 gives exactly -1.
TEST(CoreNumberAdditions, PercentIsTenthsOfTheMaximumTruncated)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // NaN maps to 0, and 1e30 clamps to the int maximum instead of overflowing.
    const struct
    {
        float rpm;
        int max;
        int tenths;
    } cases[] = {
        {2000, 6000, 3},
        {5999, 6000, 9},
        {6000, 6000, 10},
        {7000, 6000, 11},
        {0, 6000, 0},
        {9.998f, 10, 9},
        {-600, 6000, -1},
        // No usable maximum: a plain 0 instead of a division by zero.
        {2000, 0, 0},
        {2000, -6000, 0},
        {nan, 6000, 0},
        {1e30f, 6000, std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(percent(c.rpm, c.max), c.tenths) << c.rpm << " of " << c.max;
}

} // namespace
} // namespace ventaro
