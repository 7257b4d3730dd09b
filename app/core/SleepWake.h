// SPDX-License-Identifier: GPL-3.0-or-later
// Sleep and wake: before the system sleeps the monitor and a running automatic
// controller stop and the authorization is given up; after waking they start
// again, and in manual mode the manual speeds are written again.
#pragma once

#include <QObject>

namespace ventaro {

class Authorization;
class AutomaticControl;
class FanMonitor;
class ManualControl;
class PowerEvents;

class SleepWake : public QObject
{
    Q_OBJECT

public:
    SleepWake(PowerEvents& events, FanMonitor& monitor, AutomaticControl& automatic,
              ManualControl& manual, Authorization& authorization, QObject* parent = nullptr);

    void systemWillSleep();
    void systemHasPoweredOn();

private:
    PowerEvents& m_events;
    FanMonitor& m_monitor;
    AutomaticControl& m_automatic;
    ManualControl& m_manual;
    Authorization& m_authorization;
};

} // namespace ventaro
