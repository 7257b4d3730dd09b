// SPDX-License-Identifier: GPL-3.0-or-later
// The SMC as its kernel service sees it: a sorted set of keys answering the
// four commands (key info, read, write, key at index) with the service's own
// return codes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "EmulatorProtocol.h"
#include "Machine.h"
#include "SMC.h"

namespace ventaro::emulator {

class KeyStore
{
public:
    // Orders the keys as the SMC does (by the bytes of their names) and makes
    // "#KEY" hold the number of keys served, adding it where it is missing.
    explicit KeyStore(std::vector<KeyRecord> keys);

    // One service call. `mayWrite` says whether the caller holds write rights;
    // it is checked before anything else about a write.
    emulator_protocol::CallReply call(std::uint32_t selector, const SMCKeyData& request,
                                      bool mayWrite);

    // Stable for the store's lifetime: the dynamics keep these pointers.
    KeyRecord* find(std::uint32_t key);
    const KeyRecord* find(std::uint32_t key) const;
    std::size_t size() const { return keys_.size(); }
    const KeyRecord& at(std::size_t index) const { return keys_[index]; }

    // Replaces a key's value outright (start-up overrides); false when the key
    // is unknown or the size differs.
    bool set(std::uint32_t key, std::span<const std::uint8_t> value);

private:
    std::vector<KeyRecord> keys_;
};

} // namespace ventaro::emulator
