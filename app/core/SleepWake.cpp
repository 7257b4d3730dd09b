// SPDX-License-Identifier: GPL-3.0-or-later
#include "SleepWake.h"

#include "Authorization.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "Logging.h"
#include "ManualControl.h"
#include "PowerEvents.h"

namespace ventaro {

SleepWake::SleepWake(PowerEvents& events, FanMonitor& monitor, AutomaticControl& automatic,
                     ManualControl& manual, Authorization& authorization, QObject* parent)
    : QObject(parent), m_events(events), m_monitor(monitor), m_automatic(automatic),
      m_manual(manual), m_authorization(authorization)
{
    // A query whether the system may sleep is answered at once with an allow, without stopping
    // anything.
    connect(&events, &PowerEvents::canSystemSleep, &events, &PowerEvents::allowPowerChange);
    connect(&events, &PowerEvents::systemWillSleep, this, &SleepWake::systemWillSleep);
    connect(&events, &PowerEvents::systemHasPoweredOn, this, &SleepWake::systemHasPoweredOn);
}

void SleepWake::systemWillSleep()
{
    // Never hold the sleep up: allow it before anything else.
    m_events.allowPowerChange();
    // The controller is suspended first, then the monitor stops and the authorization is given up;
    // on waking, resume() reports whether it restarted the controller.
    m_automatic.suspend();
    m_monitor.stop();
    m_authorization.release();
    qCInfo(lcPower) << "the system sleeps: monitoring and control stopped";
}

void SleepWake::systemHasPoweredOn()
{
    // When resume restarts nothing and VALIDATE gives Manual, the manual speeds are written again;
    // an automatic control that resumed is left to set the fans itself.
    if (!m_automatic.resume() && m_automatic.VALIDATE() == Mode::Manual)
        m_manual.apply();
    // The monitor starts again in either case, with false as its argument.
    m_monitor.start(false);
    qCInfo(lcPower) << "the system woke: monitoring and control resumed";
}

} // namespace ventaro
