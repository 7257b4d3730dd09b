// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "AbstractSocket.h"
#include "SMC.h"

namespace {

constexpr uid_t kNobody = 65534;

// Starts smc-emulator on its own socket, as `uid` when that is given. Another
// user runs a copy of it: the build tree may lie where only its owner can go
// (root's home, a private home folder).
class RunningEmulator
{
public:
    RunningEmulator(const std::string& model, uid_t uid)
        : socket_("ventaro-client-test-" + std::to_string(::getpid()) + "-" + std::to_string(uid))
    {
        std::string program = VENTARO_EMULATOR_PATH;
        if (uid != ::getuid()) {
            shared_ = copyForOthers(program);
            program = (shared_ / "smc-emulator").string();
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            if (uid != ::getuid() && (::setgid(uid) != 0 || ::setuid(uid) != 0)) {
                ::_exit(126);
            }
            ::execl(program.c_str(), "smc-emulator", "--model", model.c_str(), "--socket",
                    socket_.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        for (int i = 0; i < 500; ++i) {
            const int fd = ventaro::smc::connectAbstractSocket(socket_);
            if (fd >= 0) {
                ::close(fd);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    ~RunningEmulator()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        if (!shared_.empty())
            std::filesystem::remove_all(shared_);
    }
    RunningEmulator(const RunningEmulator&) = delete;
    RunningEmulator& operator=(const RunningEmulator&) = delete;

    const std::string& socket() const { return socket_; }
    // SIGSTOP, as a hung SMC; returns once it has stopped.
    void pause()
    {
        ::kill(pid_, SIGSTOP);
        ::waitpid(pid_, nullptr, WUNTRACED);
    }
    void resume()
    {
        ::kill(pid_, SIGCONT);
        ::waitpid(pid_, nullptr, WCONTINUED);
    }
    void stop()
    {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }

private:
    // A folder any user can enter, holding a copy of `program` any user can run.
    static std::filesystem::path copyForOthers(const std::string& program)
    {
        std::string folder = (std::filesystem::temp_directory_path() / "ventaro-XXXXXX").string();
        if (::mkdtemp(folder.data()) == nullptr)
            return {};
        namespace fs = std::filesystem;
        const fs::path shared(folder);
        fs::permissions(shared, fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
        fs::copy_file(program, shared / "smc-emulator");
        return shared;
    }

    std::string socket_;
    std::filesystem::path shared_;
    pid_t pid_ = -1;
};

io_connect_t openEmulator(const std::string& socket)
{
    setenv("VENTARO_SMC", ("emulator:" + socket).c_str(), 1);
    io_connect_t connection = 0;
    const kern_return_t opened = SMCOpen(&connection);
    unsetenv("VENTARO_SMC");
    return opened == 0 ? connection : 0;
}

TEST(EmulatorClient, ReadsTheModelAndKeys)
{
    RunningEmulator emulator("MacBookPro11,1", ::getuid());
    const io_connect_t connection = openEmulator(emulator.socket());
    ASSERT_NE(connection, 0u);
    char model[32];
    ASSERT_EQ(SMCServiceModel(connection, model, sizeof(model)), kIOReturnSuccess);
    EXPECT_STREQ(model, "MacBookPro11,1");
    SMCVal val;
    EXPECT_EQ(SMCReadKey2("TCXC", &val, connection), kIOReturnSuccess);
    EXPECT_EQ(SMCReadKey2("TC0D", &val, connection), kIOReturnNotFound);
    SMCClose(connection);
}

TEST(EmulatorClient, VanishedServiceIsAnErrorNotACrash)
{
    RunningEmulator emulator("MacBookPro8,1", ::getuid());
    const io_connect_t connection = openEmulator(emulator.socket());
    ASSERT_NE(connection, 0u);
    emulator.stop();
    SMCVal val;
    EXPECT_EQ(SMCReadKey2("F0Ac", &val, connection), kIOReturnNotResponding);
    SMCClose(connection);
}

TEST(EmulatorClient, StoppedEmulatorTimesOutAndItsLateAnswerIsNotTakenForTheNext)
{
    RunningEmulator emulator("MacBookPro8,1", ::getuid());
    const io_connect_t connection = openEmulator(emulator.socket());
    ASSERT_NE(connection, 0u);
    EXPECT_EQ(SMCServiceSetTimeout(connection, 0), kIOReturnBadArgument);
    EXPECT_EQ(SMCServiceSetTimeout(connection + 1000, 200), kIOReturnNotOpen);
    ASSERT_EQ(SMCServiceSetTimeout(connection, 200), kIOReturnSuccess);

    emulator.pause();
    SMCVal val;
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(SMCReadKey2("FNum", &val, connection), kIOReturnNotResponding);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3))
        << "not the default 5 s";
    emulator.resume();

    // The emulator answers the FNum request now: the next read gets its own.
    ASSERT_EQ(SMCReadKey2("F0Mx", &val, connection), kIOReturnSuccess);
    EXPECT_EQ(val.dataSize, 2u);
    EXPECT_STREQ(val.dataType, "fpe2");
    EXPECT_EQ(val.bytes[0], 0x60);
    EXPECT_EQ(val.bytes[1], 0xe0);
    SMCClose(connection);
}

TEST(EmulatorClient, KeyInformationIsAskedOncePerConnection)
{
    RunningEmulator emulator("MacBookPro8,1", ::getuid());
    const io_connect_t connection = openEmulator(emulator.socket());
    ASSERT_NE(connection, 0u);
    ASSERT_EQ(SMCServiceSetTimeout(connection, 200), kIOReturnSuccess);
    SMCVal val;
    ASSERT_EQ(SMCReadKey2("F0Mx", &val, connection), kIOReturnSuccess);
    ASSERT_EQ(SMCReadKey2("F1Ac", &val, connection), kIOReturnNotFound); // one fan

    SMCKeyData request{};
    request.key = SMCPackKey("F0Mx");
    request.command = SMC_CMD_READ_KEYINFO;
    SMCKeyData reply{};
    emulator.pause();
    ASSERT_EQ(SMCCall2(KERNEL_INDEX_SMC, &request, &reply, connection), kIOReturnSuccess)
        << "answered without the emulator";
    EXPECT_EQ(reply.dataSize, 2u);
    EXPECT_EQ(reply.dataType, SMCPackKey("fpe2"));
    EXPECT_EQ(SMCReadKey2("F1Ac", &val, connection), kIOReturnNotFound);

    // A call that times out ends the connection, and what was learnt on it.
    EXPECT_EQ(SMCReadKey2("FNum", &val, connection), kIOReturnNotResponding);
    EXPECT_EQ(SMCCall2(KERNEL_INDEX_SMC, &request, &reply, connection), kIOReturnNotResponding);
    emulator.resume();
    SMCClose(connection);
}

// The emulator restarts with another machine and then with the first again,
// between reads: each answer is the running machine's, never one kept from before.
TEST(EmulatorClient, ARestartedEmulatorIsAskedAfresh)
{
    const struct
    {
        const char* model;
        kern_return_t secondFan;
    } machines[] = {
        {"MacBookPro5,1", kIOReturnSuccess}, // two fans
        {"MacBookPro8,1", kIOReturnNotFound},
        {"MacBookPro5,1", kIOReturnSuccess},
    };
    std::unique_ptr<RunningEmulator> emulator;
    io_connect_t connection = 0;
    for (const auto& machine : machines) {
        emulator.reset(); // the socket's name is free again
        emulator = std::make_unique<RunningEmulator>(machine.model, ::getuid());
        if (connection == 0) {
            connection = openEmulator(emulator->socket());
        }
        ASSERT_NE(connection, 0u);
        SMCVal val;
        // A read that finds the old stream gone may report that once; the
        // next call reaches the emulator running now, and its answer holds.
        kern_return_t first = SMCReadKey2("F1Ac", &val, connection);
        if (first == kIOReturnNotResponding) {
            first = SMCReadKey2("F1Ac", &val, connection);
        }
        EXPECT_EQ(first, machine.secondFan) << machine.model;
        EXPECT_EQ(SMCReadKey2("F1Ac", &val, connection), machine.secondFan) << machine.model;
    }
    SMCClose(connection);
}

TEST(EmulatorClient, EmulatorOfAnotherUserIsNotTrusted)
{
    if (::getuid() != 0) {
        GTEST_SKIP() << "needs root to run the emulator as another user";
    }
    RunningEmulator emulator("MacBookPro8,1", kNobody);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(openEmulator(emulator.socket()), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error: IOServiceOpen() = e00002c1\n");
    EXPECT_NE(testing::internal::GetCapturedStderr().find("runs as uid 65534"), std::string::npos);

    setenv("SUDO_UID", std::to_string(kNobody).c_str(), 1); // as if root through that user's sudo
    const io_connect_t connection = openEmulator(emulator.socket());
    unsetenv("SUDO_UID");
    EXPECT_NE(connection, 0u);
    SMCClose(connection);
}

} // namespace

TEST(EmulatorClient, KeysReadTogetherAnswerAsEachReadAloneAndWaitOnceWhenStopped)
{
    RunningEmulator emulator("MacBookPro8,1", ::getuid());
    const io_connect_t connection = openEmulator(emulator.socket());
    ASSERT_NE(connection, 0u);
    ASSERT_EQ(SMCServiceSetTimeout(connection, 200), kIOReturnSuccess);
    const char* const keys[] = {"F0Mx", "F1Ac", "FNum", "F0Mn"}; // F1Ac: a one-fan machine
    constexpr std::size_t count = std::size(keys);
    SMCVal vals[count];
    kern_return_t results[count];

    // Twice: learning the keys' information first, then knowing it.
    for (int round = 0; round < 2; ++round) {
        SMCReadKeys2(keys, vals, results, count, connection);
        for (std::size_t i = 0; i < count; ++i) {
            SMCVal alone;
            EXPECT_EQ(results[i], SMCReadKey2(keys[i], &alone, connection)) << keys[i];
            if (results[i] == kIOReturnSuccess) {
                EXPECT_EQ(vals[i].dataSize, alone.dataSize) << keys[i];
                EXPECT_STREQ(vals[i].dataType, alone.dataType) << keys[i];
                EXPECT_EQ(0, std::memcmp(vals[i].bytes, alone.bytes, alone.dataSize)) << keys[i];
            }
        }
        EXPECT_EQ(results[1], kIOReturnNotFound);
    }
    EXPECT_EQ(vals[0].bytes[0], 0x60);
    EXPECT_EQ(vals[0].bytes[1], 0xe0);

    // A stopped emulator costs one wait for all the keys, not one each, and
    // its late answers are not taken for the next read.
    emulator.pause();
    const auto started = std::chrono::steady_clock::now();
    SMCReadKeys2(keys, vals, results, count, connection);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(390));
    EXPECT_EQ(results[0], kIOReturnNotResponding);
    EXPECT_EQ(results[1], kIOReturnNotFound); // known absent: nothing to ask
    EXPECT_EQ(results[2], kIOReturnNotResponding);
    EXPECT_EQ(results[3], kIOReturnNotResponding);
    // On the next connection nothing is known: the first key that gets no
    // answer ends the read.
    const auto again = std::chrono::steady_clock::now();
    SMCReadKeys2(keys, vals, results, count, connection);
    EXPECT_LT(std::chrono::steady_clock::now() - again, std::chrono::milliseconds(390));
    for (const kern_return_t result : results)
        EXPECT_EQ(result, kIOReturnNotResponding);
    emulator.resume();
    const char* const other[] = {"F0Mx"};
    SMCReadKeys2(other, vals, results, 1, connection);
    ASSERT_EQ(results[0], kIOReturnSuccess);
    EXPECT_EQ(vals[0].bytes[0], 0x60);
    SMCClose(connection);
}
