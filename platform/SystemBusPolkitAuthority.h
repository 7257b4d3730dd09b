// SPDX-License-Identifier: GPL-3.0-or-later
// PolkitAuthority through org.freedesktop.PolicyKit1 on the system bus.
//
// - The bus tells the caller's user (GetConnectionUnixUser): root is authorized
//   there and then. The checks of one connection share one such question.
// - Anyone else is the subject "system-bus-name" of CheckAuthorization, with
//   user interaction allowed: polkit's agent may ask for a password, which is
//   why the reply may take as long as `timeoutMs`.
// - Those replies are bounded: at most kWaitingPerUser checks of one user and
//   kWaitingInAll in all wait for polkit, and kAskingInAll connections wait for
//   the bus's answer about their user; the excess is answered Busy at once.
//   The bus lets a connection wait for 128 replies: the service keeps room for
//   its other calls, and a user whose dialogue stays open for minutes leaves
//   room for everyone else.
// - A D-Bus failure becomes Decision::Failed with the error's name in the
//   reason. Refusals and failures are logged in "ventaro.auth" once per user
//   and minute, not once per call.
#pragma once

#include <QDBusConnection>
#include <QHash>

#include <vector>

#include "LogThrottle.h"
#include "PolkitAuthority.h"

namespace ventaro {

class SystemBusPolkitAuthority : public PolkitAuthority
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.PolicyKit1";
    static constexpr char kPath[] = "/org/freedesktop/PolicyKit1/Authority";
    static constexpr char kInterface[] = "org.freedesktop.PolicyKit1.Authority";
    // Long enough for a user to type a password in the agent's dialogue.
    static constexpr int kDefaultTimeoutMs = 5 * 60 * 1000;
    static constexpr int kWaitingPerUser = 4;
    static constexpr int kWaitingInAll = 32;
    static constexpr int kAskingInAll = 32;
    static constexpr int kLogIntervalMs = 60 * 1000;

    explicit SystemBusPolkitAuthority(QString actionId, QObject* parent = nullptr);
    // Asks on `bus` instead of the system bus (tests).
    SystemBusPolkitAuthority(const QDBusConnection& bus, QString actionId,
                             int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);

    void checkAuthorization(const QString& systemBusName, Callback done) override;

private:
    void userKnown(const QString& systemBusName, const QDBusMessage& reply);
    void decide(const QString& systemBusName, uint user, const Callback& done);
    void askPolkit(const QString& systemBusName, uint user, const Callback& done);
    // Answers `done` from the event loop, as every answer comes.
    void answerLater(Callback done, Answer answer);
    // Logs `line` about `key` (a user) unless a line about it came within the interval.
    void logRefusal(const QString& key, const QString& line, bool warning);

    QDBusConnection m_bus;
    QString m_actionId;
    int m_timeoutMs;
    // The checks waiting for the bus to tell their caller's user, by caller.
    QHash<QString, std::vector<Callback>> m_asking;
    // The checks waiting for polkit, by user and in all.
    QHash<uint, int> m_waitingOf;
    int m_waiting = 0;
    LogThrottle m_logged{kLogIntervalMs};
};

} // namespace ventaro
