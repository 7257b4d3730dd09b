// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdint>

#include "SMCEncoding.h"

namespace {

using namespace ventaro::smc;

// Checks the SMC byte encodings against worked values: big-endian packing of up to four bytes, the
// fpe2 fan speed code in quarter rpm, and the sp78 signed temperature code in 1/256 degree. Each
// table row is converted in both directions, so a change to either direction fails on the same
// row. The static_asserts also pin down that several of the conversions can run at compile time.
TEST(SMCEncoding, BigEndianRoundTripsAndKeepsTheLowOrderBytes)
{
    const struct
    {
        std::uint32_t value;
        std::size_t size;
        std::uint32_t readBack;
    } cases[] = {
        {0x01, 1, 0x01},
        {0xabcd, 2, 0xabcd},
        {0x12345678, 4, 0x12345678},
        {0xffffffff, 4, 0xffffffff},
        {0x12345678, 2, 0x5678},
        {0x1ff, 1, 0xff},
    };
    for (const auto& c : cases) {
        // 0xee marks untouched bytes, so a write longer than size shows up in the check below.
        std::uint8_t bytes[4] = {0xee, 0xee, 0xee, 0xee};
        putBigEndian(bytes, c.value, c.size);
        EXPECT_EQ(getBigEndian(bytes, c.size), c.readBack) << std::hex << c.value;
        if (c.size < 4) {
            EXPECT_EQ(bytes[c.size], 0xee) << "wrote past " << c.size << " bytes";
        }
    }
    const std::uint8_t five[] = {0x01, 0x02, 0x03, 0x04, 0x05};
    // Reading five bytes into 32 bits keeps only the last four; the leading 0x01 is shifted out.
    EXPECT_EQ(getBigEndian(five, 5), 0x02030405u);
    static_assert(getBigEndian(five, 0) == 0);
}

TEST(SMCEncoding, Fpe2)
{
    const struct
    {
        double rpm;
        std::uint16_t code;
    } exact[] = {{0, 0x0000}, {2000, 0x1f40}, {1999.75, 0x1f3f}, {16383.75, 0xffff}};
    for (const auto& c : exact) {
        EXPECT_EQ(fpe2FromRpm(c.rpm), c.code) << c.rpm;
        EXPECT_EQ(fpe2ToRpm(c.code), c.rpm) << c.rpm;
        EXPECT_EQ(fpe2ToWholeRpm(c.code), static_cast<std::uint32_t>(c.rpm)) << c.rpm;
    }
    // Rounded to the nearest quarter and clamped to the code range.
    EXPECT_EQ(fpe2FromRpm(1000.13), 0x0fa1);
    EXPECT_EQ(fpe2FromRpm(-5), 0x0000);
    EXPECT_EQ(fpe2FromRpm(20000), 0xffff);
    // Whole rpm wrap as unsigned arithmetic does: the caller decides about the range.
    static_assert(fpe2FromWholeRpm(2000) == 0x1f40);
    // 0x40000000 * 4 is 2^32, which wraps to 0; 0xffffffff * 4 leaves 0xfffffffc in 32 bits.
    static_assert(fpe2FromWholeRpm(0x40000000u) == 0);
    static_assert(fpe2FromWholeRpm(static_cast<std::uint32_t>(-1)) == 0xfffffffcu);
}

TEST(SMCEncoding, Sp78)
{
    const struct
    {
        std::uint16_t code;
        double celsius;
        int whole;
    } cases[] = {
        {0x0000, 0.0, 0},
        {0x3a80, 58.5, 58},
        {0x0040, 0.25, 0},
        {0x7fff, 127.99609375, 127},
        {0x8000, -128.0, -128},
        {0xff00, -1.0, -1},
        // Quarter degrees first, towards minus infinity: -0.00390625 is 0, -0.99609375 is -1.
        {0xffff, -0.00390625, 0},
        {0xff01, -0.99609375, -1},
        {0xfe40, -1.75, -1},
    };
    for (const auto& c : cases) {
        // The code is read as a signed 16-bit number divided by 256: 0x3a80 is 58 + 0x80/256 =
        // 58.5, and 0xfe40 is -448, so -448/256 = -1.75.
        EXPECT_EQ(sp78ToCelsius(c.code), c.celsius) << std::hex << c.code;
        EXPECT_EQ(sp78ToWholeCelsius(c.code), c.whole) << std::hex << c.code;
        EXPECT_EQ(sp78FromCelsius(c.celsius), c.code) << c.celsius;
    }
    // Temperatures out of range clamp to the largest and the smallest code.
    EXPECT_EQ(sp78FromCelsius(200), 0x7fff);
    EXPECT_EQ(sp78FromCelsius(-200), 0x8000);
    // hwmon millidegrees: the fraction cut towards zero.
    static_assert(sp78FromMillidegrees(58500) == 0x3a80);
    static_assert(sp78FromMillidegrees(1) == 0);
    static_assert(sp78FromMillidegrees(-1000) == 0xff00);
}

} // namespace
