// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

#include "FakeSmc.h"
#include "IOService.h"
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

    EXPECT_EQ(fake.state->requests.size(), 2 + 3 * keys.size())
        << "the key count, then index, info, read";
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
              "smc: listing the keys needs root here (SMC code e00002c1: not privileged); try sudo "
              "smc -l\n");
    SMCClose(conn);
}

} // namespace

namespace {

// Root follows -d only to an emulator or the driver's own device: a directory,
// or a link, of the caller's choosing would aim root's writes at any file.
TEST(SmcToolDeviceOption, RootFollowsOnlyTheDeviceOrAnEmulator)
{
    const std::string dir = ::testing::TempDir() + "smc-device-option";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    std::filesystem::create_directory_symlink("/tmp", dir + "/applesmc.768");

    const struct
    {
        std::string choice;
        bool safe;
    } cases[] = {
        {"emulator", true},
        {"emulator:someone-else", true},
        {"applesmc", true},
        {"applesmc:/sys/devices/platform/applesmc.768", true},
        {"applesmc:/sys/devices/platform", false},
        {"applesmc:/sys/devices/platform/applesmc.768/../../virtual", false},
        {"applesmc:/tmp", false},
        {"applesmc:" + dir + "/applesmc.768", false},
        {"applesmc:applesmc.768", false},
        {"bogus:/sys/devices/platform/applesmc.768", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ventaro::smc::serviceChoiceSafeForRoot(c.choice), c.safe) << c.choice;
    }
    std::filesystem::remove_all(dir);
}

// The check that counts is made on the directory the tool opened: whatever
// named it (-d, or VENTARO_SMC kept through sudo), root uses no other device.
TEST(SmcToolDeviceOption, RootRefusesAnOpenedDirectoryOutsideThePlatformDevices)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the check applies to root only";
    }
    const std::filesystem::path dir = ::testing::TempDir() + "smc-opened-device";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "device");
    std::ofstream(dir / "device" / "fan1_input") << "2000\n";
    std::ofstream(dir / "device" / "fan1_min") << "1800\n";
    std::filesystem::create_directory_symlink(dir / "device", dir / "applesmc.768");
    const std::string refusal = "Error: as root the SMC must be an emulator or an applesmc device "
                                "under /sys/devices/platform, not \"applesmc:" +
                                std::filesystem::canonical(dir / "device").string() + "\"\n";

    const std::vector<std::string> commands[] = {
        {"smc", "-k", "F0Mn", "-w", "1f40"},
        {"smc", "-k", "F0Mn", "-r"},
        {"smc", "-f"},
    };
    ::setenv("VENTARO_SMC", ("applesmc:" + (dir / "applesmc.768").string()).c_str(), 1);
    for (const auto& command : commands) {
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        testing::internal::CaptureStdout();
        const int status = ventaro::smc::smcToolMain(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), refusal) << command[1];
        EXPECT_EQ(status, 1) << command[1];
    }
    ::unsetenv("VENTARO_SMC");
    std::ifstream in(dir / "device" / "fan1_min");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1800\n");
    std::filesystem::remove_all(dir);
}

TEST(SmcServiceChoice, ProcessChoiceOverridesTheEnvironment)
{
    using ventaro::smc::selectService;
    using ventaro::smc::SMCServiceChoice;
    ::unsetenv("VENTARO_SMC");
    EXPECT_EQ(SMCServiceChoice(), "") << "automatic";
    ::setenv("VENTARO_SMC", "emulator:from-env", 1);
    EXPECT_EQ(SMCServiceChoice(), "emulator:from-env");
    selectService("applesmc:/sys/devices/platform/applesmc.768");
    EXPECT_EQ(SMCServiceChoice(), "applesmc:/sys/devices/platform/applesmc.768");
    selectService("");
    EXPECT_EQ(SMCServiceChoice(), "emulator:from-env");
    ::unsetenv("VENTARO_SMC");
}

} // namespace
