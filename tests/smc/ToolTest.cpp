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

#include "AppleSmcBackend.h"
#include "FakeSmc.h"
#include "IOService.h"
#include "SmcTool.h"

namespace {

using ventaro::smc::testing::ScopedFakeSmc;

// Listing asks once for the key count, then for each key its name by index, its info and its
// bytes.
TEST(SmcToolList, ThreeServiceCallsPerKey)
{
    ScopedFakeSmc fake;
    auto& keys = fake.state->keys;
    keys["#KEY"] = {"ui32", {0, 0, 0, 0}};
    for (int i = 0; i < 40; ++i) {
        keys["T" + std::to_string(100 + i)] = {"sp78", {0x30, 0x00}};
    }
    // #KEY is set last so that its count, 41, includes itself and the 40 sp78 keys.
    keys["#KEY"].bytes[3] = static_cast<std::uint8_t>(keys.size());
    // SMCPrintAll works on the global conn, so the fake is opened into it.
    ASSERT_EQ(SMCOpen(&conn), 0);

    testing::internal::CaptureStdout();
    EXPECT_EQ(ventaro::smc::SMCPrintAll(), kIOReturnSuccess);
    const std::string listing = testing::internal::GetCapturedStdout();
    SMCClose(conn);

    // 2 + 3 * 41 = 125 requests: info and read for #KEY's count, then three for each key.
    EXPECT_EQ(fake.state->requests.size(), 2 + 3 * keys.size())
        << "the key count, then index, info, read";
    // T139 is the last of T100 to T139, so the whole run of keys was listed.
    EXPECT_NE(listing.find("  T139  [sp78]  (bytes 30 00)\n"), std::string::npos);
}

TEST(SmcToolList, FailedIndexIsSkippedSilently)
{
    ScopedFakeSmc fake;
    fake.state->keys["#KEY"] = {"ui32", {0, 0, 0, 5}}; // claims more keys than there are
    fake.state->keys["FNum"] = {"ui8 ", {1}};
    ASSERT_EQ(SMCOpen(&conn), 0);
    testing::internal::CaptureStdout();
    // Indices 2 to 4 lie past the two keys; the fake answers kIOReturnBadArgument and nothing is
    // printed for them.
    ventaro::smc::SMCPrintAll();
    // Keys come in the map's sorted order, and '#' sorts before 'F'.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "  #KEY  [ui32]  5 (bytes 00 00 00 05)\n  FNum  [ui8 ]  1 (bytes 01)\n");
    SMCClose(conn);
}

TEST(SmcToolList, KeysOnlyRootMayListAreExplained)
{
    ScopedFakeSmc fake;
    fake.state->keys["#KEY"] = {"ui32", {0, 0, 0, 1}};
    // Every key-at-index call fails as unprivileged.
    fake.state->failIndex = kIOReturnNotPrivileged;
    ASSERT_EQ(SMCOpen(&conn), 0);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ventaro::smc::SMCPrintAll();
    // Nothing is listed; the explanation goes to stderr only.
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
    // A link named like the driver's device but pointing at /tmp, so a matching name alone must
    // not be enough.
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
    // The bare "applesmc" and the exact platform device path pass; the platform directory itself,
    // a path that climbs out with "..", a relative name, an unknown kind and the empty choice do
    // not.
    for (const auto& c : cases) {
        EXPECT_EQ(ventaro::smc::serviceChoiceSafeForRoot(c.choice), c.safe) << c.choice;
    }
    std::filesystem::remove_all(dir);
}

// The check that counts is made on the directory the tool opened: whatever
// named it (-d, or VENTARO_SMC kept through sudo), root uses no other device.
TEST(SmcToolDeviceOption, RootRefusesAnOpenedDirectoryOutsideThePlatformDevices)
{
    // The refusal applies only when running as root, so any other run skips.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the check applies to root only";
    }
    const std::filesystem::path dir = ::testing::TempDir() + "smc-opened-device";
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir / "device");
    // Fan files with known values; fan1_min is read back at the end to show that nothing was
    // written.
    std::ofstream(dir / "device" / "fan1_input") << "2000\n";
    std::ofstream(dir / "device" / "fan1_min") << "1800\n";
    // The link is named like the driver's device; the expected refusal names the canonical
    // directory that the link reaches, not the link.
    std::filesystem::create_directory_symlink(dir / "device", dir / "applesmc.768");
    const std::string refusal = "Error: as root the SMC must be an emulator or an applesmc device "
                                "under /sys/devices/platform, not \"applesmc:" +
                                std::filesystem::canonical(dir / "device").string() + "\"\n";

    // A write, a read and -f each open the SMC, and each must be refused in the same way.
    const std::vector<std::string> commands[] = {
        {"smc", "-k", "F0Mn", "-w", "1f40"},
        {"smc", "-k", "F0Mn", "-r"},
        {"smc", "-f"},
    };
    ::setenv("VENTARO_SMC", ("applesmc:" + (dir / "applesmc.768").string()).c_str(), 1);
    for (const auto& command : commands) {
        std::vector<char*> argv;
        for (const std::string& argument : command) {
            // The strings in command outlive the call, so their buffers serve as argv.
            argv.push_back(const_cast<char*>(argument.c_str()));
        }
        testing::internal::CaptureStdout();
        const int status = ventaro::smc::smcToolMain(static_cast<int>(argv.size()), argv.data());
        EXPECT_EQ(testing::internal::GetCapturedStdout(), refusal) << command[1];
        EXPECT_EQ(status, 1) << command[1];
    }
    ::unsetenv("VENTARO_SMC");
    std::ifstream in(dir / "device" / "fan1_min");
    // fan1_min keeps 1800, so the -w of 1f40 wrote nothing.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1800\n");
    std::filesystem::remove_all(dir);
}

// The platform's device is recognised as a file: the directory opened is the
// device only when it is the same directory, whatever path led there; a name
// alike, or a link among the platform's devices, is not.
TEST(SmcToolDeviceOption, ThePlatformDeviceIsTheSameDirectoryNotTheSameName)
{
    namespace fs = std::filesystem;
    const fs::path dir = ::testing::TempDir() + "smc-platform-identity";
    fs::remove_all(dir);
    // platform/applesmc.768 is the device, elsewhere/applesmc.768 has the same name in another
    // directory, platform/applesmc.769 links to the latter, and link reaches the device by another
    // path.
    fs::create_directories(dir / "platform" / "applesmc.768");
    fs::create_directories(dir / "elsewhere" / "applesmc.768");
    fs::create_directory_symlink(dir / "elsewhere" / "applesmc.768",
                                 dir / "platform" / "applesmc.769");
    fs::create_directory_symlink(dir / "platform" / "applesmc.768", dir / "link");
    const std::string platform = (dir / "platform").string();
    // Gets a directory's FileIdentity through DirectorySysfs; failing to get one fails the test.
    const auto identity = [](const fs::path& path) {
        ventaro::smc::DirectorySysfs files(path.string());
        FileIdentity id;
        EXPECT_TRUE(files.identity(id)) << path;
        return id;
    };

    // Reached through a link, the device is still recognised, because the identity belongs to the
    // directory.
    EXPECT_TRUE(ventaro::smc::isPlatformDevice(identity(dir / "link"), platform));
    // Same name in another directory: refused, even though applesmc.769 among the platform devices
    // links to it.
    EXPECT_FALSE(
        ventaro::smc::isPlatformDevice(identity(dir / "elsewhere" / "applesmc.768"), platform));
    // The platform directory itself is not one of its devices.
    EXPECT_FALSE(ventaro::smc::isPlatformDevice(identity(dir / "platform"), platform));
    // Against a platform directory that does not exist, nothing matches.
    EXPECT_FALSE(ventaro::smc::isPlatformDevice(identity(dir / "link"), (dir / "none").string()));
    fs::remove_all(dir);
}

// Another user prepares a device directory deeper than a path can be told
// (4,096 characters) and a link to it; root, given that link, refuses it and
// writes nothing there.
TEST(SmcToolDeviceOption, RootRefusesADeviceWhosePathCannotBeTold)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "the check applies to root only";
    }
    // setpriv is needed to build the layout as a user other than root.
    if (std::system("command -v setpriv >/dev/null") != 0) {
        GTEST_SKIP() << "setpriv is not installed";
    }
    namespace fs = std::filesystem;
    char pattern[] = "/tmp/smc-deep-XXXXXX";
    // mkdtemp creates a directory with a unique name and rewrites pattern in place.
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    // Opened to all so that the other user can create entries in it.
    fs::permissions(dir, fs::perms::all);
    // Two links of some 2,400 characters each: together past what a path holds.
    const std::string attacker = R"(
import os, sys
os.chdir(sys.argv[1])
base = os.open(".", os.O_RDONLY)
def deep(letter):
    names = [letter * 200] * 12
    for name in names:
        os.mkdir(name)
        os.chdir(name)
    return "/".join(names)
a = deep("a")
hop = os.open(".", os.O_RDONLY)
b = deep("b")
os.mkdir("device")
for name, value in (("fan1_input", "2000\n"), ("fan1_min", "1800\n")):
    with open("device/" + name, "w") as f:
        f.write(value)
os.symlink(b + "/device", "hop", dir_fd=hop)
os.symlink(a + "/hop", "applesmc.768", dir_fd=base)
)";
    // Runs the script as a user other than root, with no groups. It builds everything through
    // chdir and directory descriptors, so none of its own calls needs the full path, and it leaves
    // applesmc.768 leading through a/hop into b/device.
    const std::string command =
        "setpriv --reuid=65534 --regid=65534 --clear-groups /usr/bin/python3 -c '" + attacker +
        "' " + dir.string();
    // If the layout cannot be built, the test stops before root touches it.
    ASSERT_EQ(std::system(command.c_str()), 0);
    const fs::path device = dir / "applesmc.768";
    // The short path through the two links still reaches the fan file.
    ASSERT_TRUE(fs::exists(device / "fan1_min"));

    ::setenv("VENTARO_SMC", ("applesmc:" + device.string()).c_str(), 1);
    std::vector<std::string> words = {"smc", "-k", "F0Mn", "-w", "1f40"};
    std::vector<char*> argv;
    for (std::string& word : words) {
        // word.data() gives writable buffers that live until the end of the test.
        argv.push_back(word.data());
    }
    testing::internal::CaptureStdout();
    const int status = ventaro::smc::smcToolMain(static_cast<int>(argv.size()), argv.data());
    const std::string printed = testing::internal::GetCapturedStdout();
    ::unsetenv("VENTARO_SMC");
    EXPECT_EQ(status, 1);
    // With no path to print, the refusal names the device by a description instead.
    EXPECT_EQ(printed, "Error: as root the SMC must be an emulator or an applesmc device under "
                       "/sys/devices/platform, not \"applesmc:(a directory whose path cannot be "
                       "told)\"\n");
    std::ifstream in(device / "fan1_min");
    // fan1_min still holds 1800, so nothing was written.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "1800\n");
    // Too deep for a removal by paths.
    std::system(
        ("python3 -c 'import shutil, sys; shutil.rmtree(sys.argv[1])' " + dir.string()).c_str());
}

TEST(SmcServiceChoice, ProcessChoiceOverridesTheEnvironment)
{
    using ventaro::smc::selectService;
    using ventaro::smc::SMCServiceChoice;
    ::unsetenv("VENTARO_SMC");
    // With nothing set, the choice is empty, which means automatic.
    EXPECT_EQ(SMCServiceChoice(), "") << "automatic";
    ::setenv("VENTARO_SMC", "emulator:from-env", 1);
    EXPECT_EQ(SMCServiceChoice(), "emulator:from-env");
    // A choice made inside the process wins over the environment.
    selectService("applesmc:/sys/devices/platform/applesmc.768");
    EXPECT_EQ(SMCServiceChoice(), "applesmc:/sys/devices/platform/applesmc.768");
    // Clearing it with an empty choice falls back to the environment.
    selectService("");
    EXPECT_EQ(SMCServiceChoice(), "emulator:from-env");
    ::unsetenv("VENTARO_SMC");
}

} // namespace
