// SPDX-License-Identifier: GPL-3.0-or-later
#include "EmulatorClient.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "AbstractSocket.h"
#include "EmulatorProtocol.h"

namespace ventaro::smc {

namespace {

namespace proto = ventaro::emulator_protocol;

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

bool EmulatorClient::connectionCurrent() const
{
    if (fd_ < 0) {
        return false;
    }
    // A restarted emulator left this stream hung up; a reply nobody asked for
    // means the stream is out of step. Either way it is no longer the one
    // whose answers were kept.
    pollfd pending{fd_, POLLIN, 0};
    return ::poll(&pending, 1, 0) == 0;
}

const EmulatorClient::KeyInfo* EmulatorClient::cachedKeyInfo(const SMCKeyData& request)
{
    if (request.command != SMC_CMD_READ_KEYINFO) {
        return nullptr;
    }
    const auto found = keyInfo_.find(request.key);
    if (found == keyInfo_.end()) {
        return nullptr;
    }
    // A key found is read next, and that call finds a departed emulator; a
    // "no such key" is followed by no call at all, so it is given only while
    // the emulator that gave it is still there. Only then is the stream
    // polled: a pass over keys that exist costs no extra system call.
    if (found->second.result != kIOReturnSuccess && !connectionCurrent()) {
        disconnect();
        return nullptr;
    }
    return &found->second;
}

void EmulatorClient::appendFrame(std::string& frames, std::uint32_t op, const void* payload,
                                 std::uint32_t length)
{
    const proto::FrameHeader header{op, length};
    frames.append(reinterpret_cast<const char*>(&header), sizeof(header));
    frames.append(static_cast<const char*>(payload), length);
}

kern_return_t EmulatorClient::exchangeLocked(const std::string& frames, std::size_t count)
{
    // An emulator restarted since the last call, or one that did not answer
    // it, is reached on a new connection.
    if (const kern_return_t connected = connectLocked(); connected != kIOReturnSuccess) {
        return connected;
    }
    if (!sendAll(fd_, frames.data(), frames.size()) || !receiveReplies(count)) {
        // Gone, stalled or out of step: whatever comes later on this stream
        // belongs to these requests, never to the next ones.
        disconnect();
        return kIOReturnNotResponding;
    }
    return kIOReturnSuccess;
}

bool EmulatorClient::receiveReplies(std::size_t count)
{
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    // The emulator answers requests that came together in one write. The
    // buffer is kept: filling a fresh one with zeros for every exchange cost
    // a pass of many keys more than the exchange itself. It is sized for the
    // replies calls get, with room for one reply of the longest kind more,
    // and grows only when longer replies come: sized for the longest of
    // all, one walk of the key index would hold a megabyte and a half for
    // the life of the process.
    std::vector<char>& buffer = receiveBuffer_;
    const std::size_t frame = sizeof(proto::FrameHeader);
    const std::size_t longest = count * (frame + proto::kMaxPayload);
    const std::size_t usual =
        std::min(longest, count * (frame + sizeof(proto::CallReply)) + frame + proto::kMaxPayload);
    if (buffer.size() < usual) {
        buffer.resize(usual);
    }
    replies_.resize(count);
    std::size_t got = 0;
    std::size_t parsed = 0; // bytes of the replies taken so far
    std::size_t taken = 0;
    bool first = true;
    while (taken < count) {
        if (!std::exchange(first, false)) {
            // Seldom: replies split across reads, or a signal. The socket's own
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
        if (got == buffer.size()) {
            if (got >= longest) {
                return false; // more than the replies asked for: out of step
            }
            buffer.resize(std::min(longest, 2 * got));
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
        proto::FrameHeader header{};
        while (taken < count && got - parsed >= sizeof(header)) {
            std::memcpy(&header, buffer.data() + parsed, sizeof(header));
            if (header.length > proto::kMaxPayload) {
                return false;
            }
            if (got - parsed - sizeof(header) < header.length) {
                break;
            }
            replies_[taken] = {header.op, parsed + sizeof(header), header.length};
            ++taken;
            parsed += sizeof(header) + header.length;
        }
    }
    return got == parsed; // more than the replies asked for: out of step
}

kern_return_t EmulatorClient::answer(const SMCKeyData& request, const Reply& reply,
                                     SMCKeyData& block)
{
    if (reply.op != static_cast<std::uint32_t>(proto::Op::Call) ||
        reply.length != sizeof(proto::CallReply)) {
        return kIOReturnIPCError;
    }
    // Straight from the buffer into the caller's block: no copy in between.
    const char* payload = receiveBuffer_.data() + reply.offset;
    kern_return_t result = kIOReturnSuccess;
    std::memcpy(&result, payload + offsetof(proto::CallReply, result), sizeof(result));
    std::memcpy(&block, payload + offsetof(proto::CallReply, block), sizeof(block));
    if (request.command == SMC_CMD_READ_KEYINFO &&
        (result == kIOReturnSuccess || result == kIOReturnNotFound)) {
        keyInfo_[request.key] = {result, block};
    }
    return result;
}

kern_return_t EmulatorClient::call(const SMCKeyData& request, SMCKeyData& reply)
{
    kern_return_t result = kIOReturnSuccess;
    callEach(&request, &reply, &result, 1);
    return result;
}

void EmulatorClient::callEach(const SMCKeyData* requests, SMCKeyData* replies,
                              kern_return_t* results, std::size_t count)
{
    // One lock for the whole batch, and the buffers of the last one: a pass
    // of every sensor costs little more than a pass of three keys.
    std::lock_guard lock(mutex_);
    frames_.clear();
    asked_.clear();
    for (std::size_t i = 0; i < count; ++i) {
        if (const KeyInfo* known = cachedKeyInfo(requests[i])) {
            replies[i] = known->reply;
            results[i] = known->result;
            continue;
        }
        proto::CallRequest frame{};
        frame.selector = KERNEL_INDEX_SMC;
        frame.block = requests[i];
        appendFrame(frames_, static_cast<std::uint32_t>(proto::Op::Call), &frame, sizeof(frame));
        asked_.push_back(i);
    }
    if (asked_.empty()) {
        return;
    }
    const kern_return_t sent = exchangeLocked(frames_, asked_.size());
    for (std::size_t n = 0; n < asked_.size(); ++n) {
        const std::size_t i = asked_[n];
        results[i] = sent == kIOReturnSuccess ? answer(requests[i], replies_[n], replies[i]) : sent;
    }
}

std::string EmulatorClient::model()
{
    std::string payload;
    {
        std::lock_guard lock(mutex_);
        std::string frame;
        appendFrame(frame, static_cast<std::uint32_t>(proto::Op::Info), nullptr, 0);
        if (exchangeLocked(frame, 1) != kIOReturnSuccess ||
            replies_[0].op != static_cast<std::uint32_t>(proto::Op::Info)) {
            return {};
        }
        payload.assign(receiveBuffer_.data() + replies_[0].offset, replies_[0].length);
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
