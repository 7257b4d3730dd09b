// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature warning: while the CPU is at or above the user's threshold, a
// notice goes out on the 7th qualifying monitor pass and then on every 6th.
#pragma once

#include <QObject>

namespace ventaro {

struct FanReadings;
class Notifier;
class Settings;

class TemperatureWarning : public QObject
{
    Q_OBJECT

public:
    TemperatureWarning(Settings& settings, Notifier* notifier, QObject* parent = nullptr);

    // Counts a pass of the monitor's rhythm that found the CPU at or above the
    // threshold, and posts the warning in its rhythm. An extra pass, run for a
    // bus client, is not counted.
    void passRead(const FanReadings& readings);

    // Qualifying passes since the last notice (the counter is never reset
    // otherwise: a hot spell continues the count where the previous one left it).
    int t_notice() const { return m_notice; }

private:
    Settings& m_settings;
    Notifier* m_notifier;
    int m_notice = 0;
};

} // namespace ventaro
