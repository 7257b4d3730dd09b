// The emulator backend: a client of smc-emulator over an abstract Unix socket.
#pragma once

#include <string>
#include <sys/types.h>

#include "SmcBackend.h"

namespace ventaro::smc {

// Whether the process at the other end of `fd` may act as our SMC: root, our
// own user, or the user who ran us through sudo. `owner` is its uid.
bool peerTrusted(int fd, uid_t& owner);

class EmulatorClient final : public SmcBackend
{
public:
    explicit EmulatorClient(std::string socketName);
    ~EmulatorClient() override;

    // kIOReturnSuccess once connected; kIOReturnNotResponding when nothing
    // listens, kIOReturnNotPrivileged when the emulator is not trusted.
    kern_return_t connect();

    kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) override;
    std::string model() override;

private:
    bool exchange(std::uint32_t op, const void* payload, std::uint32_t length, std::uint32_t& replyOp,
                  std::string& replyPayload);
    void disconnect();

    std::string socketName_;
    int fd_ = -1;
};

} // namespace ventaro::smc
