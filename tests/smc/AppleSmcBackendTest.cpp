// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <unistd.h>

#include "AppleSmcBackend.h"
#include "SMC.h"

namespace fs = std::filesystem;
using ventaro::smc::AppleSmcBackend;
using ventaro::smc::DirectorySysfs;
using ventaro::smc::SysfsAccess;

namespace {

struct DriverKey
{
    std::string name;
    std::string type; // as the driver prints it
    std::string data;
};

// The driver's device directory: plain files for the hwmon attributes in a
// temporary directory, and the key_at_index protocol answered from a sorted table.
class FakeDriver final : public SysfsAccess
{
public:
    // The fake does not own `indexWrites`; the fixture's vector must outlive it. Each write to
    // key_at_index is appended there, so a test can count how many index steps a lookup took.
    FakeDriver(const fs::path& dir, std::vector<DriverKey> keys, std::vector<int>* indexWrites)
        : files_(dir.string()), keys_(std::move(keys)), indexWrites_(indexWrites)
    {}

    // A failure registered as "read NAME" wins over everything else, so a test can fail any
    // attribute with a chosen errno. The key_at_index_* names answer from the entry that the last
    // key_at_index write chose. Every other name is a plain file in the temporary directory.
    int read(const std::string& name, std::string& contents) override
    {
        if (auto failure = failures.find("read " + name); failure != failures.end()) {
            return failure->second;
        }
        // `rfind` with position 0 matches only at the start, so this is a prefix test.
        if (name.rfind("key_at_index_", 0) == 0) {
            // `index_` stays -1 until the first key_at_index write, so reading an entry before
            // choosing one fails with EINVAL.
            if (index_ < 0 || static_cast<std::size_t>(index_) >= keys_.size()) {
                return EINVAL;
            }
            const DriverKey& key = keys_[static_cast<std::size_t>(index_)];
            if (name == "key_at_index_name") {
                contents = key.name + "\n";
            } else if (name == "key_at_index_type") {
                contents = key.type + "\n";
            } else if (name == "key_at_index_data_length") {
                contents = std::to_string(key.data.size()) + "\n";
            } else if (name == "key_at_index_data") {
                // The data comes back as raw bytes with no trailing newline, unlike the text
                // attributes.
                contents = key.data;
            } else {
                return ENOENT;
            }
            return 0;
        }
        return files_.read(name, contents);
    }

    int write(const std::string& name, const std::string& contents) override
    {
        if (auto failure = failures.find("write " + name); failure != failures.end()) {
            return failure->second;
        }
        // The index is recorded even when it is out of range. In that case `index_` keeps the bad
        // value, so later key_at_index_* reads also return EINVAL.
        if (name == "key_at_index") {
            index_ = std::stoi(contents);
            indexWrites_->push_back(index_);
            // A negative index turns into a huge size_t here, so -1 is refused like 6 or more.
            return static_cast<std::size_t>(index_) < keys_.size() ? 0 : EINVAL;
        }
        return files_.write(name, contents);
    }

    bool exists(const std::string& name) override { return files_.exists(name); }
    // Locks are counted, not held; tests expect 0 after each call, which shows every lockIndex was
    // matched by an unlockIndex.
    void lockIndex() override { ++locks; }
    void unlockIndex() override { --locks; }

    std::map<std::string, int> failures; // "read NAME" / "write NAME" -> errno
    int locks = 0;

private:
    DirectorySysfs files_;
    std::vector<DriverKey> keys_;
    std::vector<int>* indexWrites_;
    int index_ = -1;
};

class AppleSmc : public ::testing::Test
{
protected:
    // Builds hwmon files for two fans and two temperatures (fan2 has no max), then a driver table
    // sorted by name. In ASCII "#KEY" < "ACID" < "BNum" < "FS! " < "MSLD" < "TC0D", the order a
    // binary search over key_at_index relies on.
    void SetUp() override
    {
        char pattern[] = "/tmp/applesmc-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        // key_count is 6, matching the six table entries below.
        put("key_count", "6\n");
        put("key_at_index", "0\n");
        put("fan1_input", "2000\n");
        put("fan1_min", "1800\n");
        put("fan1_max", "6200\n");
        put("fan1_output", "2000\n");
        put("fan1_manual", "0\n");
        put("fan2_input", "2160\n");
        put("fan2_min", "2160\n");
        put("fan2_output", "2160\n");
        put("fan2_manual", "1\n");
        put("temp1_label", "TC0D\n");
        put("temp1_input", "58250\n");
        put("temp2_label", "TC0P\n");
        put("temp2_input", "-5000\n");
        auto driver = std::make_unique<FakeDriver>(
            dir,
            std::vector<DriverKey>{{"#KEY", "ui32", std::string("\0\0\0\6", 4)},
                                   {"ACID", "ch8*", "\xba\xab\x73\x77\xc0\x03\x10\x3a"},
                                   {"BNum", "ui8", "\x01"},
                                   {"FS! ", "ui16", std::string("\0\2", 2)},
                                   {"MSLD", "ui8 ", "\x00"},
                                   {"TC0D", "sp78", "\x3a\x40"}},
            &indexWrites);
        // The raw pointer is taken before ownership moves into the backend; it stays valid while
        // `backend` lives.
        fake = driver.get();
        backend = std::make_unique<AppleSmcBackend>(std::move(driver));
    }
    void TearDown() override { fs::remove_all(dir); }

    void put(const std::string& name, const std::string& contents)
    {
        // Writes exactly `contents`; no newline is added.
        std::ofstream(dir / name) << contents;
    }
    std::string get(const std::string& name)
    {
        std::ifstream in(dir / name);
        // Reads the whole file, newline included, so "1800\n" from put can be told apart from
        // "2000" written by the backend.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // `index` matters only to SMC_CMD_READ_INDEX; `reply` is zeroed first so nothing left over
    // from an earlier call can pass a check.
    kern_return_t call(std::uint8_t command, const char* key, SMCKeyData& reply,
                       std::uint32_t index = 0)
    {
        SMCKeyData request{};
        request.command = command;
        request.key = SMCPackKey(key);
        request.index = index;
        reply = SMCKeyData{};
        return backend->call(request, reply);
    }
    kern_return_t write(const char* key, std::vector<std::uint8_t> bytes)
    {
        SMCKeyData request{};
        request.command = SMC_CMD_WRITE_BYTES;
        request.key = SMCPackKey(key);
        request.dataSize = static_cast<std::uint32_t>(bytes.size());
        std::copy(bytes.begin(), bytes.end(), request.bytes);
        SMCKeyData reply{};
        return backend->call(request, reply);
    }
    // `_ultostr` spells the packed type code as four characters plus a NUL, hence five chars.
    std::string type(const SMCKeyData& reply)
    {
        char text[5];
        _ultostr(text, reply.dataType);
        return text;
    }

    fs::path dir;
    FakeDriver* fake = nullptr;
    std::vector<int> indexWrites;
    std::unique_ptr<AppleSmcBackend> backend;
};

// Fan speeds are fpe2, rpm times four. For example, fan1_input 2000 gives 8000 = 0x1f40, and
// fan1_max 6200 gives 24800 = 0x60e0. FS! sets bit 1 because fan2_manual is 1. TC0P's -5000
// millidegrees gives 0xfb00. #KEY comes from key_count.
TEST_F(AppleSmc, FanAndTemperatureKeysReadFromHwmonAttributes)
{
    struct Case
    {
        const char* key;
        const char* type;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"F0Ac", "fpe2", {0x1f, 0x40}}, {"F0Mn", "fpe2", {0x1c, 0x20}},
        {"F0Mx", "fpe2", {0x60, 0xe0}}, {"F1Ac", "fpe2", {0x21, 0xc0}},
        {"FNum", "ui8 ", {0x02}},       {"FS! ", "ui16", {0x00, 0x02}},
        {"TC0D", "sp78", {0x3a, 0x40}}, {"TC0P", "sp78", {0xfb, 0x00}},
        {"#KEY", "ui32", {0, 0, 0, 6}},
    };
    // Each key is asked for its info first and then for its bytes, the same order a client uses.
    for (const auto& c : cases) {
        SMCKeyData reply;
        ASSERT_EQ(call(SMC_CMD_READ_KEYINFO, c.key, reply), kIOReturnSuccess) << c.key;
        EXPECT_EQ(type(reply), c.type) << c.key;
        EXPECT_EQ(reply.dataSize, c.bytes.size()) << c.key;
        ASSERT_EQ(call(SMC_CMD_READ_BYTES, c.key, reply), kIOReturnSuccess) << c.key;
        EXPECT_EQ(std::vector<std::uint8_t>(reply.bytes, reply.bytes + c.bytes.size()), c.bytes)
            << c.key;
    }
    EXPECT_TRUE(indexWrites.empty()) << "hwmon keys never touch the shared index";
}

TEST_F(AppleSmc, OtherKeysAreFoundByBinarySearchAndCached)
{
    SMCKeyData reply;
    // BNum, MSLD and ACID have no hwmon attribute, so they are looked up through key_at_index in
    // the driver table.
    ASSERT_EQ(call(SMC_CMD_READ_KEYINFO, "BNum", reply), kIOReturnSuccess);
    EXPECT_EQ(type(reply), "ui8 ") << "a type read short is padded with blanks";
    EXPECT_EQ(reply.dataSize, 1u);
    ASSERT_EQ(call(SMC_CMD_READ_BYTES, "ACID", reply), kIOReturnSuccess);
    EXPECT_EQ(reply.bytes[0], 0xba);
    EXPECT_EQ(reply.bytes[7], 0x3a);
    EXPECT_EQ(fake->locks, 0) << "every lock is released";

    // Two lookups in a six-entry table; 12 index writes bounds the total steps the two searches
    // may take.
    const std::size_t searches = indexWrites.size();
    EXPECT_LE(searches, 12u);
    ASSERT_EQ(call(SMC_CMD_READ_KEYINFO, "BNum", reply), kIOReturnSuccess);
    EXPECT_EQ(indexWrites.size(), searches) << "a known key's info is cached";

    // ZZZZ sorts after every entry, and AAAA sorts between "#KEY" and "ACID", so the search misses
    // both past the end and inside the table.
    EXPECT_EQ(call(SMC_CMD_READ_KEYINFO, "ZZZZ", reply), kIOReturnNotFound);
    EXPECT_EQ(call(SMC_CMD_READ_KEYINFO, "AAAA", reply), kIOReturnNotFound);
}

TEST_F(AppleSmc, KeyAtIndexNamesKeysInOrder)
{
    SMCKeyData reply;
    // Index 3 is the fourth entry of the sorted table, "FS! "; index 6 equals the key count and is
    // refused.
    ASSERT_EQ(call(SMC_CMD_READ_INDEX, "", reply, 3), kIOReturnSuccess);
    EXPECT_EQ(reply.key, SMCPackKey("FS! ")) << "the trailing blank is part of the name";
    EXPECT_EQ(call(SMC_CMD_READ_INDEX, "", reply, 6), kIOReturnBadArgument);
}

TEST_F(AppleSmc, TemperatureFilesListTheirKeysWithoutTheIndex)
{
    // Every user may read them; the index, which only root may walk, is not touched.
    EXPECT_EQ(backend->listedTemperatureKeys(), (std::vector<std::string>{"TC0D", "TC0P"}));
    EXPECT_TRUE(indexWrites.empty());
}

// Writes invert the read encoding. F1Tg 0x1773 = 6003, and 6003 / 4 = 1500.75 is stored as 1500.
// FS! 0x0001 sets fan1 to manual and clears fan2, which SetUp had made manual.
TEST_F(AppleSmc, WritesGoThroughTheFanAttributes)
{
    EXPECT_EQ(write("F0Mn", {0x1f, 0x40}), kIOReturnSuccess);
    EXPECT_EQ(get("fan1_min"), "2000");
    EXPECT_EQ(write("F1Tg", {0x17, 0x73}), kIOReturnSuccess);
    EXPECT_EQ(get("fan2_output"), "1500") << "the fraction bits are dropped";
    EXPECT_EQ(write("FS! ", {0x00, 0x01}), kIOReturnSuccess);
    EXPECT_EQ(get("fan1_manual"), "1");
    EXPECT_EQ(get("fan2_manual"), "0");
}

// Read-only attributes (fan input, temperature) and table keys with no attribute are unsupported.
// A one-byte write to a two-byte fan key is a bad argument.
TEST_F(AppleSmc, WritesTheDriverCannotExpressFail)
{
    struct Case
    {
        const char* key;
        std::vector<std::uint8_t> bytes;
        kern_return_t expected;
    } cases[] = {
        {"F0Ac", {0x1f, 0x40}, kIOReturnUnsupported}, {"TC0D", {0x3a, 0x00}, kIOReturnUnsupported},
        {"MSLD", {0x01}, kIOReturnUnsupported},       {"F0Mn", {0x1f}, kIOReturnBadArgument},
        {"ZZZZ", {0x01}, kIOReturnNotFound},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(write(c.key, c.bytes), c.expected) << c.key;
    }
    // fan1_min still holds SetUp's text, newline included, so no failed write touched it.
    EXPECT_EQ(get("fan1_min"), "1800\n");
}

// Each case rebuilds the fixture with SetUp/TearDown so its failure map starts empty. The same
// EINVAL becomes BadArgument on a write but NotFound when key info is read.
TEST_F(AppleSmc, DriverErrorsBecomeReturnCodes)
{
    struct Case
    {
        const char* failure;
        int error;
        const char* key;
        std::uint8_t command;
        kern_return_t expected;
    } cases[] = {
        {"write fan1_min", EACCES, "F0Mn", SMC_CMD_WRITE_BYTES, kIOReturnNotPrivileged},
        {"write fan1_min", EINVAL, "F0Mn", SMC_CMD_WRITE_BYTES, kIOReturnBadArgument},
        {"write key_at_index", EACCES, "MSLD", SMC_CMD_READ_KEYINFO, kIOReturnNotPrivileged},
        {"read fan1_input", EIO, "F0Ac", SMC_CMD_READ_BYTES, kIOReturnIOError},
        {"read fan1_input", EINVAL, "F0Ac", SMC_CMD_READ_KEYINFO, kIOReturnNotFound},
    };
    for (const auto& c : cases) {
        SetUp();
        fake->failures[c.failure] = c.error;
        SMCKeyData request{};
        request.command = c.command;
        request.key = SMCPackKey(c.key);
        request.dataSize = 2;
        request.bytes[0] = 0x1f;
        SMCKeyData reply{};
        EXPECT_EQ(backend->call(request, reply), c.expected) << c.failure << " " << c.error;
        // Even when the index write fails partway through a search, the lock is released.
        EXPECT_EQ(fake->locks, 0);
        TearDown();
    }
}

TEST(AppleSmcDirectory, IndexLockExcludesOtherProcesses)
{
    char pattern[] = "/tmp/applesmc-lock-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    std::ofstream(dir / "key_at_index") << "0\n";

    DirectorySysfs files(dir.string());
    // Another open of key_at_index cannot take an exclusive flock while this lock is held; flock
    // locks belong to the open file description, so this holds even within one process.
    files.lockIndex();
    const int other = ::open((dir / "key_at_index").c_str(), O_RDONLY);
    ASSERT_GE(other, 0);
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), -1);
    EXPECT_EQ(errno, EWOULDBLOCK);
    files.unlockIndex();
    EXPECT_EQ(::flock(other, LOCK_EX | LOCK_NB), 0);
    ::close(other);
    fs::remove_all(dir);
}

// Root opens the device directory that a user named, perhaps through a link:
// the directory opened is the one used, and no link inside it is followed.
TEST(AppleSmcDirectory, UsesTheDirectoryItOpenedAndFollowsNoLink)
{
    char pattern[] = "/tmp/applesmc-link-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path root = pattern;
    const fs::path device = root / "applesmc.768";
    const fs::path elsewhere = root / "elsewhere";
    fs::create_directories(device);
    fs::create_directories(elsewhere);
    std::ofstream(device / "fan1_min") << "1800\n";
    std::ofstream(elsewhere / "fan1_min") << "precious\n";
    std::ofstream(elsewhere / "secret") << "secret\n";
    // fan1_output inside the device directory is a symlink pointing out of it.
    fs::create_symlink(elsewhere / "secret", device / "fan1_output");
    fs::create_directory_symlink(device, root / "link");

    // Opened through the `link` symlink; the rename below then points `link` elsewhere.
    DirectorySysfs files((root / "link").string());
    ASSERT_TRUE(files.isOpen());
    // Swapped as an attacker would: a new link renamed over the old one.
    fs::create_directory_symlink(elsewhere, root / "swap");
    fs::rename(root / "swap", root / "link");

    // The location is the canonical device directory fixed at open, not whatever `link` names now.
    EXPECT_EQ(files.location(), fs::canonical(device).string());
    EXPECT_EQ(files.write("fan1_min", "2000"), 0);
    std::string contents;
    EXPECT_EQ(files.read("fan1_min", contents), 0);
    EXPECT_EQ(contents, "2000");
    // A symlink inside the opened directory is refused with ELOOP for both write and read.
    EXPECT_EQ(files.write("fan1_output", "2000"), ELOOP);
    EXPECT_EQ(files.read("fan1_output", contents), ELOOP);
    // A name containing ".." is rejected with EINVAL and reported as absent.
    EXPECT_EQ(files.read("../elsewhere/secret", contents), EINVAL);
    EXPECT_FALSE(files.exists("../elsewhere/secret"));

    auto text = [](const fs::path& file) {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    EXPECT_EQ(text(elsewhere / "fan1_min"), "precious\n");
    EXPECT_EQ(text(elsewhere / "secret"), "secret\n");
    EXPECT_FALSE(DirectorySysfs((root / "missing").string()).isOpen());
    fs::remove_all(root);
}

TEST(AppleSmcDirectory, PresenceAndSelection)
{
    char pattern[] = "/tmp/applesmc-sel-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const fs::path dir = pattern;
    EXPECT_FALSE(ventaro::smc::appleSmcPresent(dir.string()));
    std::ofstream(dir / "fan1_input") << "1999\n";
    std::ofstream(dir / "fan1_min") << "1800\n";
    EXPECT_TRUE(ventaro::smc::appleSmcPresent(dir.string()));

    // The "applesmc:" prefix in VENTARO_SMC makes SMCOpen use the attribute backend on that
    // directory.
    setenv("VENTARO_SMC", ("applesmc:" + dir.string()).c_str(), 1);
    io_connect_t connection = 0;
    ASSERT_EQ(SMCOpen(&connection), 0);
    SMCVal val;
    ASSERT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnSuccess);
    // 1999 rpm is sent as 7996 = 0x1f3c and decodes back to 1999.
    EXPECT_EQ(_strtof(reinterpret_cast<const char*>(val.bytes), 2, 2), 1999.0f);
    SMCClose(connection);
    unsetenv("VENTARO_SMC");
    fs::remove_all(dir);
}

} // namespace
