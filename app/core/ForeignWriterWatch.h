// SPDX-License-Identifier: GPL-3.0-or-later
// Another controller noticed: each pass reads the fans' minimum speeds
// ("F0Mn", "F1Mn"); one found different from what Ventaro last wrote there
// (once that write has ended) was written by someone else: another fan
// program, a script, the firmware after a wake. The watch logs it once with
// both values, says so, and writes Ventaro's value again. A fan overridden
// kOverridesToYield times within kYieldWindowMs is left to the other
// program: its writes are refused, without a fight, until the user asks
// Ventaro to take the fans back (takeBack()).
#pragma once

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>

#include "FanMonitor.h"
#include "MachineProfile.h"
#include "SmcWrite.h"

namespace ventaro {

class ForeignWriterWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int kOverridesToYield = 3;
    static constexpr std::int64_t kYieldWindowMs = 60000;

    using Clock = std::function<std::int64_t()>;

    struct Needs
    {
        MachineProfile profile;
        // The writer's writes.
        SmcWrite write;
        // Whether the writer refuses every write now (the system service owns
        // the fans): nothing is compared then. Empty: never.
        std::function<bool()> writesRefused = {};
        // Milliseconds, monotonic; empty: the system's steady clock.
        Clock clock = {};
    };

    explicit ForeignWriterWatch(Needs needs, QObject* parent = nullptr);

    // The writes of everything in Ventaro that sets a fan's minimum.
    SmcWrite writes();

    // One monitor pass's readings.
    void passRead(const ventaro::FanReadings& readings);

    // Whether Ventaro has left `fan` (0 or 1) to another program.
    bool hasYielded(int fan) const;
    bool hasYieldedAny() const;
    // Ventaro takes the fans it left back: its last values are written again,
    // and the count of overrides starts anew.
    void takeBack();

    // What the window and the tray's tool tip show; empty: nothing to tell.
    const QString& statusText() const { return m_statusText; }

signals:
    void statusTextChanged(const QString& text);
    // hasYieldedAny() changed.
    void yieldedChanged(bool yielded);

private:
    struct Fan
    {
        QString key;                   // "F0Mn"
        int number = 1;                // as the user counts
        QString value;                 // Ventaro's last value asked for
        std::optional<int> written;    // the speed it stands for, once written
        int inFlight = 0;              // writes not ended yet
        QList<std::int64_t> overrides; // when, within the window
        bool yielded = false;
    };

    Fan* fanOf(const QString& key);
    void writeFan(Fan& fan, PrivilegedWriter::Done done);
    void overridden(Fan& fan, int found, std::int64_t at);
    void setStatusText(const QString& text);
    std::int64_t now() const;

    SmcWrite m_write;
    std::function<bool()> m_writesRefused;
    Clock m_clock;
    QList<Fan> m_fans;
    QString m_statusText;
    // The last override that was answered by writing again: shown for a while.
    std::int64_t m_lastOverride = 0;
};

} // namespace ventaro
