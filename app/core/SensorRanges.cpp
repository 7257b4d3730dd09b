// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorRanges.h"

#include <algorithm>

#include "SensorKey.h"

namespace ventaro {

void SensorRanges::record(const QMap<QByteArray, std::optional<double>>& sensors)
{
    for (auto it = sensors.cbegin(); it != sensors.cend(); ++it) {
        if (!it.value())
            continue;
        const double celsius = *it.value();
        const std::uint32_t key = packedSensorKey(it.key());
        const auto known = m_ranges.find(key);
        if (known == m_ranges.end()) {
            m_ranges.insert(key, {celsius, celsius});
            continue;
        }
        known->lowest = std::min(known->lowest, celsius);
        known->highest = std::max(known->highest, celsius);
    }
}

std::optional<SensorRanges::Range> SensorRanges::range(const QByteArray& key) const
{
    const auto known = m_ranges.constFind(packedSensorKey(key));
    if (known == m_ranges.cend())
        return std::nullopt;
    return *known;
}

} // namespace ventaro
