// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator executable over its socket, as clients meet it.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AbstractSocket.h"
#include "Dynamics.h"
#include "EmulatorProtocol.h"
#include "Machine.h"
#include "Server.h"
#include "TestSupport.h"

namespace ventaro::emulator {
namespace {

namespace proto = emulator_protocol;
using namespace std::chrono_literals;

// The unprivileged uid used for clients run as another user.
constexpr uid_t kNobody = 65534;

std::string uniqueName()
{
    static int counter = 0;
    // The pid and a counter keep abstract socket names apart, both between test processes running
    // at once and between tests within one process.
    return "ventaro-emu-test-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

int connectTo(const std::string& name)
{
    const int fd = smc::connectAbstractSocket(name);
    if (fd < 0)
        return -1;
    // A server that stops answering then fails the test after three seconds instead of hanging it.
    // HalfFrames also relies on this receive timeout to bound its wait for closes.
    timeval timeout{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    return fd;
}

using smc::receiveAll;
using smc::sendAll;

// A blocking client speaking the frame protocol.
class Client
{
public:
    explicit Client(const std::string& name) : fd_(connectTo(name)) {}
    ~Client()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }

    // Result code, or kIOReturnIPCError when the exchange itself failed.
    kern_return_t call(SMCKeyData block, SMCKeyData* out = nullptr)
    {
        const proto::CallRequest request{KERNEL_INDEX_SMC, block};
        std::uint32_t op = 0;
        std::string payload;
        if (!exchange(proto::Op::Call, &request, sizeof request, op, payload) ||
            payload.size() != sizeof(proto::CallReply))
            return kIOReturnIPCError;
        proto::CallReply reply;
        std::memcpy(&reply, payload.data(), sizeof reply);
        if (out)
            *out = reply.block;
        return reply.result;
    }

    bool exchange(proto::Op op, const void* data, std::size_t size, std::uint32_t& replyOp,
                  std::string& payload)
    {
        const proto::FrameHeader header{static_cast<std::uint32_t>(op),
                                        static_cast<std::uint32_t>(size)};
        proto::FrameHeader reply{};
        // The announced reply length is checked against kMaxPayload before the payload buffer is
        // sized, so a bad header cannot cause a huge allocation. The reply op is passed back
        // unchecked for the caller to judge.
        if (!sendAll(fd_, &header, sizeof header) || !sendAll(fd_, data, size) ||
            !receiveAll(fd_, &reply, sizeof reply) || reply.length > proto::kMaxPayload)
            return false;
        payload.assign(reply.length, '\0');
        replyOp = reply.op;
        return receiveAll(fd_, payload.data(), payload.size());
    }

    // The control reply's text; empty when refused or failed.
    std::string control(const std::string& command)
    {
        std::uint32_t op = 0;
        std::string payload;
        // Only a Control reply counts. Refusals come back under another op, such as Error, and
        // give an empty string.
        if (!exchange(proto::Op::Control, command.data(), command.size(), op, payload) ||
            op != static_cast<std::uint32_t>(proto::Op::Control))
            return {};
        return payload;
    }

    double rpm(const char* key)
    {
        SMCKeyData out{};
        // Returns -1 when the read fails, a value no fpe2 speed decodes to.
        return call(test::request(SMC_CMD_READ_BYTES, key, 2), &out) == kIOReturnSuccess
                   ? decodeFpe2(out.bytes)
                   : -1;
    }

private:
    int fd_;
};

std::map<std::string, std::string> parseState(const std::string& text)
{
    std::map<std::string, std::string> values;
    std::size_t start = 0;
    while (start < text.size()) {
        // find returns npos for a last line with no newline, so min clamps the line end to the
        // text size. Lines without '=' are skipped, and a later duplicate key overwrites an
        // earlier one.
        const auto end = std::min(text.find('\n', start), text.size());
        const auto line = text.substr(start, end - start);
        if (const auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        start = end + 1;
    }
    return values;
}

// smc-emulator run as a child process, stopped with SIGTERM.
class EmulatorProcess
{
public:
    explicit EmulatorProcess(std::vector<std::string> args)
    {
        pid_ = ::fork();
        // The child silences its output and execs the emulator. _exit(127) makes sure a failed
        // exec never runs the parent's test code or destructors.
        if (pid_ == 0) {
            const int devnull = ::open("/dev/null", O_WRONLY);
            ::dup2(devnull, STDERR_FILENO);
            ::dup2(devnull, STDOUT_FILENO);
            std::vector<char*> argv;
            static std::string program = SMC_EMULATOR_PATH;
            argv.push_back(program.data());
            for (auto& arg : args)
                argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
    }
    ~EmulatorProcess()
    {
        // A server still running is killed and reaped, so a failed test does not leave a process
        // holding the socket name.
        if (pid_ > 0 && !exited_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }

    // True once the socket answers; false if the process ended first.
    bool waitReady(const std::string& name)
    {
        // Polls every 10 ms, up to 500 times, which is about five seconds.
        for (int i = 0; i < 500; ++i) {
            if (Client(name).connected())
                return true;
            if (finished(0))
                return false;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    // Exit status, or -1 when it did not end within `timeout`.
    int wait(std::chrono::milliseconds timeout = 5000ms)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!finished(0)) {
            if (std::chrono::steady_clock::now() > deadline)
                return -1;
            std::this_thread::sleep_for(5ms);
        }
        return status_;
    }

    int stop(int signal = SIGTERM)
    {
        ::kill(pid_, signal);
        // The status comes back from wait. Tests expect 0 after SIGTERM, so the emulator must exit
        // normally on that signal rather than die from it.
        return wait();
    }

private:
    bool finished(int)
    {
        if (exited_)
            return true;
        int status = 0;
        // WNOHANG makes this a non-blocking check. Once the child is reaped, the status is cached,
        // because a second waitpid on that pid would fail.
        if (::waitpid(pid_, &status, WNOHANG) != pid_)
            return false;
        exited_ = true;
        // An exit code passes through unchanged, and death by a signal becomes 128 plus its
        // number. SIGKILL, for example, gives 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
    }

    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = -1;
};

// Runs `body` in a child process as `uid` and returns what it wrote to the
// pipe (at most 255 bytes); nothing when the switch was not possible.
template <typename Body> std::optional<std::string> asUser(uid_t uid, Body body)
{
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        // Supplementary groups and the gid must be dropped before setuid, because after setuid the
        // process can no longer change them. Any failure exits with 3, which the parent turns into
        // nullopt.
        if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
            ::_exit(3);
        const std::string result = body();
        (void)!::write(fds[1], result.data(), std::min<std::size_t>(result.size(), 255));
        ::_exit(0);
    }
    ::close(fds[1]);
    char buffer[256];
    const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    // Returns nullopt when the child exits other than with 0, is killed, or the read fails. A
    // child's output is taken from a single read.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n < 0)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(n));
}

template <typename Body> std::optional<std::string> asNobody(Body body)
{
    return asUser(kNobody, body);
}

// What a local user can do to an emulator: open many connections, send the
// first bytes of a frame on each and then nothing. A child process running
// as `uid` holds them open until this object goes.
class HalfFrames
{
public:
    // The two pipes form a handshake. The child writes "r" once its connections are open, and the
    // constructor waits for it. closedByServer writes "c", and the child answers with how many
    // connections saw end-of-file.
    HalfFrames(const std::string& name, uid_t uid, int count)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0)
                ::_exit(3);
            std::vector<int> held;
            const proto::FrameHeader header{static_cast<std::uint32_t>(proto::Op::Call),
                                            sizeof(proto::CallRequest)};
            // The header announces a full CallRequest but only one payload byte follows, so every
            // connection stays in the middle of a frame.
            std::uint8_t start[sizeof header + 1] = {};
            std::memcpy(start, &header, sizeof header);
            for (int i = 0; i < count; ++i) {
                const int fd = connectTo(name);
                if (fd >= 0 && sendAll(fd, start, sizeof start))
                    held.push_back(fd);
            }
            (void)!::write(fromChild[1], "r", 1);
            char ask = 0;
            if (::read(toChild[0], &ask, 1) == 1) {
                // Each one gets the receive timeout of connectTo to be closed.
                int closed = 0;
                for (const int fd : held) {
                    char byte = 0;
                    // recv returns 0 only when the server has closed the connection. A receive
                    // timeout returns -1 and is not counted.
                    closed += ::recv(fd, &byte, 1, 0) == 0 ? 1 : 0;
                }
                const auto text = std::to_string(closed);
                (void)!::write(fromChild[1], text.data(), text.size());
            }
            ::_exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        toChild_ = toChild[1];
        fromChild_ = fromChild[0];
        char ready = 0;
        // ready_ is true only if the child got through the user switch and its connections. A
        // child that exits with 3 closes the pipe, so this read returns 0.
        ready_ = ::read(fromChild_, &ready, 1) == 1;
    }
    ~HalfFrames()
    {
        ::close(toChild_);
        ::close(fromChild_);
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    HalfFrames(const HalfFrames&) = delete;
    HalfFrames& operator=(const HalfFrames&) = delete;

    bool ready() const { return ready_; }

    // How many of the connections the server closes (refused or timed out).
    int closedByServer()
    {
        char buffer[16] = {};
        if (::write(toChild_, "c", 1) != 1)
            return -1;
        const ssize_t n = ::read(fromChild_, buffer, sizeof buffer - 1);
        // Returns -1 when the handshake breaks, for example because the child has already exited.
        return n > 0 ? std::atoi(buffer) : -1;
    }

private:
    pid_t pid_ = -1;
    int toChild_ = -1;
    int fromChild_ = -1;
    bool ready_ = false;
};

SMCKeyData writeRpm(const char* key, double rpm)
{
    auto block = test::request(SMC_CMD_WRITE_BYTES, key, 2);
    // The rpm is encoded as fpe2 into the two value bytes of a write request.
    encodeFpe2(rpm, block.bytes);
    return block;
}

class EmulatorSocket : public ::testing::Test
{
protected:
    // A fixed seed keeps runs repeatable. A failed ASSERT inside this helper ends only start() and
    // not the test, so tests go on to use a server that may not be up.
    void start(std::vector<std::string> extra = {})
    {
        std::vector<std::string> args{"--model", "MacBookPro8,1", "--socket", name_, "--seed", "1"};
        args.insert(args.end(), extra.begin(), extra.end());
        process_ = std::make_unique<EmulatorProcess>(args);
        ASSERT_TRUE(process_->waitReady(name_));
    }

    std::string name_ = uniqueName();
    std::unique_ptr<EmulatorProcess> process_;
};

TEST_F(EmulatorSocket, ServesKeyInfoReadsListingAndInfo)
{
    start();
    Client client(name_);
    SMCKeyData out{};
    ASSERT_EQ(client.call(test::request(SMC_CMD_READ_KEYINFO, "F0Mx"), &out), kIOReturnSuccess);
    EXPECT_EQ(out.dataSize, 2u);
    EXPECT_EQ(out.dataType, packCode("fpe2"));
    EXPECT_EQ(client.rpm("F0Mx"), 6200);
    EXPECT_EQ(client.call(test::request(SMC_CMD_READ_BYTES, "ZZZZ", 2)), kIOReturnNotFound);
    // MacBookPro8,1 has 380 keys, as the model listing shows. Index 379 is therefore the last
    // valid one, and 380 is out of range.
    ASSERT_EQ(client.call(test::request(SMC_CMD_READ_INDEX, "", 0, 379), &out), kIOReturnSuccess);
    EXPECT_EQ(client.call(test::request(SMC_CMD_READ_INDEX, "", 0, 380)), kIOReturnBadArgument);

    std::uint32_t op = 0;
    std::string info;
    ASSERT_TRUE(client.exchange(proto::Op::Info, nullptr, 0, op, info));
    EXPECT_NE(info.find("model=MacBookPro8,1\n"), std::string::npos);
    EXPECT_EQ(process_->stop(), 0);
}

TEST_F(EmulatorSocket, WriteAndControlFromAnotherUserAreRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    start();
    // The child reports its outcome as "code" plus two flags. " 11" means control was refused and
    // state was served.
    const auto result = asNobody([&] {
        Client client(name_);
        const auto code = client.call(writeRpm("F0Mn", 5000));
        const bool controlRefused = client.control("load=1").empty();
        const bool stateServed = !client.control("state").empty();
        return std::to_string(code) + " " + std::to_string(controlRefused) +
               std::to_string(stateServed);
    });
    ASSERT_TRUE(result) << "could not switch to uid " << kNobody;
    EXPECT_EQ(*result, std::to_string(kIOReturnNotPrivileged) + " 11");
    Client root(name_);
    // The refused write left F0Mn at 2000, and root may still write.
    EXPECT_EQ(root.rpm("F0Mn"), 2000);
    EXPECT_EQ(root.call(writeRpm("F0Mn", 2500)), kIOReturnSuccess);
}

TEST_F(EmulatorSocket, WriteFromTheWriterUidIsAcceptedAndRaisesTheFan)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    start({"--writer-uid", std::to_string(kNobody)});
    const auto result = asNobody([&] {
        Client client(name_);
        return std::to_string(client.call(writeRpm("F0Mn", 5000))) + " " +
               client.control("load=0.5");
    });
    ASSERT_TRUE(result);
    // 0 is the success code for the write, and the control reply echoes the load. The 50 ms pause
    // gives the actual speed time to follow the raised minimum.
    EXPECT_EQ(*result, "0 load=0.50\n");
    Client root(name_);
    EXPECT_EQ(root.rpm("F0Mn"), 5000);
    std::this_thread::sleep_for(50ms);
    EXPECT_GE(root.rpm("F0Ac"), 5000);
}

// A second server on a name already in use exits with 2. After SIGTERM the name is free again for
// a third server, which also exits with 0 on SIGINT.
TEST_F(EmulatorSocket, BusyNameExitsWith2AndSigtermReleasesTheName)
{
    start();
    EmulatorProcess second({"--model", "MacBookPro8,1", "--socket", name_});
    EXPECT_EQ(second.wait(), 2);
    EXPECT_EQ(process_->stop(), 0);
    EmulatorProcess third({"--model", "MacBookPro8,1", "--socket", name_});
    EXPECT_TRUE(third.waitReady(name_));
    EXPECT_EQ(third.stop(SIGINT), 0);
}

TEST(EmulatorCommandLine, BadArgumentsExitWith2)
{
    const std::string name = uniqueName();
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--model"},
        {"--model", "NoSuchMac1,1"},
        {"--model", "MacBookPro8,1", "--load", "1.5"},
        {"--model", "MacBookPro8,1", "--bogus"},
        {"--model", "MacBookPro8,1", "--set", "F0Mn=1f4"},
        {"--model", "MacBookPro8,1", "--set", "F0Mn=1f"},
        {"--model", "MacBookPro8,1", "--set", "ZZZZ=00"},
        {"--model", "MacBookPro8,1", "--scenario", "/nonexistent/scenario.txt"},
        {"--model", "MacBookPro8,1", "--load", "0.5", "--scenario",
         EMULATOR_SCENARIO_DIR "/burst.txt"},
        {"--model", "MacBookPro8,1", "--writer-uid", "alice"},
        {"--model", "MacBookPro8,1", "--time-scale", "0"},
        {"--model", "MacBookPro8,1", "--time-scale", "20000"},
        {"--list-models", "--model", "MacBookPro8,1"},
        {"--ctl", "state", "--model", "MacBookPro8,1"},
    };
    // Each case gets a socket name added. For the empty case that leaves just two arguments, which
    // are then cleared, so running with no arguments at all is tested.
    for (auto args : cases) {
        std::string joined;
        for (const auto& a : args)
            joined += a + " ";
        args.insert(args.end(), {"--socket", name});
        if (args.size() == 2)
            args.clear();
        EmulatorProcess process(args);
        EXPECT_EQ(process.wait(), 2) << joined;
    }
}

std::string runProgram(const std::string& arguments, int& status)
{
    // stderr is merged into the captured output. The status is the exit code taken from pclose, or
    // -1 when popen failed.
    const std::string line = std::string(SMC_EMULATOR_PATH) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(line.c_str(), "r");
    std::string out;
    char buffer[512];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    status = pipe ? WEXITSTATUS(::pclose(pipe)) : -1;
    return out;
}

TEST(EmulatorCommandLine, ListsModelsWithTheirFans)
{
    int status = -1;
    const auto list = runProgram("--list-models", status);
    EXPECT_EQ(status, 0);
    // Model -> the rest of its line, blanks collapsed.
    std::map<std::string, std::string> rows;
    std::istringstream lines(list);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string model, word, rest;
        words >> model;
        while (words >> word)
            rest += (rest.empty() ? "" : " ") + word;
        rows[model] = rest;
    }
    EXPECT_EQ(rows["iMac7,1"], "3 fans 22 keys synthesised");
    EXPECT_EQ(rows["MacBookPro8,1"], "1 fan 380 keys real key dump");
    EXPECT_EQ(rows["MacBook8,1"].substr(0, 6), "0 fans");
    EXPECT_FALSE(rows.count("MacBookAir8,1"));
    // A name-sorted listing would put "10,1" before "9,2", so this checks that the listing does
    // not sort by name.
    EXPECT_LT(list.find("MacBookPro9,2"), list.find("MacBookPro10,1"));
}

TEST_F(EmulatorSocket, SlowAndGreedyClientsDoNotStallTheOthers)
{
    start();
    // One client stops in the middle of a frame, one floods requests and
    // never reads, one sends a frame too large to accept.
    Client stuck(name_);
    const proto::FrameHeader half{static_cast<std::uint32_t>(proto::Op::Call),
                                  sizeof(proto::CallRequest)};
    ASSERT_TRUE(sendAll(stuck.fd(), &half, sizeof half));

    Client greedy(name_);
    ::fcntl(greedy.fd(), F_SETFL, O_NONBLOCK);
    const proto::FrameHeader header{static_cast<std::uint32_t>(proto::Op::Call),
                                    sizeof(proto::CallRequest)};
    const proto::CallRequest request{KERNEL_INDEX_SMC,
                                     test::request(SMC_CMD_READ_BYTES, "F0Ac", 2)};
    std::vector<std::uint8_t> frame(sizeof header + sizeof request);
    std::memcpy(frame.data(), &header, sizeof header);
    std::memcpy(frame.data() + sizeof header, &request, sizeof request);
    // Flood until the server stops taking more: its queue of unread replies is full.
    std::size_t flooded = 0;
    const auto floodStart = std::chrono::steady_clock::now();
    auto lastAccepted = floodStart;
    // Flooding ends when no frame has been accepted for 200 ms, or after 10 s in total.
    while (std::chrono::steady_clock::now() - lastAccepted < 200ms &&
           std::chrono::steady_clock::now() - floodStart < 10s) {
        if (::send(greedy.fd(), frame.data(), frame.size(), MSG_NOSIGNAL) ==
            static_cast<ssize_t>(frame.size())) {
            ++flooded;
            lastAccepted = std::chrono::steady_clock::now();
        } else {
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_GT(flooded, 2000u);

    Client oversized(name_);
    const proto::FrameHeader huge{static_cast<std::uint32_t>(proto::Op::Info), 1u << 30};
    ASSERT_TRUE(sendAll(oversized.fd(), &huge, sizeof huge));
    char byte = 0;
    // recv returns 0 only when the server closes the connection. The 3 s receive timeout of
    // connectTo keeps a server that does not close it from hanging the test.
    EXPECT_EQ(::recv(oversized.fd(), &byte, 1, 0), 0) << "the server should close this one";

    const auto started = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<Client>> others;
    for (int i = 0; i < 30; ++i)
        others.push_back(std::make_unique<Client>(name_));
    for (int round = 0; round < 10; ++round)
        for (auto& client : others)
            ASSERT_EQ(client->rpm("F0Mx"), 6200);
    // 30 clients times 10 rounds makes 300 reads, all within 2 s while the stuck and greedy
    // clients are still connected.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 2s);
    EXPECT_EQ(process_->stop(), 0);
}

TEST_F(EmulatorSocket, ControlCommandOfTheSameProgram)
{
    start();
    auto run = [&](const std::string& command, int& status) {
        return runProgram("--socket " + name_ + " --ctl " + command, status);
    };
    int status = -1;
    // The control program prints the reply and exits with 0. It exits with 1 when the value is
    // refused or when no server is listening.
    EXPECT_EQ(run("load=0.9", status), "load=0.90\n");
    EXPECT_EQ(status, 0);
    const auto state = parseState(run("state", status));
    EXPECT_EQ(status, 0);
    EXPECT_EQ(state.at("model"), "MacBookPro8,1");
    EXPECT_EQ(state.at("load"), "0.90");
    EXPECT_EQ(state.at("fan0.min"), "2000");
    EXPECT_TRUE(state.count("TC0D") && state.count("fan0.target") && state.count("fan0.actual"));
    EXPECT_NE(run("load=7", status).find("from 0 to 1"), std::string::npos);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(process_->stop(), 0);
    run("state", status);
    EXPECT_EQ(status, 1); // nobody listening any more
}

// A test pins the CPU sensor at the SMC's "no sensor" with the control program;
// every client reads just that until it is unpinned.
TEST_F(EmulatorSocket, PinFromTheControlProgramIsWhatClientsRead)
{
    start();
    auto run = [&](const std::string& command, int& status) {
        return runProgram("--socket " + name_ + " --ctl " + command, status);
    };
    Client client(name_);
    auto tc0d = [&] {
        SMCKeyData out{};
        EXPECT_EQ(client.call(test::request(SMC_CMD_READ_BYTES, "TC0D", 2), &out),
                  kIOReturnSuccess);
        return std::pair(out.bytes[0], out.bytes[1]);
    };
    int status = -1;
    EXPECT_EQ(run("pin=TC0D:-128", status), "pin.TC0D=-128.00\n");
    EXPECT_EQ(status, 0);
    // 0x80 0x00 is -128 in sp78.
    EXPECT_EQ(tc0d(), (std::pair<std::uint8_t, std::uint8_t>(0x80, 0x00)));
    EXPECT_EQ(parseState(run("state", status)).at("pin.TC0D"), "-128.00");
    EXPECT_NE(run("pin=F0Ac:50", status).find("no temperature sensor"), std::string::npos);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(run("unpin=TC0D", status), "unpinned TC0D\n");
    EXPECT_EQ(status, 0);
    // In sp78 the first byte is the integer degrees, so a value above 0x20 means more than 32 °C.
    EXPECT_GT(tc0d().first, 0x20); // a reading above 32 degrees again
    EXPECT_EQ(process_->stop(), 0);
}

// What one local user could do to every other: hold more connections than the
// server would take, each stopped in the middle of a frame.
TEST_F(EmulatorSocket, ManyHalfFramesOfOneUserDoNotLockOutRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run a client as another user";
    start();
    // Nobody opens 600 connections, each left in the middle of a frame. Root must still be served
    // a key read and the state.
    HalfFrames attack(name_, kNobody, 600);
    ASSERT_TRUE(attack.ready());
    Client root(name_);
    EXPECT_EQ(root.rpm("F0Mx"), 6200);
    EXPECT_EQ(parseState(root.control("state"))["model"], "MacBookPro8,1");
    EXPECT_EQ(process_->stop(), 0);
}

// A server inside the test process, with limits small enough to reach, whose
// clients run as other users in child processes.
class EmulatorServerLimits : public ::testing::Test
{
protected:
    static constexpr uid_t kWriter = 65533;
    static constexpr uid_t kOther = 65532;
    static constexpr uid_t kThird = 65531;

    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "needs root to run clients as other users";
    }
    void TearDown() override
    {
        // Writing 1 to the eventfd makes run return, and the join happens before the descriptor is
        // closed. A skipped test never started the thread, so stop_ is still -1.
        if (thread_.joinable()) {
            const std::uint64_t one = 1;
            (void)!::write(stop_, &one, sizeof one);
            thread_.join();
        }
        if (stop_ >= 0)
            ::close(stop_);
    }

    void serve(ServerLimits limits)
    {
        EmulatorSettings settings;
        settings.ownUid = 4242;
        settings.writerUid = kWriter;
        // The writer uid is one of the three test uids, and ownUid 4242 is none of them.
        emulator_ = std::make_unique<Emulator>(machine_, KeyStore(machine_.keys), settings);
        server_ = std::make_unique<Server>(*emulator_, limits);
        // listen returns an empty string on success.
        ASSERT_EQ(server_->listen(name_), "");
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        thread_ = std::thread([this] { server_->run(stop_); });
    }

    // One read by `uid` on a connection of its own.
    std::string readAs(uid_t uid)
    {
        return asUser(uid,
                      [&] {
                          // Each call runs in a new child process on a connection of its own,
                          // which closes when the child ends. Failing to switch user gives "could
                          // not switch user".
                          return std::string(Client(name_).rpm("F0Mx") == 6200 ? "served"
                                                                               : "refused");
                      })
            .value_or("could not switch user");
    }

    std::string name_ = uniqueName();
    MachineDescription machine_ = test::embeddedMachine("MacBookPro8,1");
    std::unique_ptr<Emulator> emulator_;
    std::unique_ptr<Server> server_;
    int stop_ = -1;
    std::thread thread_;
};

TEST_F(EmulatorServerLimits, EachUserHasAShareAndThoseWhoMayChangeTheMachineAlwaysGetIn)
{
    ServerLimits limits;
    // Four connections are allowed in all, and at most three per user.
    limits.maxConnections = 4;
    limits.perUser = 3;
    serve(limits);
    // Root's round trips order the test with the server: whatever came before
    // one (connections made, a client gone) has been dealt with after it.
    Client root(name_);
    HalfFrames nobody(name_, kNobody, 10);
    ASSERT_TRUE(nobody.ready());
    ASSERT_EQ(root.rpm("F0Mx"), 6200);
    EXPECT_EQ(readAs(kOther), "served"); // nobody holds its three, not all four
    ASSERT_EQ(root.rpm("F0Mx"), 6200);
    HalfFrames third(name_, kThird, 10); // the fourth
    ASSERT_TRUE(third.ready());
    ASSERT_EQ(root.rpm("F0Mx"), 6200);
    EXPECT_EQ(readAs(kOther), "refused");
    EXPECT_EQ(readAs(kWriter), "served");
    // A fresh connection from root is still served after kOther has been refused.
    EXPECT_EQ(Client(name_).rpm("F0Mx"), 6200);
}

TEST_F(EmulatorServerLimits, AFrameLeftUnfinishedIsClosedAndAnIdleConnectionIsNot)
{
    ServerLimits limits;
    // A frame left unfinished for 200 ms gets its connection closed. Root's connection sits idle
    // between its two reads and stays open, since the second read works on it.
    limits.frameDeadline = 200ms;
    serve(limits);
    Client root(name_);
    ASSERT_EQ(root.rpm("F0Mx"), 6200);
    HalfFrames nobody(name_, kNobody, 3);
    ASSERT_TRUE(nobody.ready());
    EXPECT_EQ(nobody.closedByServer(), 3); // each within the receive timeout of connectTo
    EXPECT_EQ(root.rpm("F0Mx"), 6200);
}

// Twenty emulated minutes of emulator/scenarios/sustained.txt in four seconds.
TEST_F(EmulatorSocket, TwentyMinuteScenarioAtTimeScale300)
{
    // 1200 emulated seconds at scale 300 should take about 4 s of wall time. The loop polls state
    // every 50 ms and gives up after 15 s.
    start({"--time-scale", "300", "--scenario", EMULATOR_SCENARIO_DIR "/sustained.txt"});
    Client client(name_);
    const auto started = std::chrono::steady_clock::now();
    const double firstElapsed = std::stod(parseState(client.control("state")).at("elapsed"));
    double peakTemperature = 0;
    double peakFan = 0;
    std::map<std::string, std::string> state;
    while (true) {
        state = parseState(client.control("state"));
        ASSERT_TRUE(state.count("elapsed"));
        peakTemperature = std::max(peakTemperature, std::stod(state.at("TC0D")));
        peakFan = std::max(peakFan, std::stod(state.at("fan0.actual")));
        if (std::stod(state.at("elapsed")) >= 1200)
            break;
        ASSERT_LT(std::chrono::steady_clock::now() - started, 15s);
        std::this_thread::sleep_for(50ms);
    }
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - started;
    const double emulated = std::stod(state.at("elapsed")) - firstElapsed;
    // The rate is measured from the first elapsed value seen, so the start-up time of the server
    // does not count.
    EXPECT_NEAR(emulated / wall.count(), 300, 30);
    EXPECT_GT(peakTemperature, 75);
    EXPECT_LT(peakTemperature, 100);
    EXPECT_GT(peakFan, 2500);
    // By the end TC0D must be back under 50 and the fan back near its 2000 rpm minimum.
    EXPECT_LT(std::stod(state.at("TC0D")), 50);
    EXPECT_LT(std::stod(state.at("fan0.actual")), 2010);
    EXPECT_EQ(process_->stop(), 0);
}

} // namespace
} // namespace ventaro::emulator
