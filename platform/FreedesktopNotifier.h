// SPDX-License-Identifier: GPL-3.0-or-later
// Notifier on the desktop notification service (org.freedesktop.Notifications on
// the session bus).
//
// - installed: the service name has an owner or the bus can activate it;
//   running: it has an owner. Both ask the bus synchronously.
// - priority -> urgency hint (a byte): <= -1 low (0), 0 and 1 normal (1), >= 2 critical (2).
// - sticky -> expire_timeout 0 (never expires); otherwise -1 (the server's default).
// - The registered "ApplicationName" is sent as app_name; the notice's name travels in
//   the hint "x-ventaro-notification-name"; the hint "desktop-entry" names the
//   application's desktop file (default "ventaro").
// - Notify is called asynchronously; a failure is logged with its D-Bus error name
//   in the category "ventaro.notify" and signalled by failed().
#pragma once

#include "Logging.h"
#include <QDBusConnection>
#include <QStringList>

#include "Notifier.h"

namespace ventaro {

class FreedesktopNotifier : public Notifier
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.Notifications";
    static constexpr char kPath[] = "/org/freedesktop/Notifications";
    static constexpr char kInterface[] = "org.freedesktop.Notifications";
    static constexpr char kNameHint[] = "x-ventaro-notification-name";

    explicit FreedesktopNotifier(QObject* parent = nullptr);
    // Talks to the service on `bus` instead of the session bus (tests).
    explicit FreedesktopNotifier(const QDBusConnection& bus, QObject* parent = nullptr);

    bool isInstalled() const override;
    bool isRunning() const override;
    void registerApplication(const QVariantMap& registration) override;
    void notify(const QString& title, const QString& description, const QString& notificationName,
                int priority, bool sticky) override;

    void setDesktopEntry(const QString& desktopEntry) { m_desktopEntry = desktopEntry; }

    // The urgency byte sent for a priority.
    static uchar urgencyForPriority(int priority, bool sticky);

signals:
    // The server accepted a notice and gave it `id`.
    void delivered(uint id);
    // The server refused a notice or could not be reached.
    void failed(const QString& errorName);

private:
    QDBusConnection m_bus;
    QString m_applicationName;
    QStringList m_allNames;
    QStringList m_defaultNames;
    bool m_registered = false;
    QString m_desktopEntry = QStringLiteral("org.ventaro.Ventaro");
    // The id of the last notice shown under each title.
    QHash<QString, uint> m_shown;
};

} // namespace ventaro
