#include "EmulatorClient.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "AbstractSocket.h"
#include "EmulatorProtocol.h"

namespace ventaro::smc {

namespace {

namespace proto = ventaro::emulator_protocol;

// The largest request this client sends: a call.
constexpr std::size_t kMaxRequest = sizeof(proto::FrameHeader) + sizeof(proto::CallRequest);

} // namespace

bool peerTrusted(int fd, uid_t& owner)
{
    ucred peer{};
    socklen_t length = sizeof(peer);
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0) {
        return false;
    }
    owner = peer.uid;
    // Anyone can bind an abstract name: only an emulator of root's, of our own
    // user, or (run through sudo) of the user who called sudo speaks for the SMC.
    if (peer.uid == 0 || peer.uid == ::getuid()) {
        return true;
    }
    const char* sudoUid = ::geteuid() == 0 ? std::getenv("SUDO_UID") : nullptr;
    return sudoUid != nullptr && std::to_string(peer.uid) == sudoUid;
}

EmulatorClient::EmulatorClient(std::string socketName) : socketName_(std::move(socketName)) {}

EmulatorClient::~EmulatorClient()
{
    disconnect();
}

kern_return_t EmulatorClient::connect()
{
    std::lock_guard lock(mutex_);
    return connectLocked();
}

kern_return_t EmulatorClient::connectLocked()
{
    if (fd_ >= 0) {
        return kIOReturnSuccess;
    }
    const int fd = connectAbstractSocket(socketName_, timeoutMs_);
    if (fd < 0) {
        return kIOReturnNotResponding;
    }
    uid_t owner = 0;
    if (!peerTrusted(fd, owner)) {
        std::fprintf(stderr,
                     "smc: the emulator on the socket \"%s\" runs as uid %u, not as root or as "
                     "you: not used\n",
                     socketName_.c_str(), static_cast<unsigned>(owner));
        ::close(fd);
        return kIOReturnNotPrivileged;
    }
    fd_ = fd;
    return kIOReturnSuccess;
}

void EmulatorClient::setTimeout(int milliseconds)
{
    std::lock_guard lock(mutex_);
    timeoutMs_ = milliseconds;
    if (fd_ >= 0 && !setSocketTimeout(fd_, timeoutMs_)) {
        disconnect(); // the next call connects with the new timeout
    }
}

void EmulatorClient::disconnect()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    // The next connection may reach another emulator, of another machine.
    keyInfo_.clear();
}

std::optional<EmulatorClient::KeyInfo> EmulatorClient::cachedKeyInfo(const SMCKeyData& request)
{
    std::lock_guard lock(mutex_);
    const auto found = keyInfo_.find(request.key);
    if (request.command != SMC_CMD_READ_KEYINFO || found == keyInfo_.end()) {
        return std::nullopt;
    }
    return found->second;
}

kern_return_t EmulatorClient::exchange(std::uint32_t op, const void* payload, std::uint32_t length,
                                       std::uint32_t& replyOp, std::string& replyPayload)
{
    std::lock_guard lock(mutex_);
    // An emulator restarted since the last call, or one that did not answer
    // it, is reached on a new connection.
    if (const kern_return_t connected = connectLocked(); connected != kIOReturnSuccess) {
        return connected;
    }
    std::array<char, kMaxRequest> frame{};
    const proto::FrameHeader header{op, length};
    if (length > frame.size() - sizeof(header)) {
        return kIOReturnBadArgument;
    }
    std::memcpy(frame.data(), &header, sizeof(header));
    if (length > 0) {
        std::memcpy(frame.data() + sizeof(header), payload, length);
    }
    if (!sendAll(fd_, frame.data(), sizeof(header) + length) ||
        !receiveReply(replyOp, replyPayload)) {
        // Gone, stalled or out of step: whatever comes later on this stream
        // belongs to this request, never to the next one.
        disconnect();
        return kIOReturnNotResponding;
    }
    return kIOReturnSuccess;
}

bool EmulatorClient::receiveReply(std::uint32_t& replyOp, std::string& replyPayload)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    std::array<char, sizeof(proto::FrameHeader) + proto::kMaxPayload> buffer;
    proto::FrameHeader header{};
    std::size_t got = 0;
    std::size_t wanted = sizeof(header);
    bool first = true;
    while (got < wanted) {
        if (!std::exchange(first, false)) {
            // Seldom: a reply split across reads, or a signal. The socket's own
            // timeout would start afresh, so wait for what is left of ours.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
            pollfd pending{fd_, POLLIN, 0};
            const int ready = left > 0 ? ::poll(&pending, 1, static_cast<int>(left)) : 0;
            if (ready < 0 && errno == EINTR) {
                continue;
            }
            if (ready <= 0) {
                return false;
            }
        }
        // The first wait is the socket's receive timeout: no poll before it.
        const ssize_t received = ::recv(fd_, buffer.data() + got, buffer.size() - got, 0);
        if (received < 0 && errno == EINTR) {
            continue;
        }
        if (received <= 0) {
            return false; // timed out (EAGAIN), failed, or the emulator went away
        }
        got += static_cast<std::size_t>(received);
        if (wanted == sizeof(header) && got >= sizeof(header)) {
            std::memcpy(&header, buffer.data(), sizeof(header));
            if (header.length > proto::kMaxPayload) {
                return false;
            }
            wanted += header.length;
        }
    }
    if (got != wanted) {
        return false; // more than the one reply asked for: out of step
    }
    replyOp = header.op;
    replyPayload.assign(buffer.data() + sizeof(header), header.length);
    return true;
}

kern_return_t EmulatorClient::call(const SMCKeyData& request, SMCKeyData& reply)
{
    if (const auto known = cachedKeyInfo(request)) {
        reply = known->reply;
        return known->result;
    }
    proto::CallRequest frame{};
    frame.selector = KERNEL_INDEX_SMC;
    frame.block = request;
    std::uint32_t replyOp = 0;
    std::string payload;
    if (const kern_return_t sent = exchange(static_cast<std::uint32_t>(proto::Op::Call), &frame,
                                            sizeof(frame), replyOp, payload);
        sent != kIOReturnSuccess) {
        return sent;
    }
    if (replyOp != static_cast<std::uint32_t>(proto::Op::Call) ||
        payload.size() != sizeof(proto::CallReply)) {
        return kIOReturnIPCError;
    }
    proto::CallReply answer{};
    std::memcpy(&answer, payload.data(), sizeof(answer));
    reply = answer.block;
    if (request.command == SMC_CMD_READ_KEYINFO &&
        (answer.result == kIOReturnSuccess || answer.result == kIOReturnNotFound)) {
        std::lock_guard lock(mutex_);
        keyInfo_[request.key] = {answer.result, reply};
    }
    return answer.result;
}

std::string EmulatorClient::model()
{
    std::uint32_t replyOp = 0;
    std::string payload;
    if (exchange(static_cast<std::uint32_t>(proto::Op::Info), nullptr, 0, replyOp, payload) !=
            kIOReturnSuccess ||
        replyOp != static_cast<std::uint32_t>(proto::Op::Info)) {
        return {};
    }
    std::size_t start = 0;
    while (start < payload.size()) {
        std::size_t end = payload.find('\n', start);
        if (end == std::string::npos) {
            end = payload.size();
        }
        const std::string line = payload.substr(start, end - start);
        if (line.rfind("model=", 0) == 0) {
            return line.substr(6);
        }
        start = end + 1;
    }
    return {};
}

} // namespace ventaro::smc
