#include <gtest/gtest.h>

#include <cstdio>

#include "FakeSmc.h"
#include "SmcTool.h"

namespace {

using ventaro::smc::testing::ScopedFakeSmc;

TEST(SmcToolList, ThreeServiceCallsPerKey)
{
    ScopedFakeSmc fake;
    auto& keys = fake.state->keys;
    keys["#KEY"] = {"ui32", {0, 0, 0, 0}};
    for (int i = 0; i < 40; ++i) {
        keys["T" + std::to_string(100 + i)] = {"sp78", {0x30, 0x00}};
    }
    keys["#KEY"].bytes[3] = static_cast<std::uint8_t>(keys.size());
    ASSERT_EQ(SMCOpen(&conn), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ventaro::smc::SMCPrintAll(), kIOReturnSuccess);
    const std::string listing = testing::internal::GetCapturedStdout();
    SMCClose(conn);

    EXPECT_EQ(fake.state->requests.size(), 2 + 3 * keys.size()) << "the key count, then index, info, read";
    EXPECT_NE(listing.find("  T139  [sp78]  (bytes 30 00)\n"), std::string::npos);
}

TEST(SmcToolList, FailedIndexIsSkippedSilently)
{
    ScopedFakeSmc fake;
    fake.state->keys["#KEY"] = {"ui32", {0, 0, 0, 5}}; // claims more keys than there are
    fake.state->keys["FNum"] = {"ui8 ", {1}};
    ASSERT_EQ(SMCOpen(&conn), 0);
    testing::internal::CaptureStdout();
    ventaro::smc::SMCPrintAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  #KEY  [ui32]  5 (bytes 00 00 00 05)\n  FNum  [ui8 ]  1 (bytes 01)\n");
    SMCClose(conn);
}

TEST(SmcToolList, KeysOnlyRootMayListAreExplained)
{
    ScopedFakeSmc fake;
    fake.state->keys["#KEY"] = {"ui32", {0, 0, 0, 1}};
    fake.state->failIndex = kIOReturnNotPrivileged;
    ASSERT_EQ(SMCOpen(&conn), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ventaro::smc::SMCPrintAll();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "smc: listing the keys needs root here (SMC code e00002c1); try sudo smc -l\n");
    SMCClose(conn);
}

} // namespace
