// SPDX-License-Identifier: GPL-3.0-or-later
// Service round trips through each backend: a key read (key info + read) per
// iteration, reported as service calls per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "AbstractSocket.h"
#include "SMC.h"

// Passed to posix_spawn so that the emulator inherits this process's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Opens the SMC that `selection` names (as VENTARO_SMC would) and reads one
// key per iteration: key info and read, two service calls.
void readLoop(benchmark::State& state, const std::string& selection)
{
    // VENTARO_SMC is set only around SMCOpen and removed right after, so the selection affects
    // this open alone.
    setenv("VENTARO_SMC", selection.c_str(), 1);
    io_connect_t connection = 0;
    const bool opened = SMCOpen(&connection) == 0;
    unsetenv("VENTARO_SMC");
    if (!opened) {
        state.SkipWithError(("no SMC at " + selection).c_str());
        return;
    }
    SMCVal val;
    for (auto _ : state) {
        if (SMCReadKey2("F0Ac", &val, connection) != kIOReturnSuccess) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(val);
    }
    SMCClose(connection);
    // Each read is two service calls, so the rate counter counts 2 × iterations over the elapsed
    // time.
    state.counters["calls/s"] = benchmark::Counter(2.0 * static_cast<double>(state.iterations()),
                                                   benchmark::Counter::kIsRate);
}

void BM_EmulatorRoundTrip(benchmark::State& state)
{
    // The process id keeps the socket name distinct between concurrent runs.
    const std::string socket = "ventaro-bench-" + std::to_string(::getpid());
    const std::string model = "MacBookPro8,1";
    const char* argv[] = {VENTARO_EMULATOR_PATH, "--model", model.c_str(), "--socket",
                          socket.c_str(),        nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, VENTARO_EMULATOR_PATH, nullptr, nullptr, const_cast<char**>(argv),
                    environ) != 0) {
        state.SkipWithError("cannot start smc-emulator");
        return;
    }
    // Tries up to 200 times at 10 ms intervals, about two seconds in all. If the socket never
    // appears, the open in readLoop fails and the benchmark is skipped.
    for (int i = 0; i < 200; ++i) { // wait for its socket
        const int fd = ventaro::smc::connectAbstractSocket(socket);
        if (fd >= 0) {
            ::close(fd);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    readLoop(state, "emulator:" + socket);
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
}
BENCHMARK(BM_EmulatorRoundTrip)->UseRealTime();

void BM_AppleSmcFixtureRoundTrip(benchmark::State& state)
{
    // Builds a directory in the temporary directory with key_count set to 1 and fan1_input set to
    // 2000, and points the applesmc selection at it. The directory is removed afterwards.
    const fs::path dir =
        fs::temp_directory_path() / ("ventaro-bench-applesmc-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "key_count") << "1\n";
    std::ofstream(dir / "fan1_input") << "2000\n";
    readLoop(state, "applesmc:" + dir.string());
    fs::remove_all(dir);
}
BENCHMARK(BM_AppleSmcFixtureRoundTrip)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
