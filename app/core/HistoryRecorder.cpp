// SPDX-License-Identifier: GPL-3.0-or-later
#include "HistoryRecorder.h"

#include <QDateTime>

#include <algorithm>

#include "AutomaticControl.h"
#include "FanMonitor.h"

namespace ventaro {

// The fan count is clamped to 1..2, so 0 gives 1 and 3 gives 2, keeping indexes within the
// monitor's two fans. An empty clock falls back to the system's milliseconds since the epoch.
HistoryRecorder::HistoryRecorder(int fanCount, QByteArray cpuKey, const AutomaticControl* automatic,
                                 Clock clock, QObject* parent)
    : QObject(parent),
      // The monitor reads two fans at most.
      m_fanCount(std::clamp(fanCount, 1, 2)), m_cpuKey(std::move(cpuKey)), m_automatic(automatic),
      m_clock(clock ? std::move(clock) : [] { return QDateTime::currentMSecsSinceEpoch(); })
{}

void HistoryRecorder::record(const FanReadings& readings)
{
    HistorySample sample;
    sample.msecsSinceEpoch = m_clock();
    // Values that were not read are left unset in the sample rather than written as zero.
    if (readings.temperatureRead)
        sample.cpuCelsius = static_cast<float>(readings.celsius);
    sample.fanCount = static_cast<std::uint8_t>(m_fanCount);
    for (std::size_t fan = 0; fan < sample.fanCount; ++fan) {
        if (readings.rpmRead[fan])
            sample.fanRpm[fan] = static_cast<int>(readings.rpm[fan]);
    }
    // Following the CPU, the CPU's line is the followed sensor's.
    const QByteArray& followed = readings.followedKey;
    // Stored only for a followed sensor other than the CPU key. The name is cut to the sample's
    // fixed key size.
    if (!followed.isEmpty() && followed != m_cpuKey) {
        std::copy_n(followed.constData(),
                    std::min<qsizetype>(followed.size(), qsizetype(sample.followedKey.size())),
                    sample.followedKey.begin());
        if (readings.followedCelsius)
            sample.followedCelsius = static_cast<float>(*readings.followedCelsius);
    }
    // Target and written minimum are recorded only while the automation timer is set, so other
    // modes leave them unset.
    if (m_automatic && m_automatic->automatorTimer()) {
        sample.targetRpm = m_automatic->lastTarget();
        sample.minimumRpm = m_automatic->lastWritten();
    }
    m_history.append(sample);
    emit sampleAdded();
}

} // namespace ventaro
