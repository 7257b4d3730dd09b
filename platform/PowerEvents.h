// SPDX-License-Identifier: GPL-3.0-or-later
// System sleep and wake, as the controller sees them.
//
// After start() the three power messages arrive as signals on the main thread.
// The system waits for the application before it sleeps: after systemWillSleep()
// (and after canSystemSleep(), where the platform asks) the controller calls
// allowPowerChange() as its first step, so the sleep is never delayed longer than
// that. stop() ends the registration; no signal follows it.
#pragma once

#include <QObject>
#include <memory>

namespace ventaro {

class PowerEvents : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PowerEvents() override = default;

    // Registers for the power messages. Once per object; a second call does nothing.
    virtual void start() = 0;
    // Deregisters and gives back whatever the registration held.
    virtual void stop() = 0;
    // Lets the pending sleep go ahead. Does nothing when none is pending.
    virtual void allowPowerChange() = 0;

signals:
    // The system asks whether it may sleep; answer with allowPowerChange().
    void canSystemSleep();
    // The system is about to sleep; call allowPowerChange() first, then suspend.
    void systemWillSleep();
    // The system has woken.
    void systemHasPoweredOn();
};

// The power events of this system (systemd-logind on the system bus).
// Created once at start-up; not yet started.
std::unique_ptr<PowerEvents> createPowerEvents(QObject* parent = nullptr);

} // namespace ventaro
