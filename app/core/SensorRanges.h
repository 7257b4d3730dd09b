// SPDX-License-Identifier: GPL-3.0-or-later
// The lowest and highest sane temperature each sensor has read since start.
// Fed with every pass's readings: a pass that reads only some sensors adds to
// those alone, so a sensor's range covers the passes that read it.
#pragma once

#include <QByteArray>
#include <QMap>

#include <cstdint>
#include <optional>
#include <vector>

namespace ventaro {

class SensorRanges
{
public:
    struct Range
    {
        double lowest = 0;
        double highest = 0;
        bool operator==(const Range&) const = default;
    };

    // One pass's sensors (key -> degrees Celsius, nothing when unknown);
    // unknown readings are passed over.
    void record(const QMap<QByteArray, std::optional<double>>& sensors);

    // Nothing until the sensor has read a sane temperature.
    std::optional<Range> range(const QByteArray& key) const;

private:
    struct Entry
    {
        std::uint32_t key; // packedSensorKey()
        Range range;
    };
    // Sorted by key: a pass's sensors come in key order, so recording them is
    // one walk along it, no lookup per sensor.
    std::vector<Entry> m_ranges;
};

} // namespace ventaro
