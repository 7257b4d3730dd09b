// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the last hour of the monitor's passes in memory for the history graph:
// each pass's readings, the sensor automatic control follows and its reading
// while that is another than the CPU's, and while automatic control runs its
// last target and the minimum speed it last wrote. Nothing goes to disk.
#pragma once

#include <QByteArray>
#include <QObject>

#include <cstdint>
#include <functional>

#include "History.h"

namespace ventaro {

class AutomaticControl;
struct FanReadings;

class HistoryRecorder : public QObject
{
    Q_OBJECT

public:
    using Clock = std::function<std::int64_t()>;

    // `fanCount` fans of each pass are kept; `cpuKey` is the profile's CPU
    // key, whose readings are the CPU's. `automatic` may be null (nothing
    // automatic is recorded then). `clock` gives the wall-clock time in
    // milliseconds; empty: the system clock.
    HistoryRecorder(int fanCount, QByteArray cpuKey, const AutomaticControl* automatic,
                    Clock clock = {}, QObject* parent = nullptr);

    const History& history() const { return m_history; }

    // Appends one pass; readings that failed stay unknown.
    void record(const ventaro::FanReadings& readings);

signals:
    void sampleAdded();

private:
    History m_history;
    int m_fanCount;
    QByteArray m_cpuKey;
    const AutomaticControl* m_automatic;
    Clock m_clock;
};

} // namespace ventaro
