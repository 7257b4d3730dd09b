// SPDX-License-Identifier: GPL-3.0-or-later
#include "KeyStore.h"

#include <algorithm>
#include <cstring>

namespace ventaro::emulator {

namespace {

// Wider than any single call may move; larger keys exist (up to 128 bytes) but
// can only be listed, not read, through the 32-byte block.
constexpr std::uint32_t kBlockBytes = sizeof(SMCKeyData::bytes);

} // namespace

// Equal keys are merged so that at most one record per key survives; because std::sort is not
// stable, which of several duplicates is kept does not depend on their input order.
KeyStore::KeyStore(std::vector<KeyRecord> keys) : keys_(std::move(keys))
{
    std::sort(keys_.begin(), keys_.end(),
              [](const KeyRecord& a, const KeyRecord& b) { return a.key < b.key; });
    keys_.erase(std::unique(keys_.begin(), keys_.end(),
                            [](const KeyRecord& a, const KeyRecord& b) { return a.key == b.key; }),
                keys_.end());
    // find() relies on keys_ being sorted, so a missing #KEY is inserted and the vector is sorted
    // again before anything else looks it up.
    const std::uint32_t countKey = packCode("#KEY");
    if (!find(countKey)) {
        KeyRecord record;
        record.key = countKey;
        record.type = packCode("ui32");
        record.attributes = kAttrReadable;
        record.value.assign(4, 0);
        keys_.insert(keys_.begin(), std::move(record));
        std::sort(keys_.begin(), keys_.end(),
                  [](const KeyRecord& a, const KeyRecord& b) { return a.key < b.key; });
    }
    KeyRecord* count = find(countKey);
    // The count includes #KEY itself: three input keys plus an added #KEY give 4, stored
    // big-endian as 00 00 00 04.
    const auto n = static_cast<std::uint32_t>(keys_.size());
    count->value.assign(4, 0);
    for (std::size_t i = 0; i < 4; ++i)
        count->value[i] = static_cast<std::uint8_t>(n >> (24 - 8 * i));
    count->valueKnown = true;
}

KeyRecord* KeyStore::find(std::uint32_t key)
{
    // Binary search that relies on the order the constructor established; it returns null when no
    // record has exactly this key.
    auto it = std::lower_bound(keys_.begin(), keys_.end(), key,
                               [](const KeyRecord& r, std::uint32_t k) { return r.key < k; });
    return it != keys_.end() && it->key == key ? &*it : nullptr;
}

const KeyRecord* KeyStore::find(std::uint32_t key) const
{
    // The const overload reuses the non-const search, which only reads keys_.
    return const_cast<KeyStore*>(this)->find(key);
}

bool KeyStore::set(std::uint32_t key, std::span<const std::uint8_t> value)
{
    KeyRecord* record = find(key);
    // The size may not change, so value always stays exactly the key's size; the key's type and
    // attributes are not consulted.
    if (!record || record->value.size() != value.size())
        return false;
    std::copy(value.begin(), value.end(), record->value.begin());
    record->valueKnown = true;
    return true;
}

emulator_protocol::CallReply KeyStore::call(std::uint32_t selector, const SMCKeyData& request,
                                            bool mayWrite)
{
    emulator_protocol::CallReply reply{};
    auto& out = reply.block;
    // Any other selector is refused before the command is even looked at.
    if (selector != KERNEL_INDEX_SMC) {
        reply.result = kIOReturnBadArgument;
        return reply;
    }
    switch (request.command) {
    case SMC_CMD_READ_KEYINFO: {
        const KeyRecord* record = find(request.key);
        if (!record) {
            reply.result = kIOReturnNotFound;
            break;
        }
        out.dataSize = static_cast<std::uint32_t>(record->value.size());
        out.dataType = record->type;
        // Key info is answered even for keys whose value is unknown or not readable; only the read
        // itself refuses them.
        out.reserved1[0] = record->attributes; // where the kernel block keeps them
        break;
    }
    case SMC_CMD_READ_BYTES: {
        const KeyRecord* record = find(request.key);
        if (!record)
            reply.result = kIOReturnNotFound;
        else if (!(record->attributes & kAttrReadable) || !record->valueKnown)
            reply.result = kIOReturnNotReadable;
        else if (request.dataSize == 0 || request.dataSize > kBlockBytes ||
                 request.dataSize != record->value.size())
            reply.result = kIOReturnBadArgument;
        else
            std::memcpy(out.bytes, record->value.data(), request.dataSize);
        break;
    }
    case SMC_CMD_WRITE_BYTES: {
        // The lookup is skipped without write rights, so an unprivileged caller gets NotPrivileged
        // even for a key that does not exist.
        KeyRecord* record = mayWrite ? find(request.key) : nullptr;
        if (!mayWrite)
            reply.result = kIOReturnNotPrivileged;
        else if (!record)
            reply.result = kIOReturnNotFound;
        else if (!(record->attributes & kAttrWritable))
            reply.result = kIOReturnNotWritable;
        else if (request.dataSize > kBlockBytes || request.dataSize != record->value.size())
            reply.result = kIOReturnBadArgument;
        else {
            std::memcpy(record->value.data(), request.bytes, request.dataSize);
            record->valueKnown = true;
        }
        break;
    }
    case SMC_CMD_READ_INDEX:
        // Indices follow the sorted order; an index equal to size() or larger is refused.
        if (request.index >= keys_.size())
            reply.result = kIOReturnBadArgument;
        else
            out.key = keys_[request.index].key;
        break;
    default:
        reply.result = kIOReturnBadArgument;
        break;
    }
    return reply;
}

} // namespace ventaro::emulator
