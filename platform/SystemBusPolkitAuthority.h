// SPDX-License-Identifier: GPL-3.0-or-later
// PolkitAuthority through org.freedesktop.PolicyKit1 on the system bus.
//
// - The bus tells the caller's user (GetConnectionUnixUser): root is authorized
//   there and then.
// - Anyone else is the subject "system-bus-name" of CheckAuthorization, with
//   user interaction allowed: polkit's agent may ask for a password, which is
//   why the reply may take as long as `timeoutMs`.
// - A D-Bus failure becomes Decision::Failed with the error's name in the
//   reason, and is logged in "ventaro.auth".
#pragma once

#include <QDBusConnection>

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

    explicit SystemBusPolkitAuthority(QString actionId, QObject* parent = nullptr);
    // Asks on `bus` instead of the system bus (tests).
    SystemBusPolkitAuthority(const QDBusConnection& bus, QString actionId,
                             int timeoutMs = kDefaultTimeoutMs, QObject* parent = nullptr);

    void checkAuthorization(const QString& systemBusName, Callback done) override;

private:
    void askPolkit(const QString& systemBusName, const Callback& done);

    QDBusConnection m_bus;
    QString m_actionId;
    int m_timeoutMs;
};

} // namespace ventaro
