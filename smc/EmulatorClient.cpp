#include "EmulatorClient.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

#include "AbstractSocket.h"
#include "EmulatorProtocol.h"

namespace ventaro::smc {

namespace {

namespace proto = ventaro::emulator_protocol;

// A live emulator answers in microseconds; this only bounds a hung one.
constexpr int kReplyTimeoutMs = 5000;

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
    if (fd_ >= 0) {
        return kIOReturnSuccess;
    }
    const int fd = connectAbstractSocket(socketName_);
    if (fd < 0) {
        return kIOReturnNotResponding;
    }
    uid_t owner = 0;
    if (!peerTrusted(fd, owner)) {
        std::fprintf(stderr, "smc: the emulator on the socket \"%s\" runs as uid %u, not as root or as you: not used\n",
                     socketName_.c_str(), static_cast<unsigned>(owner));
        ::close(fd);
        return kIOReturnNotPrivileged;
    }
    fd_ = fd;
    return kIOReturnSuccess;
}

void EmulatorClient::disconnect()
{
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool EmulatorClient::exchange(std::uint32_t op, const void* payload, std::uint32_t length,
                              std::uint32_t& replyOp, std::string& replyPayload)
{
    // An emulator restarted since the last call is picked up again.
    if (connect() != kIOReturnSuccess) {
        return false;
    }
    const proto::FrameHeader header{op, length};
    proto::FrameHeader replyHeader{};
    bool ok = sendAll(fd_, &header, sizeof(header)) && sendAll(fd_, payload, length) &&
              receiveAll(fd_, &replyHeader, sizeof(replyHeader), kReplyTimeoutMs) &&
              replyHeader.length <= proto::kMaxPayload;
    if (ok) {
        replyPayload.resize(replyHeader.length);
        ok = receiveAll(fd_, replyPayload.data(), replyPayload.size(), kReplyTimeoutMs);
    }
    if (!ok) {
        // The stream is out of step or gone: start afresh on the next call.
        disconnect();
        return false;
    }
    replyOp = replyHeader.op;
    return true;
}

kern_return_t EmulatorClient::call(const SMCKeyData& request, SMCKeyData& reply)
{
    proto::CallRequest frame{};
    frame.selector = KERNEL_INDEX_SMC;
    frame.block = request;
    std::uint32_t replyOp = 0;
    std::string payload;
    if (!exchange(static_cast<std::uint32_t>(proto::Op::Call), &frame, sizeof(frame), replyOp, payload)) {
        return kIOReturnNotResponding;
    }
    if (replyOp != static_cast<std::uint32_t>(proto::Op::Call) || payload.size() != sizeof(proto::CallReply)) {
        return kIOReturnIPCError;
    }
    proto::CallReply answer{};
    std::memcpy(&answer, payload.data(), sizeof(answer));
    reply = answer.block;
    return answer.result;
}

std::string EmulatorClient::model()
{
    std::uint32_t replyOp = 0;
    std::string payload;
    if (!exchange(static_cast<std::uint32_t>(proto::Op::Info), nullptr, 0, replyOp, payload) ||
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
