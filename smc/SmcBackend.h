// SPDX-License-Identifier: GPL-3.0-or-later
// What sits behind the kernel-service surface of IOService.h: one backend per
// open connection, answering method-2 calls with the 80-byte block.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "SMC.h"

namespace ventaro::smc {

class SmcBackend
{
public:
    SmcBackend() = default;
    SmcBackend(const SmcBackend&) = delete;
    SmcBackend& operator=(const SmcBackend&) = delete;
    virtual ~SmcBackend() = default;

    // One call of the SMC method: `request` in, `reply` out (zeroed by the caller).
    virtual kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) = 0;

    // `count` calls, answered in order into replies[i] and results[i]. A
    // backend that reaches its SMC over a stream sends them together; by
    // default they are made one after another, and a call that got no answer
    // ends them: waiting again for each call left would multiply the wait.
    virtual void callEach(const SMCKeyData* requests, SMCKeyData* replies, kern_return_t* results,
                          std::size_t count)
    {
        for (std::size_t i = 0; i < count; ++i) {
            results[i] = call(requests[i], replies[i]);
            if (results[i] == kIOReturnNotResponding) {
                std::fill(results + i, results + count, kIOReturnNotResponding);
                return;
            }
        }
    }

    // The emulated machine's model identifier; empty where the backend does not know it.
    virtual std::string model() { return {}; }

    // The temperature keys the backend names without walking the key index;
    // empty where the index is the only list (the emulator answers it for
    // every user, the driver only for root).
    virtual std::vector<std::string> listedTemperatureKeys() { return {}; }

    // The canonical path of the device directory the backend opened; empty for
    // a backend that is not a directory of files.
    virtual std::string device() { return {}; }

    // The identity of the device directory the backend opened: kIOReturnSuccess,
    // kIOReturnError when it cannot be told, kIOReturnUnsupported for a backend
    // that is not a directory of files.
    virtual kern_return_t deviceIdentity(FileIdentity& /*identity*/)
    {
        return kIOReturnUnsupported;
    }

    // The longest a call may wait for an answer. Backends that cannot hang
    // (a sysfs file answers or fails at once) ignore it.
    virtual void setTimeout(int /*milliseconds*/) {}
};

// Makes a backend for a connection; the result code is returned by IOServiceOpen.
using BackendFactory = std::function<kern_return_t(std::unique_ptr<SmcBackend>&)>;

// Replaces the service lookup of IOServiceGetMatchingServices (VENTARO_SMC and
// the device and socket probes) with `factory`; an empty function restores it.
// For tests that run an SMC inside the process.
void setBackendFactoryOverride(BackendFactory factory);

} // namespace ventaro::smc
