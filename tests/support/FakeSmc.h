// SPDX-License-Identifier: GPL-3.0-or-later
// An SMC inside the test process: keys with chosen bytes, every request recorded.
#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SMC.h"
#include "SmcBackend.h"

namespace ventaro::smc::testing {

// One key of the fake: its four-character type, its bytes, whose count is the size that key info
// reports, and whether writes are accepted; a key marked false answers writes with
// kIOReturnNotWritable.
struct FakeKey
{
    std::string type;
    std::vector<std::uint8_t> bytes;
    bool writable = true;
};

// Shared by the test and by every FakeSmc made from it, so the test can change keys and failures
// between calls and inspect the requests afterwards.
struct FakeSmcState
{
    std::map<std::string, FakeKey> keys;
    // Every request in arrival order, including those that then fail.
    std::vector<SMCKeyData> requests;
    std::map<std::string, kern_return_t> failInfo; // key -> code of its key-info call
    std::map<std::string, kern_return_t> failRead; // key -> code of its read call
    kern_return_t failIndex = kIOReturnSuccess;    // code of every key-at-index call
    kern_return_t failAll = kIOReturnSuccess; // code of every call (kIOReturnNotResponding: hung)
};

class FakeSmc final : public SmcBackend
{
public:
    explicit FakeSmc(std::shared_ptr<FakeSmcState> state) : state_(std::move(state)) {}

    kern_return_t call(const SMCKeyData& request, SMCKeyData& reply) override
    {
        // Recorded before any failure check, so request counts include failed calls.
        state_->requests.push_back(request);
        if (state_->failAll != kIOReturnSuccess) {
            return state_->failAll;
        }
        char text[5];
        // The packed key is turned back into four characters plus a terminator for the map lookup.
        _ultostr(text, request.key);
        const std::string key(text);
        const auto it = state_->keys.find(key);
        switch (request.command) {
        case SMC_CMD_READ_KEYINFO:
            if (auto fail = state_->failInfo.find(key); fail != state_->failInfo.end()) {
                return fail->second;
            }
            if (it == state_->keys.end()) {
                return kIOReturnNotFound;
            }
            // Info answers with the size from the byte count and the type text packed by _strtoul,
            // which the client turns back into dataType.
            reply.dataSize = static_cast<std::uint32_t>(it->second.bytes.size());
            reply.dataType = _strtoul(it->second.type.c_str(), 4, 16);
            return kIOReturnSuccess;
        case SMC_CMD_READ_BYTES:
            if (auto fail = state_->failRead.find(key); fail != state_->failRead.end()) {
                return fail->second;
            }
            if (it == state_->keys.end()) {
                return kIOReturnNotFound;
            }
            // At most 32 bytes are copied, so a longer value is cut.
            std::copy_n(it->second.bytes.begin(),
                        std::min<std::size_t>(32, it->second.bytes.size()), reply.bytes);
            return kIOReturnSuccess;
        case SMC_CMD_WRITE_BYTES:
            if (it == state_->keys.end()) {
                return kIOReturnNotFound;
            }
            if (!it->second.writable) {
                return kIOReturnNotWritable;
            }
            // The new bytes replace the old ones at whatever size the request carries; the fake
            // does not compare it with the key's size.
            it->second.bytes.assign(request.bytes, request.bytes + request.dataSize);
            return kIOReturnSuccess;
        case SMC_CMD_READ_INDEX: {
            if (state_->failIndex != kIOReturnSuccess) {
                return state_->failIndex;
            }
            // Indices follow the map's sorted order, and an index past the end gets
            // kIOReturnBadArgument.
            if (request.index >= state_->keys.size()) {
                return kIOReturnBadArgument;
            }
            auto at = state_->keys.begin();
            std::advance(at, request.index);
            reply.key = SMCPackKey(at->first.c_str());
            return kIOReturnSuccess;
        }
        default:
            return kIOReturnBadArgument;
        }
    }

    // A fixed model for SMCServiceModel to return.
    std::string model() override { return "MacBookPro8,1"; }

private:
    std::shared_ptr<FakeSmcState> state_;
};

// Installs a FakeSmc as the service for the lifetime of the object.
class ScopedFakeSmc
{
public:
    // Each backend the factory makes shares this state, so a test sees the requests of every
    // connection opened while the object lives.
    ScopedFakeSmc() : state(std::make_shared<FakeSmcState>())
    {
        setBackendFactoryOverride([s = state](std::unique_ptr<SmcBackend>& backend) {
            backend = std::make_unique<FakeSmc>(s);
            return kIOReturnSuccess;
        });
    }
    // An empty factory removes the override; copying is deleted so that the override is cleared
    // only once.
    ~ScopedFakeSmc() { setBackendFactoryOverride({}); }
    ScopedFakeSmc(const ScopedFakeSmc&) = delete;
    ScopedFakeSmc& operator=(const ScopedFakeSmc&) = delete;

    std::shared_ptr<FakeSmcState> state;
};

} // namespace ventaro::smc::testing
