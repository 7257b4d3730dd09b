// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyedCoder.h"
#include "WidgetErrors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

using ventaro::InvalidArchiveOperationException;
using ventaro::InvalidUnarchiveOperationException;
using ventaro::KeyedArchiver;
using ventaro::KeyedUnarchiver;

namespace {

// A binary property list of `depth` arrays, each holding the next, around an integer.
std::vector<char> nestedBinaryArrays(std::uint32_t depth)
{
    // Starts with the binary property list header.
    std::vector<char> out{'b', 'p', 'l', 'i', 's', 't', '0', '0'};
    // Writes the value big-endian in `width` bytes.
    auto put = [&out](std::uint64_t value, int width) {
        for (int i = width - 1; i >= 0; --i)
            out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    };
    std::vector<std::uint64_t> offsets;
    for (std::uint32_t i = 0; i < depth; ++i) {
        // Records each object's offset for the offset table; object i is a one-element array that
        // refers to object i + 1.
        offsets.push_back(out.size());
        out.push_back('\xA1'); // an array of one
        put(i + 1, 4);
    }
    offsets.push_back(out.size());
    // The innermost object is a one-byte integer, which the last array refers to.
    out.push_back('\x10');
    out.push_back('\x01');
    // The offset table begins here; the trailer stores this position.
    const std::uint64_t table = out.size();
    for (std::uint64_t offset : offsets)
        put(offset, 4);
    // The 32-byte trailer: six unused bytes, two width bytes, then the object count, the top
    // object (0) and the table offset, each eight bytes.
    out.insert(out.end(), 6, '\0');
    out.push_back('\x04'); // offset width
    out.push_back('\x04'); // reference width
    put(offsets.size(), 8);
    put(0, 8);
    put(table, 8);
    return out;
}

} // namespace

TEST(KeyedCoder, SequenceAndKeysSurviveBothFormats)
{
    for (auto format : {KeyedArchiver::Format::Xml, KeyedArchiver::Format::Binary}) {
        KeyedArchiver a;
        a.encodeFloat(0.25f);
        a.encodeFloat(-3.5f);
        a.encodeInt32(7, "seven");
        a.encodeInt32(-2, "minus two");
        a.encodeInt32(2147483647, "max");
        EXPECT_TRUE(a.containsValueForKey("seven"));

        KeyedUnarchiver u(a.encodedData(format));
        // Only the two unkeyed floats count as remaining; keyed values are looked up separately.
        EXPECT_EQ(u.remainingValues(), 2u);
        EXPECT_EQ(u.decodeFloat(), 0.25f);
        EXPECT_EQ(u.decodeFloat(), -3.5f);
        // After both floats have been read, a third read throws.
        EXPECT_THROW(u.decodeFloat(), InvalidUnarchiveOperationException) << "read past the end";
        EXPECT_EQ(u.decodeInt32("seven"), 7);
        EXPECT_EQ(u.decodeInt32("minus two"), -2);
        EXPECT_EQ(u.decodeInt32("max"), 2147483647);
        EXPECT_FALSE(u.containsValueForKey("absent"));
        EXPECT_THROW(u.decodeInt32("absent"), InvalidUnarchiveOperationException);
    }
}

TEST(KeyedCoder, RejectsWhatIsNotAKeyedArchive)
{
    // A well-formed property list whose top level is an array, not a dictionary, is refused when
    // the unarchiver is built.
    const std::string array = "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>";
    EXPECT_THROW(KeyedUnarchiver(std::vector<char>(array.begin(), array.end())),
                 InvalidUnarchiveOperationException);

    // A value of the wrong type under a key, and a sequence holding a string.
    const std::string wrong = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                              "<key>$values</key><array><string>x</string></array>"
                              "<key>n</key><string>1</string>"
                              "<key>big</key><integer>4294967296</integer>"
                              "<key>frac</key><real>1.5</real></dict></plist>";
    // A top-level dictionary is accepted here; wrong types only throw when they are decoded.
    KeyedUnarchiver u(std::vector<char>(wrong.begin(), wrong.end()));
    EXPECT_THROW(u.decodeInt32("n"), InvalidUnarchiveOperationException);
    // 4294967296 is 2³², outside the int32 range.
    EXPECT_THROW(u.decodeInt32("big"), InvalidUnarchiveOperationException);
    EXPECT_THROW(u.decodeInt32("frac"), InvalidUnarchiveOperationException);
    // The sequence holds a string where a float is expected.
    EXPECT_THROW(u.decodeFloat(), InvalidUnarchiveOperationException);

    // The plain sequential coder refuses keyed encoding.
    ventaro::SequentialCoder plain;
    EXPECT_THROW(plain.encodeInt32(1, "k"), InvalidArchiveOperationException);
}

TEST(KeyedCoder, RefusesArchivesThatWouldExhaustTheParser)
{
    // The parser recurses once per level: this many levels overflow its stack.
    EXPECT_THROW(KeyedUnarchiver(nestedBinaryArrays(100'000)), InvalidUnarchiveOperationException);
    // Two mebibytes of spaces are refused as well.
    EXPECT_THROW(KeyedUnarchiver(std::vector<char>(2 * 1024 * 1024, ' ')),
                 InvalidUnarchiveOperationException);
}
