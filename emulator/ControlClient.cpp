// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlClient.h"

#include <cerrno>
#include <cstring>
#include <ostream>
#include <vector>

#include <unistd.h>

#include "AbstractSocket.h"
#include "EmulatorProtocol.h"

namespace ventaro::emulator {

namespace proto = emulator_protocol;

namespace {

using smc::receiveAll;
using smc::sendAll;

// The timeout applies to each receive separately, so the reply header and its text may each take
// up to five seconds.
constexpr int kReplyTimeoutMs = 5000;

// Closes the socket on every return path below; a negative descriptor from a failed connect is
// left alone.
struct Descriptor
{
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

int runControl(const std::string& socketName, const std::string& command, std::ostream& out,
               std::ostream& err)
{
    if (socketName.empty() || socketName.size() > smc::kMaxSocketName) {
        err << "smc-emulator: bad socket name \"" << socketName << "\"\n";
        return 1;
    }
    if (command.empty() || command.size() > proto::kMaxPayload) {
        err << "smc-emulator: the control command must be 1 to " << proto::kMaxPayload
            << " characters\n";
        return 1;
    }
    // On failure the message reports errno as the connect attempt left it.
    Descriptor socket{smc::connectAbstractSocket(socketName)};
    if (socket.fd < 0) {
        err << "smc-emulator: no emulator on socket \"" << socketName
            << "\": " << std::strerror(errno) << "\n";
        return 1;
    }
    // A request is one frame header, with the Control op and the command's byte count, followed by
    // the command text itself with no terminator.
    const proto::FrameHeader request{static_cast<std::uint32_t>(proto::Op::Control),
                                     static_cast<std::uint32_t>(command.size())};
    proto::FrameHeader reply{};
    // The chain stops at the first failure, so a failed send never waits for a reply; an announced
    // length above kMaxPayload counts as no answer and is rejected before anything is allocated
    // for it.
    if (!sendAll(socket.fd, &request, sizeof request) ||
        !sendAll(socket.fd, command.data(), command.size()) ||
        !receiveAll(socket.fd, &reply, sizeof reply, kReplyTimeoutMs) ||
        reply.length > proto::kMaxPayload) {
        err << "smc-emulator: the emulator on \"" << socketName << "\" did not answer\n";
        return 1;
    }
    std::vector<char> text(reply.length);
    if (!receiveAll(socket.fd, text.data(), text.size(), kReplyTimeoutMs)) {
        err << "smc-emulator: the emulator on \"" << socketName << "\" did not answer\n";
        return 1;
    }
    const std::string answer(text.begin(), text.end());
    // A reply with any op other than Control carries a refusal message, which goes to err with a
    // newline added only when the text does not already end in one.
    if (reply.op != static_cast<std::uint32_t>(proto::Op::Control)) {
        err << "smc-emulator: " << answer << (answer.empty() || answer.back() != '\n' ? "\n" : "");
        return 1;
    }
    out << answer;
    return 0;
}

} // namespace ventaro::emulator
