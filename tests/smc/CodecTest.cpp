// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "SMC.h"

namespace {

// The whole record is zeroed first so unused bytes are 0. `type` must supply five bytes: four
// characters and a NUL.
SMCVal makeVal(const char* key, const char* type, std::vector<std::uint8_t> bytes)
{
    SMCVal val;
    std::memset(&val, 0, sizeof(val));
    SMCCopyKey(val.key, key);
    std::memcpy(val.dataType, type, 5);
    val.dataSize = static_cast<std::uint32_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), val.bytes);
    return val;
}

// Without the fflush, output still in stdio's buffer could miss the capture.
std::string printed(const SMCVal& val)
{
    testing::internal::CaptureStdout();
    printVal(val);
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

struct FixedPointCase
{
    std::vector<std::uint8_t> bytes;
    float expected;
};

TEST(SmcCodec, FanSpeedDropsFractionBitsAndSignsHighBytes)
{
    // Bytes form a big-endian signed 16-bit value that is divided by 4 with the fraction dropped.
    // For example, 0x05dc = 1500 gives 375, 0x1f43 = 8003 gives 2000, 0xfffc = -4 gives -1, and
    // 0x8000 gives -8192. No bytes gives 0.
    const FixedPointCase cases[] = {
        {{0x1f, 0x40}, 2000.0f}, {{0x1f, 0x43}, 2000.0f},
        {{0x05, 0xdc}, 375.0f},  {{0x80, 0x00}, -8192.0f},
        {{0x00, 0x00}, 0.0f},    {{0xff, 0xfc}, -1.0f},
        {{0x60, 0xe0}, 6200.0f}, {{}, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(_strtof(reinterpret_cast<const char*>(c.bytes.data()),
                          static_cast<int>(c.bytes.size()), 2),
                  c.expected)
            << "bytes of size " << c.bytes.size();
    }
}

TEST(SmcCodec, TemperatureIsWholeDegreesCelsius)
{
    // Only the first byte counts, read as signed whole degrees: 0x3a = 58 whatever the second
    // byte, and 0x64 = 100.
    const std::uint8_t cases[][3] = {
        // byte 0, byte 1, expected °C
        {0x3a, 0x80, 58}, {0x3a, 0x00, 58}, {0x2f, 0xc0, 47}, {0x00, 0x40, 0}, {0x64, 0xff, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SMCDecodeTemperature(c), static_cast<float>(c[2]))
            << int(c[0]) << " " << int(c[1]);
    }
    const std::uint8_t belowZero[2] = {0xfb, 0x00}; // -5 °C
    EXPECT_EQ(SMCDecodeTemperature(belowZero), -5.0f);
}

TEST(SmcCodec, CharacterCodesRoundTrip)
{
    // The four characters are packed big-endian, one byte each: 'F' 0x46, 'S' 0x53, '!' 0x21, ' '
    // 0x20.
    EXPECT_EQ(_strtoul("FS! ", 4, 16), 0x46532120u);
    EXPECT_EQ(SMCPackKey("#KEY"), 0x234b4559u);
    EXPECT_EQ(SMCPackKey("F0"), 0x46300000u) << "short keys pad with NULs";
    EXPECT_EQ(SMCPackKey("F0Mnxyz"), SMCPackKey("F0Mn")) << "only four characters count";

    char text[5];
    _ultostr(text, 0x75693820u);
    EXPECT_STREQ(text, "ui8 ");

    UInt32Char_t key;
    SMCCopyKey(key, "TOOLONGKEY");
    EXPECT_STREQ(key, "TOOL");
}

TEST(SmcCodec, UnsignedDecodingIsBigEndian)
{
    const std::uint8_t ui16[] = {0x01, 0x2c};
    const std::uint8_t ui32[] = {0x00, 0x00, 0x01, 0xa3};
    // Big-endian: 0x01 * 256 + 0x2c = 300. A length of 0 yields 0.
    EXPECT_EQ(_strtoul(reinterpret_cast<const char*>(ui16), 2, 10), 300u);
    EXPECT_EQ(_strtoul(reinterpret_cast<const char*>(ui32), 4, 10), 419u);
    EXPECT_EQ(_strtoul(reinterpret_cast<const char*>(ui32), 0, 10), 0u);
}

TEST(SmcCodec, ValueLines)
{
    struct Case
    {
        SMCVal val;
        const char* line;
    } cases[] = {
        {makeVal("FNum", "ui8 ", {0x02}), "  FNum  [ui8 ]  2 (bytes 02)\n"},
        {makeVal("F0Ac", "fpe2", {0x1f, 0x40}), "  F0Ac  [fpe2]  2000 (bytes 1f 40)\n"},
        {makeVal("ACIC", "ui16", {0x01, 0x2c}), "  ACIC  [ui16]  300 (bytes 01 2c)\n"},
        {makeVal("#KEY", "ui32", {0x00, 0x00, 0x01, 0xa3}),
         "  #KEY  [ui32]  419 (bytes 00 00 01 a3)\n"},
        {makeVal("TC0D", "sp78", {0x3a, 0x80}), "  TC0D  [sp78]  (bytes 3a 80)\n"},
        {makeVal("FNum", "ui8\0", {0x02}), "  FNum  [ui8 ]  (bytes 02)\n"},
        {makeVal("F0Ac", "fpe2", {}), "  F0Ac  [fpe2]  no data\n"},
    };
    // "ui8" with a NUL prints like "ui8 " in the bracket but is not an integer type.
    for (const auto& c : cases) {
        EXPECT_EQ(printed(c.val), c.line);
    }
}

TEST(SmcCodec, OversizedValueNeverReadsPastTheRecord)
{
    // dataSize claims 4096 bytes, but printing stops at 32, each shown as " xx", three characters.
    SMCVal val = makeVal("BIG!", "ch8*", {});
    val.dataSize = 4096;
    std::memset(val.bytes, 0xab, sizeof(val.bytes));
    const std::string line = printed(val);
    EXPECT_EQ(line.size(), std::string("  BIG!  [ch8*]  (bytes)\n").size() + 32 * 3);
}

TEST(SmcCodec, HexTextConvertsPairByPair)
{
    struct Case
    {
        const char* text;
        std::size_t pairs;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"1f40", 2, {0x1f, 0x40}}, {"1F40", 2, {0x1f, 0x40}}, {"1f4", 1, {0x1f}}, {"", 0, {}},
        {"zz0f", 2, {0x00, 0x0f}}, {"f-", 1, {0x0f}},
    };
    for (const auto& c : cases) {
        SMCVal val;
        std::memset(&val, 0, sizeof(val));
        EXPECT_EQ(SMCParseHex(c.text, val), c.pairs) << c.text;
        ASSERT_EQ(val.dataSize, c.bytes.size()) << c.text;
        EXPECT_EQ(std::vector<std::uint8_t>(val.bytes, val.bytes + val.dataSize), c.bytes)
            << c.text;
    }

    SMCVal val;
    const std::string tooLong(70, 'a');
    // Seventy characters make 35 pairs, all counted, but only 32 bytes are stored.
    EXPECT_EQ(SMCParseHex(tooLong.c_str(), val), 35u);
    EXPECT_EQ(val.dataSize, 32u) << "never more than the record holds";
}

} // namespace
