// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <vector>

#include "KeyStore.h"
#include "TestSupport.h"

namespace ventaro::emulator {
namespace {

using test::request;

// A small machine with one key of every kind a call can stumble on. The
// lower-case key sorts after its capital twin, as the SMC orders them.
constexpr const char* kFixture = R"(model Test1,1
cpu TC0D
key [TCXc] [sp78] 2 C0 3000
key [TCXC] [sp78] 2 C0 3100
key [FNum] [ui8 ] 1 80 01
key [F0Mn] [fpe2] 2 C0 1F40
key [TC0D] [sp78] 2 C0 2F00
key [WO! ] [ui8 ] 1 40 00
key [NRd!] [ui8 ] 1 C0 -
key [BIG!] [ch8*] 40 80 00000000000000000000000000000000000000000000000000000000000000000000000000000000
)";

// Builds a store from the fixture's keys. The fixture has to parse, because the parse result is
// dereferenced without a check.
KeyStore fixtureStore()
{
    return KeyStore(parseMachine(kFixture)->keys);
}

// Describes one call against the store: the selector, the request block, whether the caller may
// write, and the return code the store must give.
struct CallCase
{
    const char* name;
    std::uint32_t selector;
    SMCKeyData block;
    bool mayWrite;
    kern_return_t result;
};

// gtest prints a parameter through this function, so a failure shows the case name instead of the
// raw block bytes.
void PrintTo(const CallCase& c, std::ostream* os)
{
    *os << c.name;
}

class EmulatorKeyStoreCalls : public ::testing::TestWithParam<CallCase>
{
};

TEST_P(EmulatorKeyStoreCalls, AnswersWithTheServiceReturnCode)
{
    // Each case gets a fresh store, so an accepted write cannot leak into another case.
    auto store = fixtureStore();
    const auto& c = GetParam();
    EXPECT_EQ(store.call(c.selector, c.block, c.mayWrite).result, c.result);
}

// Sends the same two payload bytes whatever size is claimed, so the accepted-write cases can read
// them back.
SMCKeyData writeOf(std::string_view key, std::uint32_t size)
{
    auto block = request(SMC_CMD_WRITE_BYTES, key, size);
    block.bytes[0] = 0x2e;
    block.bytes[1] = 0xe0;
    return block;
}

// The cases pin the order of the checks. Selector 3 is refused, and privilege is checked before
// the key is looked up. A read or write must give exactly the key's size, and no more than 32, so
// the 40-byte BIG! cannot be read. Index 9 lies past the nine keys, 0 to 8, and 0xffffffff must
// not wrap back into range.
INSTANTIATE_TEST_SUITE_P(
    Emulator, EmulatorKeyStoreCalls,
    ::testing::Values(
        CallCase{"OtherSelector", 3, request(SMC_CMD_READ_KEYINFO, "F0Mn"), true,
                 kIOReturnBadArgument},
        CallCase{"InfoKnown", 2, request(SMC_CMD_READ_KEYINFO, "F0Mn"), false, kIOReturnSuccess},
        CallCase{"InfoUnknown", 2, request(SMC_CMD_READ_KEYINFO, "ZZZZ"), false, kIOReturnNotFound},
        CallCase{"ReadKnown", 2, request(SMC_CMD_READ_BYTES, "F0Mn", 2), false, kIOReturnSuccess},
        CallCase{"ReadUnknown", 2, request(SMC_CMD_READ_BYTES, "ZZZZ", 2), false,
                 kIOReturnNotFound},
        CallCase{"ReadWriteOnly", 2, request(SMC_CMD_READ_BYTES, "WO! ", 1), false,
                 kIOReturnNotReadable},
        CallCase{"ReadRefusedOnTheRealMachine", 2, request(SMC_CMD_READ_BYTES, "NRd!", 1), false,
                 kIOReturnNotReadable},
        CallCase{"ReadSizeZero", 2, request(SMC_CMD_READ_BYTES, "F0Mn", 0), false,
                 kIOReturnBadArgument},
        CallCase{"ReadSizeShort", 2, request(SMC_CMD_READ_BYTES, "F0Mn", 1), false,
                 kIOReturnBadArgument},
        CallCase{"ReadSizeAbove32", 2, request(SMC_CMD_READ_BYTES, "F0Mn", 33), false,
                 kIOReturnBadArgument},
        CallCase{"ReadKeyLargerThanBlock", 2, request(SMC_CMD_READ_BYTES, "BIG!", 40), false,
                 kIOReturnBadArgument},
        CallCase{"WriteUnprivileged", 2, writeOf("F0Mn", 2), false, kIOReturnNotPrivileged},
        CallCase{"WriteUnprivilegedCheckedFirst", 2, writeOf("ZZZZ", 2), false,
                 kIOReturnNotPrivileged},
        CallCase{"WriteUnknown", 2, writeOf("ZZZZ", 2), true, kIOReturnNotFound},
        CallCase{"WriteReadOnly", 2, writeOf("FNum", 1), true, kIOReturnNotWritable},
        CallCase{"WriteWrongSize", 2, writeOf("F0Mn", 1), true, kIOReturnBadArgument},
        CallCase{"WriteSizeAbove32", 2, writeOf("F0Mn", 4000), true, kIOReturnBadArgument},
        CallCase{"WriteAccepted", 2, writeOf("F0Mn", 2), true, kIOReturnSuccess},
        CallCase{"IndexFirst", 2, request(SMC_CMD_READ_INDEX, "", 0, 0), false, kIOReturnSuccess},
        CallCase{"IndexPastEnd", 2, request(SMC_CMD_READ_INDEX, "", 0, 9), false,
                 kIOReturnBadArgument},
        CallCase{"IndexHuge", 2, request(SMC_CMD_READ_INDEX, "", 0, 0xffffffffu), false,
                 kIOReturnBadArgument},
        CallCase{"UnknownCommand", 2, request(7, "F0Mn", 2), true, kIOReturnBadArgument}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(EmulatorKeyStore, KeyInfoAndReadCarryTheKeysSizeTypeAndBytes)
{
    auto store = fixtureStore();
    // Key info reports the size and type. The read then returns the fixture's stored bytes, with
    // zeroes past the key's two bytes.
    const auto info = store.call(2, request(SMC_CMD_READ_KEYINFO, "F0Mn"), false);
    EXPECT_EQ(info.block.dataSize, 2u);
    EXPECT_EQ(info.block.dataType, packCode("fpe2"));
    const auto read = store.call(2, request(SMC_CMD_READ_BYTES, "F0Mn", 2), false);
    EXPECT_EQ(read.block.bytes[0], 0x1f);
    EXPECT_EQ(read.block.bytes[1], 0x40);
    EXPECT_EQ(read.block.bytes[2], 0); // nothing beyond the key's size
}

TEST(EmulatorKeyStore, AcceptedWriteIsReadBackAndRefusedOneChangesNothing)
{
    auto store = fixtureStore();
    // The refused write leaves the fixture value in place; the privileged write replaces it with
    // writeOf's payload.
    ASSERT_EQ(store.call(2, writeOf("F0Mn", 2), false).result, kIOReturnNotPrivileged);
    EXPECT_EQ(store.call(2, request(SMC_CMD_READ_BYTES, "F0Mn", 2), false).block.bytes[0], 0x1f);
    ASSERT_EQ(store.call(2, writeOf("F0Mn", 2), true).result, kIOReturnSuccess);
    const auto read = store.call(2, request(SMC_CMD_READ_BYTES, "F0Mn", 2), false);
    EXPECT_EQ(read.block.bytes[0], 0x2e);
    EXPECT_EQ(read.block.bytes[1], 0xe0);
}

TEST(EmulatorKeyStore, IndexListsKeysInByteOrderAndKeyCountMatches)
{
    auto store = fixtureStore();
    std::vector<std::uint32_t> listed;
    // Walks the indices until the first refusal, which must come at index 9.
    for (std::uint32_t i = 0;; ++i) {
        const auto reply = store.call(2, request(SMC_CMD_READ_INDEX, "", 0, i), false);
        if (reply.result != kIOReturnSuccess)
            break;
        listed.push_back(reply.block.key);
    }
    ASSERT_EQ(listed.size(), 9u); // eight described plus the added "#KEY"
    // #KEY comes first because '#' sorts below every letter, and 'C' (0x43) sorting below 'c'
    // (0x63) puts TCXC ahead of TCXc.
    EXPECT_EQ(listed.front(), packCode("#KEY"));
    EXPECT_TRUE(std::is_sorted(listed.begin(), listed.end()));
    EXPECT_LT(std::find(listed.begin(), listed.end(), packCode("TCXC")),
              std::find(listed.begin(), listed.end(), packCode("TCXc")));
    // #KEY holds the count as four big-endian bytes: 0, 0, 0 and 9.
    const auto count = store.call(2, request(SMC_CMD_READ_BYTES, "#KEY", 4), false);
    ASSERT_EQ(count.result, kIOReturnSuccess);
    EXPECT_EQ(count.block.bytes[3], 9);
    EXPECT_EQ(count.block.bytes[0] | count.block.bytes[1] | count.block.bytes[2], 0);
}

TEST(EmulatorKeyStore, PacksTheFirstCharacterIntoTheMostSignificantByte)
{
    // F, S, ! and space are 0x46, 0x53, 0x21 and 0x20 in ASCII. A three-character code is padded
    // with a space, and codeText reverses the packing.
    EXPECT_EQ(packCode("FS! "), 0x46532120u);
    EXPECT_EQ(packCode("ui8"), packCode("ui8 "));
    EXPECT_EQ(codeText(0x234b4559u), "#KEY");
}

} // namespace
} // namespace ventaro::emulator
