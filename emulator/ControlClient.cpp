#include "ControlClient.h"

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ostream>
#include <vector>

#include <sys/socket.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

#include "EmulatorProtocol.h"

namespace ventaro::emulator {

namespace proto = emulator_protocol;

namespace {

bool sendAll(int fd, const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t sent = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool receiveAll(int fd, void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::recv(fd, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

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

int runControl(const std::string& socketName, const std::string& command, std::ostream& out, std::ostream& err)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socketName.empty() || socketName.size() > sizeof(address.sun_path) - 1) {
        err << "smc-emulator: bad socket name \"" << socketName << "\"\n";
        return 1;
    }
    if (command.empty() || command.size() > proto::kMaxPayload) {
        err << "smc-emulator: the control command must be 1 to " << proto::kMaxPayload << " characters\n";
        return 1;
    }
    std::memcpy(address.sun_path + 1, socketName.data(), socketName.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + socketName.size());
    Descriptor socket{::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)};
    timeval timeout{5, 0};
    if (socket.fd < 0 || ::setsockopt(socket.fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout) != 0
        || ::connect(socket.fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        err << "smc-emulator: no emulator on socket \"" << socketName << "\": " << std::strerror(errno) << "\n";
        return 1;
    }
    const proto::FrameHeader request{static_cast<std::uint32_t>(proto::Op::Control),
                                     static_cast<std::uint32_t>(command.size())};
    proto::FrameHeader reply{};
    if (!sendAll(socket.fd, &request, sizeof request) || !sendAll(socket.fd, command.data(), command.size())
        || !receiveAll(socket.fd, &reply, sizeof reply) || reply.length > proto::kMaxPayload) {
        err << "smc-emulator: the emulator on \"" << socketName << "\" did not answer\n";
        return 1;
    }
    std::vector<char> text(reply.length);
    if (!receiveAll(socket.fd, text.data(), text.size())) {
        err << "smc-emulator: the emulator on \"" << socketName << "\" did not answer\n";
        return 1;
    }
    const std::string answer(text.begin(), text.end());
    if (reply.op != static_cast<std::uint32_t>(proto::Op::Control)) {
        err << "smc-emulator: " << answer << (answer.empty() || answer.back() != '\n' ? "\n" : "");
        return 1;
    }
    out << answer;
    return 0;
}

} // namespace ventaro::emulator
