// SPDX-License-Identifier: GPL-3.0-or-later
// smc-emulator: a virtual Mac's SMC on an abstract Unix socket.
#include <csignal>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include <sys/signalfd.h>
#include <unistd.h>

#include "CommandLine.h"
#include "ControlClient.h"
#include "Server.h"

using namespace ventaro::emulator;

namespace {

// Every line is prefixed with the program name and flushed.
void logLine(const std::string& line)
{
    std::cerr << "smc-emulator: " << line << std::endl;
}

// Prints the message and then the usage text, and returns kUsageExit for main to exit with.
int usageError(const std::string& message)
{
    std::cerr << "smc-emulator: " << message << "\n" << usage();
    return kUsageExit;
}

} // namespace

// Help, model listing and control mode each return before an emulator is built. Otherwise main
// builds the emulator, turns stop signals into a descriptor, listens and serves until stopped.
int main(int argc, char** argv)
{
    // argv[0] is skipped. The views point into argv, which lives for the whole run.
    const std::vector<std::string_view> args(argv + 1, argv + argc);
    std::string error;
    const auto options = parseCommandLine(args, error);
    if (!options)
        return usageError(error);
    if (options->help) {
        std::cout << usage();
        return 0;
    }
    if (options->listModels) {
        listModels(std::cout);
        return 0;
    }
    if (options->control)
        return runControl(options->socket, *options->control, std::cout, std::cerr);

    auto emulator = buildEmulator(*options, ::getuid(), error);
    if (!emulator) {
        logLine(error);
        return kUsageExit;
    }
    emulator->setLog(logLine);

    // Signals arrive as readable data in the loop, so shutdown is orderly.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    // Blocked before signalfd, so SIGTERM and SIGINT are queued for the descriptor instead of
    // ending the process. run returns when the descriptor becomes readable.
    sigprocmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        logLine("signalfd failed");
        return 1;
    }

    Server server(*emulator);
    server.setLog(logLine);
    // A listen failure, such as a name already in use, exits like a usage error.
    if (const auto failure = server.listen(options->socket); !failure.empty()) {
        logLine(failure);
        return kUsageExit;
    }
    logLine("serving " + emulator->model() + " (" + std::to_string(emulator->keys().size()) +
            " keys, " + std::to_string(emulator->dynamics().fanCount()) +
            (emulator->dynamics().fanCount() == 1 ? " fan" : " fans") + ") on @" + options->socket);
    const auto failure = server.run(stopFd);
    ::close(stopFd);
    if (!failure.empty()) {
        logLine(failure);
        return 1;
    }
    logLine("stopped");
    return 0;
}
