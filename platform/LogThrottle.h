// SPDX-License-Identifier: GPL-3.0-or-later
// One log line per key and interval: a flood of refused calls from one caller
// says so once, and the next line after the interval tells how many the
// silence stood for.
#pragma once

#include <QDeadlineTimer>
#include <QHash>
#include <QString>

#include <optional>

namespace ventaro {

class LogThrottle
{
public:
    explicit LogThrottle(int intervalMs) : m_intervalMs(intervalMs) {}

    // Whether a line about `key` may be logged now: empty when one was within
    // the interval (this one is counted instead), else how many were left
    // unlogged since the last line.
    std::optional<int> admit(const QString& key);

private:
    struct Silence
    {
        QDeadlineTimer until;
        int unlogged = 0;
    };

    int m_intervalMs;
    QHash<QString, Silence> m_silences;
};

} // namespace ventaro
