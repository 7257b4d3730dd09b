// SPDX-License-Identifier: GPL-3.0-or-later
#include "FreedesktopNotifier.h"

#include "Logging.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusReply>

namespace ventaro {

FreedesktopNotifier::FreedesktopNotifier(QObject* parent)
    : FreedesktopNotifier(QDBusConnection::sessionBus(), parent)
{}

// Nothing is sent on the bus until a method is called.
FreedesktopNotifier::FreedesktopNotifier(const QDBusConnection& bus, QObject* parent)
    : Notifier(parent), m_bus(bus)
{}

bool FreedesktopNotifier::isRunning() const
{
    // Without a connection or bus interface the service counts as not running; an error reply also
    // counts as not running.
    if (!m_bus.isConnected() || !m_bus.interface())
        return false;
    const QDBusReply<bool> owned =
        m_bus.interface()->isServiceRegistered(QString::fromLatin1(kService));
    return owned.isValid() && owned.value();
}

bool FreedesktopNotifier::isInstalled() const
{
    // A running service is installed; otherwise the bus daemon's activatable names count, so a
    // service D-Bus would start on demand is installed too.
    if (isRunning())
        return true;
    if (!m_bus.isConnected())
        return false;
    const QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("ListActivatableNames"));
    const QDBusReply<QStringList> names = m_bus.call(call);
    return names.isValid() && names.value().contains(QString::fromLatin1(kService));
}

void FreedesktopNotifier::registerApplication(const QVariantMap& registration)
{
    // Registering again replaces every value; missing keys give empty lists, so notify() then
    // drops every notice.
    m_applicationName = registration.value(QStringLiteral("ApplicationName")).toString();
    m_allNames = registration.value(QStringLiteral("AllNotifications")).toStringList();
    m_defaultNames = registration.value(QStringLiteral("DefaultNotifications")).toStringList();
    m_registered = true;
}

uchar FreedesktopNotifier::urgencyForPriority(int priority, bool sticky)
{
    // For example, priority -1 gives 0, 0 or 1 gives 1, 2 with sticky gives 2, and 2 without
    // sticky gives 1.
    if (priority <= -1)
        return 0;
    // Servers never let a critical notice expire: only a sticky one may be.
    if (priority >= 2 && sticky)
        return 2;
    return 1;
}

void FreedesktopNotifier::notify(const QString& title, const QString& description,
                                 const QString& notificationName, int priority, bool sticky)
{
    if (!m_registered) {
        qCDebug(lcNotify) << "Dropping notice" << notificationName
                          << "- the application is not registered";
        return;
    }
    // A name must be in both lists: one that is known but not enabled by default is dropped.
    if (!m_allNames.contains(notificationName) || !m_defaultNames.contains(notificationName)) {
        qCDebug(lcNotify) << "Dropping notice" << notificationName
                          << "- not an enabled notification name";
        return;
    }
    QVariantMap hints;
    hints.insert(QStringLiteral("urgency"),
                 QVariant::fromValue<uchar>(urgencyForPriority(priority, sticky)));
    hints.insert(QString::fromLatin1(kNameHint), notificationName);
    if (!m_desktopEntry.isEmpty())
        hints.insert(QStringLiteral("desktop-entry"), m_desktopEntry);

    // The replaces_id taken from m_shown is 0 for a title not yet shown, which asks for a new
    // notice.
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromLatin1(kService), QString::fromLatin1(kPath),
                                       QString::fromLatin1(kInterface), QStringLiteral("Notify"));
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout).
    // A notice with the title of one still on screen replaces it, so a warning
    // repeated while the CPU stays hot never piles up.
    call << m_applicationName << m_shown.value(title) << QString() << title << description
         << QStringList() << hints << (sticky ? 0 : -1);

    // The call is asynchronous, so notify() returns at once; the watcher is deleted once the reply
    // arrives.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, title](QDBusPendingCallWatcher* finished) {
                finished->deleteLater();
                const QDBusPendingReply<uint> reply = *finished;
                if (reply.isError()) {
                    const QDBusError error = reply.error();
                    qCWarning(lcNotify).noquote()
                        << "Notification failed:" << error.name() << error.message();
                    emit failed(error.name());
                    return;
                }
                // The id is recorded only on success, so that the next notice with this title
                // replaces this one.
                m_shown.insert(title, reply.value());
                emit delivered(reply.value());
            });
}

} // namespace ventaro
