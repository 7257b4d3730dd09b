// SPDX-License-Identifier: GPL-3.0-or-later
// The emulator backend: a client of smc-emulator over an abstract Unix socket.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <unordered_map>
#include <vector>

#include "SmcBackend.h"

namespace ventaro::smc {

// Whether the process at the other end of `fd` may act as our SMC: root, our
// own user, or the user who ran us through sudo. `owner` is its uid.
bool peerTrusted(int fd, uid_t& owner);

// One request is one send and one receive on a blocking socket whose kernel
// timeouts bound every wait; requests made together (callEach) go in one send,
// and their replies mostly come in one receive. A call that fails or times out closes the
// connection and the next call opens a new one, so a late reply of a stalled
// emulator is never read as the answer to a later request.
//
// A key's size and type, and which keys exist, never change while an emulator
// runs, so a key's information is asked once per connection: a monitor that
// reads the same keys every few seconds makes one round trip per key instead
// of two, and none for a key the machine lacks. What was learnt is given only
// while that connection is alive: an emulator restarted with another machine,
// even with no call in between, is asked afresh.
class EmulatorClient final : public SmcBackend
{
public:
    // A live emulator answers in microseconds; this only bounds a hung one.
    static constexpr int kDefaultTimeoutMs = 5000;

    explicit EmulatorClient(std::string socketName);
    ~EmulatorClient() override;

    // kIOReturnSuccess once connected; kIOReturnNotResponding when nothing
    // listens, kIOReturnNotPrivileged when the emulator is not trusted.
    kern_return_t connect();

    // kIOReturnNotResponding when the emulator is gone or has not answered in time.
    kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) override;
    void callEach(const SMCKeyData* requests, SMCKeyData* replies, kern_return_t* results,
                  std::size_t count) override;
    std::string model() override;
    void setTimeout(int milliseconds) override;

private:
    kern_return_t connectLocked();
    // One reply: its frame type and where its payload lies in receiveBuffer_
    // (valid until the next exchange).
    struct Reply
    {
        std::uint32_t op = 0;
        std::size_t offset = 0;
        std::uint32_t length = 0;
    };
    static void appendFrame(std::string& frames, std::uint32_t op, const void* payload,
                            std::uint32_t length);
    // Sends `frames` in one write and reads `count` replies into replies_.
    // Under mutex_.
    kern_return_t exchangeLocked(const std::string& frames, std::size_t count);
    bool receiveReplies(std::size_t count);
    // The result of a call from its reply; keeps a key's information. Under mutex_.
    kern_return_t answer(const SMCKeyData& request, const Reply& reply, SMCKeyData& block);
    void disconnect();
    // Whether the open connection still reaches the emulator it was opened to.
    bool connectionCurrent() const;
    struct KeyInfo
    {
        kern_return_t result;
        SMCKeyData reply;
    };
    // The key's kept information, for a request that asks for it. Under mutex_.
    const KeyInfo* cachedKeyInfo(const SMCKeyData& request);

    std::string socketName_;
    std::mutex mutex_; // one exchange at a time on the stream
    int fd_ = -1;
    int timeoutMs_ = kDefaultTimeoutMs;
    std::unordered_map<std::uint32_t, KeyInfo> keyInfo_; // of this connection
    // Kept from one exchange to the next, under mutex_: a monitor pass of
    // every sensor would otherwise allocate a few of them per key.
    std::vector<char> receiveBuffer_;
    std::vector<Reply> replies_;
    std::string frames_;
    std::vector<std::size_t> asked_; // which request each frame of frames_ carries
};

} // namespace ventaro::smc
