// SPDX-License-Identifier: GPL-3.0-or-later
// PowerEvents on systemd-logind (org.freedesktop.login1 on the system bus).
//
// - While awake the object holds a "delay" sleep inhibitor, so logind waits for
//   the application before sleeping (at most its InhibitDelayMaxSec).
// - PrepareForSleep(true) -> systemWillSleep(); allowPowerChange() then closes
//   the inhibitor's descriptor, which lets the sleep go ahead.
// - PrepareForSleep(false) -> systemHasPoweredOn(), and a new inhibitor is taken.
// - logind never asks whether the system may sleep: a delay inhibitor can only
//   postpone a sleep, never refuse it. canSystemSleep() is therefore never emitted.
// - Without a system bus or without logind one line is logged in "ventaro.power"
//   and the object runs on without events. D-Bus calls are asynchronous; a failed
//   one is logged with its error name.
#pragma once

#include <QDBusConnection>

#include "PowerEvents.h"

class QDBusPendingCallWatcher;

namespace ventaro {

class LogindPowerEvents : public PowerEvents
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.login1";
    static constexpr char kPath[] = "/org/freedesktop/login1";
    static constexpr char kInterface[] = "org.freedesktop.login1.Manager";

    explicit LogindPowerEvents(QObject* parent = nullptr);
    // Talks to logind on `bus` instead of the system bus (tests).
    explicit LogindPowerEvents(const QDBusConnection& bus, QObject* parent = nullptr);
    ~LogindPowerEvents() override;

    void start() override;
    void stop() override;
    void allowPowerChange() override;

    bool holdsInhibitor() const { return m_inhibitorFd >= 0; }

signals:
    // An inhibitor was taken (true) or released (false).
    void inhibitorChanged(bool held);

private slots:
    // QDBusConnection::connect() takes only a slot signature.
    void onPrepareForSleep(bool start);

private:
    void takeInhibitor();
    void onInhibitReply(QDBusPendingCallWatcher* watcher);
    void releaseInhibitor();

    QDBusConnection m_bus;
    bool m_started = false;
    bool m_subscribed = false;
    bool m_sleeping = false;
    bool m_inhibitPending = false;
    int m_inhibitorFd = -1;
};

} // namespace ventaro
