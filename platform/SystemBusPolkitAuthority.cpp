// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemBusPolkitAuthority.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMap>
#include <QVariantMap>

#include "Logging.h"

namespace ventaro {

namespace {

constexpr uint kAllowUserInteraction = 1;

// Calls `handle` with the reply once it arrives; nothing once `context` is gone.
template <class Handler>
void whenAnswered(const QDBusPendingCall& call, QObject* context, Handler handle)
{
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, handle = std::move(handle)] {
                         watcher->deleteLater();
                         handle(watcher->reply());
                     });
}

PolkitAuthority::Answer failed(QString reason)
{
    qCWarning(lcAuth).noquote() << "Cannot check the caller's authorization:" << reason;
    return {PolkitAuthority::Decision::Failed, std::move(reason)};
}

QString polkitFailure(const QDBusMessage& reply)
{
    const QString name = reply.errorName();
    if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
        name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner"))
        return QStringLiteral("polkit is not running (%1)").arg(name);
    if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
        return QStringLiteral("polkit did not answer in time (%1)").arg(name);
    return QStringLiteral("polkit failed: %1: %2").arg(name, reply.errorMessage());
}

// The subject (sa{sv}) and the empty details (a{ss}) of CheckAuthorization.
QDBusArgument subjectOf(const QString& systemBusName)
{
    QDBusArgument subject;
    subject.beginStructure();
    subject << QStringLiteral("system-bus-name")
            << QVariantMap{{QStringLiteral("name"), systemBusName}};
    subject.endStructure();
    return subject;
}

QDBusArgument noDetails()
{
    QDBusArgument details;
    details << QMap<QString, QString>();
    return details;
}

} // namespace

SystemBusPolkitAuthority::SystemBusPolkitAuthority(QString actionId, QObject* parent)
    : SystemBusPolkitAuthority(QDBusConnection::systemBus(), std::move(actionId), kDefaultTimeoutMs,
                               parent)
{}

SystemBusPolkitAuthority::SystemBusPolkitAuthority(const QDBusConnection& bus, QString actionId,
                                                   int timeoutMs, QObject* parent)
    : PolkitAuthority(parent), m_bus(bus), m_actionId(std::move(actionId)), m_timeoutMs(timeoutMs)
{}

void SystemBusPolkitAuthority::checkAuthorization(const QString& systemBusName, Callback done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    call << systemBusName;
    whenAnswered(m_bus.asyncCall(call), this,
                 [this, systemBusName, done = std::move(done)](const QDBusMessage& reply) {
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         done(failed(QStringLiteral("the bus does not know the caller's user: "
                                                    "%1: %2")
                                         .arg(reply.errorName(), reply.errorMessage())));
                         return;
                     }
                     if (reply.arguments().value(0).toUInt() == 0) {
                         done({Decision::Authorized, QString()});
                         return;
                     }
                     askPolkit(systemBusName, done);
                 });
}

void SystemBusPolkitAuthority::askPolkit(const QString& systemBusName, const Callback& done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("CheckAuthorization"));
    call << QVariant::fromValue(subjectOf(systemBusName)) << m_actionId
         << QVariant::fromValue(noDetails()) << kAllowUserInteraction << QString();
    whenAnswered(m_bus.asyncCall(call, m_timeoutMs), this, [this, done](const QDBusMessage& reply) {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            done(failed(polkitFailure(reply)));
            return;
        }
        bool authorized = false;
        bool challenge = false;
        QMap<QString, QString> details;
        const auto result = reply.arguments().value(0).value<QDBusArgument>();
        result.beginStructure();
        result >> authorized >> challenge >> details;
        result.endStructure();
        if (authorized) {
            done({Decision::Authorized, QString()});
            return;
        }
        QString reason = QStringLiteral("polkit did not authorize %1").arg(m_actionId);
        if (details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
            reason += QStringLiteral(": the authentication was dismissed");
        else if (challenge)
            reason +=
                QStringLiteral(": it needs an authentication that no polkit agent could ask for");
        qCInfo(lcAuth).noquote() << reason;
        done({Decision::NotAuthorized, reason});
    });
}

std::unique_ptr<PolkitAuthority> createPolkitAuthority(const QString& actionId, QObject* parent)
{
    return std::make_unique<SystemBusPolkitAuthority>(actionId, parent);
}

} // namespace ventaro
