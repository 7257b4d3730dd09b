// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorRanges.h"

#include <algorithm>

#include "SensorKey.h"

namespace ventaro {

void SensorRanges::record(const QMap<QByteArray, std::optional<double>>& sensors)
{
    // The map gives keys in byte order, which for keys of at most four bytes matches the packed
    // order, so each search can start where the previous key landed.
    auto next = m_ranges.begin(); // where the walk goes on
    std::uint32_t last = 0;
    for (auto it = sensors.cbegin(); it != sensors.cend(); ++it) {
        if (!it.value())
            continue;
        const double celsius = *it.value();
        const std::uint32_t key = packedSensorKey(it.key());
        // Keys in order walk on from the last one; any other is looked up whole.
        const auto from = key > last ? next : m_ranges.begin();
        last = key;
        next = std::lower_bound(from, m_ranges.end(), key,
                                [](const Entry& entry, std::uint32_t k) { return entry.key < k; });
        if (next == m_ranges.end() || next->key != key) {
            // A first reading makes both ends of the range equal to it; insert returns the new
            // entry's position, which the next key's search starts from.
            next = m_ranges.insert(next, {key, {celsius, celsius}});
            continue;
        }
        // An existing range only widens: 40 to 55 with a reading of 38 becomes 38 to 55.
        next->range.lowest = std::min(next->range.lowest, celsius);
        next->range.highest = std::max(next->range.highest, celsius);
    }
}

std::optional<SensorRanges::Range> SensorRanges::range(const QByteArray& key) const
{
    // The same binary search over the sorted entries; nothing when the key never had a known
    // reading.
    const std::uint32_t packed = packedSensorKey(key);
    const auto known =
        std::lower_bound(m_ranges.cbegin(), m_ranges.cend(), packed,
                         [](const Entry& entry, std::uint32_t k) { return entry.key < k; });
    if (known == m_ranges.cend() || known->key != packed)
        return std::nullopt;
    return known->range;
}

} // namespace ventaro
