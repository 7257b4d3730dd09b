// SPDX-License-Identifier: GPL-3.0-or-later
// Keeps the last hour of the monitor's passes in memory for the history graph:
// each pass's readings, and while automatic control runs its last target and
// the minimum speed it last wrote. Nothing goes to disk.
#pragma once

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

    // `fanCount` fans of each pass are kept. `automatic` may be null (nothing
    // automatic is recorded then). `clock` gives the wall-clock time in
    // milliseconds; empty: the system clock.
    HistoryRecorder(int fanCount, const AutomaticControl* automatic, Clock clock = {},
                    QObject* parent = nullptr);

    const History& history() const { return m_history; }

    // Appends one pass; readings that failed stay unknown.
    void record(const ventaro::FanReadings& readings);

signals:
    void sampleAdded();

private:
    History m_history;
    int m_fanCount;
    const AutomaticControl* m_automatic;
    Clock m_clock;
};

} // namespace ventaro
