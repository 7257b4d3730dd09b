// SPDX-License-Identifier: GPL-3.0-or-later
// How many service calls the emulator answers, with its dynamics running at a
// time scale of 60: in-process through the frame parser, and over the socket
// (one client waiting for each reply, and one pipelining batches).
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "AbstractSocket.h"
#include "Emulator.h"
#include "EmulatorProtocol.h"
#include "FrameSession.h"
#include "Server.h"

using namespace ventaro::emulator;
namespace proto = ventaro::emulator_protocol;

namespace {

// Builds an emulator for an embedded model with fixed settings (time scale 60, load 0.7, seed 1),
// so every run sees the same dynamics. It dereferences the lookup and parse results unchecked, so
// the model must be embedded and its description must parse.
std::unique_ptr<Emulator> makeEmulator(const char* model, Emulator::Clock clock = {})
{
    const auto machine = *parseMachine(findEmbeddedMachine(model)->text);
    EmulatorSettings settings;
    settings.timeScale = 60;
    settings.load = 0.7;
    settings.seed = 1;
    return std::make_unique<Emulator>(machine, KeyStore(machine.keys), settings, std::move(clock));
}

// Builds one Call frame that asks the SMC kernel index to read two bytes of `key`. The frame is
// the header, whose size field is the request's size, followed by the request's bytes copied as
// they lie in memory.
std::vector<std::uint8_t> readFrame(const char* key)
{
    proto::CallRequest request{KERNEL_INDEX_SMC, {}};
    request.block.key = packCode(key);
    request.block.command = SMC_CMD_READ_BYTES;
    request.block.dataSize = 2;
    const proto::FrameHeader header{static_cast<std::uint32_t>(proto::Op::Call), sizeof request};
    std::vector<std::uint8_t> frame(sizeof header + sizeof request);
    std::memcpy(frame.data(), &header, sizeof header);
    std::memcpy(frame.data() + sizeof header, &request, sizeof request);
    return frame;
}

// Measures a call with no socket involved: the session parses the frame and queues a reply.
// Reporting the whole reply as sent leaves nothing queued for the next iteration.
void BM_CallsThroughFrameParser(benchmark::State& state)
{
    auto emulator = makeEmulator("MacBookPro13,3");
    FrameSession session(*emulator, Peer{1000, 1});
    const auto frame = readFrame("F0Ac");
    for (auto _ : state) {
        session.receive(frame);
        benchmark::DoNotOptimize(session.pending().data());
        session.sent(session.pending().size());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CallsThroughFrameParser);

// Each iteration takes the largest single step the dynamics allow, which is the unit that catching
// up is made of.
void BM_DynamicsStep(benchmark::State& state)
{
    auto emulator = makeEmulator("MacBookPro13,3");
    for (auto _ : state)
        emulator->dynamics().step(Dynamics::kMaxStep);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DynamicsStep);

// The emulator runs its dynamics only when asked: the first request after a
// long quiet spell pays for all of it (at most an emulated hour).
void BM_FirstRequestAfterAQuietHour(benchmark::State& state)
{
    double now = 0;
    // The clock reads `now` by reference, so the loop moves the emulator's time just by raising
    // it.
    auto emulator = makeEmulator("MacBookPro8,1", [&] { return now; });
    for (auto _ : state) {
        now += 60; // an emulated hour at the time scale of 60
        emulator->advance();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FirstRequestAfterAQuietHour)->Unit(benchmark::kMillisecond);

// A server on its own thread, as the executable runs it.
class ServedEmulator
{
public:
    // `emulator_` is declared before `server_`, so it exists when the server is built from it. The
    // socket name carries the process id so that concurrent runs do not collide. A non-empty
    // result from `listen` is an error and aborts the run, and the eventfd is the server loop's
    // stop signal.
    ServedEmulator() : emulator_(makeEmulator("MacBookPro13,3")), server_(*emulator_)
    {
        name_ = "ventaro-bench-" + std::to_string(::getpid());
        stop_ = ::eventfd(0, EFD_CLOEXEC);
        if (!server_.listen(name_).empty())
            std::abort();
        thread_ = std::thread([this] { server_.run(stop_); });
    }
    // Writing 1 to the eventfd wakes `run` so that it returns. The join comes before the close, so
    // the thread never waits on a closed descriptor.
    ~ServedEmulator()
    {
        const std::uint64_t one = 1;
        (void)!::write(stop_, &one, sizeof one);
        thread_.join();
        ::close(stop_);
    }
    // Each call opens a new client connection to the served socket and aborts if it cannot
    // connect.
    int connect() const
    {
        const int fd = ventaro::smc::connectAbstractSocket(name_);
        if (fd < 0)
            std::abort();
        return fd;
    }

private:
    std::unique_ptr<Emulator> emulator_;
    Server server_;
    std::string name_;
    int stop_ = -1;
    std::thread thread_;
};

// `send` and `recv` may move fewer bytes than asked, so this loops until all `size` bytes have
// moved. A result of 0 (peer closed) or below counts as failure. MSG_NOSIGNAL turns a write to a
// closed peer into an error instead of SIGPIPE.
bool transfer(int fd, std::uint8_t* data, std::size_t size, bool sending)
{
    while (size) {
        const ssize_t n =
            sending ? ::send(fd, data, size, MSG_NOSIGNAL) : ::recv(fd, data, size, 0);
        if (n <= 0)
            return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// With batch 1 the client waits for each reply. With 32 it writes 32 frames at once and then reads
// 32 replies.
void BM_CallsOverSocket(benchmark::State& state)
{
    const auto batch = static_cast<std::size_t>(state.range(0));
    ServedEmulator served;
    const int fd = served.connect();
    const auto one = readFrame("F0Ac");
    std::vector<std::uint8_t> requests;
    for (std::size_t i = 0; i < batch; ++i)
        requests.insert(requests.end(), one.begin(), one.end());
    // The reply buffer expects exactly one fixed-size reply (header plus CallReply) per request.
    // For batch 32 that is 32 times the pair.
    std::vector<std::uint8_t> replies(batch *
                                      (sizeof(proto::FrameHeader) + sizeof(proto::CallReply)));
    for (auto _ : state) {
        if (!transfer(fd, requests.data(), requests.size(), true) ||
            !transfer(fd, replies.data(), replies.size(), false)) {
            state.SkipWithError("connection lost");
            break;
        }
    }
    ::close(fd);
    // Each iteration answers `batch` calls, so items are iterations × batch.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(batch));
}
// Real time, because the replies are computed on the server thread, whose CPU time the client
// thread's clock would not count.
BENCHMARK(BM_CallsOverSocket)->Arg(1)->Arg(32)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
