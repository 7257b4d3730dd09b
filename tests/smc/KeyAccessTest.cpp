// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdlib>

#include "FakeSmc.h"
#include "SMC.h"

namespace {

using ventaro::smc::testing::ScopedFakeSmc;

// Fixture with four keys behind the fake service. #KEY holds 4, the number of keys, in big-endian
// order, and F0Mn is the only writable key.
class KeyAccess : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fake.state->keys = {
            {"#KEY", {"ui32", {0x00, 0x00, 0x00, 0x04}, false}},
            {"F0Ac", {"fpe2", {0x1f, 0x40}, false}},
            {"F0Mn", {"fpe2", {0x0f, 0xa0}}},
            {"FNum", {"ui8 ", {0x01}, false}},
        };
        // SMCOpen returns 0 on success, and because the ScopedFakeSmc member is already
        // constructed, the connection reaches the fake.
        ASSERT_EQ(SMCOpen(&connection), 0);
    }
    void TearDown() override { SMCClose(connection); }

    ScopedFakeSmc fake;
    io_connect_t connection = 0;
};

TEST_F(KeyAccess, ReadsInfoThenValue)
{
    SMCVal val;
    ASSERT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnSuccess);
    EXPECT_STREQ(val.key, "F0Ac");
    EXPECT_STREQ(val.dataType, "fpe2");
    EXPECT_EQ(val.dataSize, 2u);
    EXPECT_EQ(val.bytes[0], 0x1f);
    EXPECT_EQ(val.bytes[1], 0x40);

    // A read takes two calls: key info for size and type, then the bytes, using the size that the
    // info call gave.
    const auto& requests = fake.state->requests;
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].command, SMC_CMD_READ_KEYINFO);
    EXPECT_EQ(requests[1].command, SMC_CMD_READ_BYTES);
    EXPECT_EQ(requests[1].dataSize, 2u);
}

TEST_F(KeyAccess, FailedCallsLeaveWhatWasLearnt)
{
    fake.state->failInfo["F0Ac"] = kIOReturnNotPrivileged;
    SMCVal val;
    // val is not initialised before the call, so the zero size and empty type show that
    // SMCReadKey2 fills val itself, setting only the key before the info call fails.
    EXPECT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnNotPrivileged);
    EXPECT_STREQ(val.key, "F0Ac");
    EXPECT_EQ(val.dataSize, 0u);
    EXPECT_STREQ(val.dataType, "");

    fake.state->failInfo.clear();
    // Now info succeeds and the read fails: the size and type from info remain, and the bytes stay
    // zero.
    fake.state->failRead["F0Ac"] = kIOReturnIOError;
    EXPECT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnIOError);
    EXPECT_EQ(val.dataSize, 2u);
    EXPECT_STREQ(val.dataType, "fpe2");
    EXPECT_EQ(val.bytes[0], 0) << "no bytes after a failed read";
}

TEST_F(KeyAccess, EveryRequestHasOnlyItsOwnFieldsSet)
{
    SMCVal val;
    SMCReadKey2("F0Mn", &val, connection);
    // One read and one write; each request they send, whatever its command, must leave reserved
    // fields, padding and index at zero.
    SMCWriteSimple("F0Mn", "1f40", connection);
    for (const SMCKeyData& request : fake.state->requests) {
        for (std::uint8_t byte : request.reserved0) {
            EXPECT_EQ(byte, 0);
        }
        for (std::uint8_t byte : request.reserved1) {
            EXPECT_EQ(byte, 0);
        }
        EXPECT_EQ(request.padding, 0);
        EXPECT_EQ(request.index, 0u);
        if (request.command == SMC_CMD_READ_KEYINFO) {
            EXPECT_EQ(request.dataSize, 0u);
        }
    }
}

TEST_F(KeyAccess, WriteSimpleSendsThePairs)
{
    EXPECT_EQ(SMCWriteSimple("F0Mn", "1f40", connection), kIOReturnSuccess);
    // The text is taken as hex pairs: "1f40" becomes the two bytes 0x1f, 0x40.
    EXPECT_EQ(fake.state->keys["F0Mn"].bytes, (std::vector<std::uint8_t>{0x1f, 0x40}));
    const SMCKeyData& write = fake.state->requests.back();
    EXPECT_EQ(write.command, SMC_CMD_WRITE_BYTES);
    EXPECT_EQ(write.dataSize, 2u);
}

TEST_F(KeyAccess, WriteOfTheWrongSizeIsRefusedBeforeSending)
{
    const std::string tooLong(80, 'a');
    // None of these texts gives the key's size: three hex digits, two bytes for the one-byte FNum,
    // nothing at all, and 40 bytes of "aa" pairs.
    struct Case
    {
        const char* key;
        const char* text;
    } cases[] = {{"F0Mn", "1f4"}, {"FNum", "1f40"}, {"F0Mn", ""}, {"F0Mn", tooLong.c_str()}};
    for (const auto& c : cases) {
        // Requests are cleared for each case, so the check below sees only this call's requests.
        fake.state->requests.clear();
        testing::internal::CaptureStdout();
        EXPECT_EQ(SMCWriteSimple(c.key, c.text, connection), kIOReturnError)
            << c.key << " " << c.text;
        // The refusal is kIOReturnError, printed as e00002bc.
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: SMCWriteKey() = e00002bc\n");
        for (const SMCKeyData& request : fake.state->requests) {
            EXPECT_NE(request.command, SMC_CMD_WRITE_BYTES);
        }
    }
    // The stored value is still the one set in SetUp.
    EXPECT_EQ(fake.state->keys["F0Mn"].bytes, (std::vector<std::uint8_t>{0x0f, 0xa0}));
}

TEST_F(KeyAccess, WriteErrorsOfTheServicePassThrough)
{
    testing::internal::CaptureStdout();
    // F0Ac exists but is not writable, and ZZZZ is not a key at all; the fake's codes come back
    // unchanged.
    EXPECT_EQ(SMCWriteSimple("F0Ac", "1f40", connection), kIOReturnNotWritable);
    EXPECT_EQ(SMCWriteSimple("ZZZZ", "1f40", connection), kIOReturnNotFound);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error: SMCWriteKey() = e00002cf\nError: SMCWriteKey() = e00002f0\n");
}

TEST_F(KeyAccess, KeyCountComesFromHashKey)
{
    // SMCReadIndexCount uses the global conn, so conn is pointed at this fixture's connection and
    // restored afterwards for other tests.
    const io_connect_t saved = conn;
    conn = connection;
    EXPECT_EQ(SMCReadIndexCount(), 4u);
    fake.state->failInfo["#KEY"] = kIOReturnNotFound;
    // When the info call for #KEY fails, the count is 0 rather than an error code.
    EXPECT_EQ(SMCReadIndexCount(), 0u);
    conn = saved;
}

TEST(ServiceLookup, NoServiceSaysSoAndCallsFail)
{
    // No ScopedFakeSmc is installed here, and an emulator name that nobody listens on makes the
    // lookup fail.
    setenv("VENTARO_SMC", "emulator:ventaro-test-nobody-listens", 1);
    io_connect_t connection = 0;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // SMCOpen returns 1 and reports the failure on stdout, while stderr names the endpoint it
    // tried.
    EXPECT_EQ(SMCOpen(&connection), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: no SMC found\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ventaro-test-nobody-listens"),
              std::string::npos);
    // Unset before the calls below so that no later test inherits the choice.
    unsetenv("VENTARO_SMC");

    SMCVal val;
    // connection stayed 0, so both calls see a connection that was never opened.
    EXPECT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnNotOpen);
    EXPECT_EQ(SMCClose(connection), kIOReturnNotOpen);
}

TEST(ServiceLookup, ModelComesFromTheBackend)
{
    ScopedFakeSmc fake;
    io_connect_t connection = 0;
    ASSERT_EQ(SMCOpen(&connection), 0);
    char model[64];
    ASSERT_EQ(SMCServiceModel(connection, model, sizeof(model)), kIOReturnSuccess);
    EXPECT_STREQ(model, "MacBookPro8,1");
    char tiny[4];
    // A 4-byte buffer takes three characters plus the terminator.
    ASSERT_EQ(SMCServiceModel(connection, tiny, sizeof(tiny)), kIOReturnSuccess);
    EXPECT_STREQ(tiny, "Mac");
    SMCClose(connection);
}

} // namespace
