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

// The flags argument of CheckAuthorization: 1 lets polkit's agent ask the user to authenticate,
// which is why these calls get a long timeout.
constexpr uint kAllowUserInteraction = 1;

// Calls `handle` with the reply once it arrives; nothing once `context` is gone.
template <class Handler>
void whenAnswered(const QDBusPendingCall& call, QObject* context, Handler handle)
{
    // The watcher is a child of `context`, and the connection uses `context` as receiver, so
    // destroying `context` drops both the watcher and the handler before any reply is handled.
    auto* watcher = new QDBusPendingCallWatcher(call, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, handle = std::move(handle)] {
                         // deleteLater rather than delete, because the watcher is still emitting
                         // finished; reply() is read before the deletion happens on a later turn
                         // of the event loop.
                         watcher->deleteLater();
                         handle(watcher->reply());
                     });
}

// Turns a D-Bus error reply into a reason. An absent service and a timeout get their own wording,
// and any other error shows its name and message; e.g. a call outliving m_timeoutMs gives "polkit
// did not answer in time (org.freedesktop.DBus.Error.NoReply)".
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
    // The subject is a (kind, details) structure: the kind "system-bus-name" with a "name" entry
    // that holds the bus name being checked.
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
    // An empty a{ss} map, so polkit gets no details.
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
    // One question about a connection's user at a time: its other checks wait
    // for the same answer.
    if (const auto asking = m_asking.find(systemBusName); asking != m_asking.end()) {
        asking->push_back(std::move(done));
        return;
    }
    // The limit counts distinct callers whose user is still unknown, not checks, since a caller
    // already asking joined its entry above without counting. Busy goes through answerLater, so
    // `done` never runs inside checkAuthorization.
    if (m_asking.size() >= kAskingInAll) {
        const QString reason =
            QStringLiteral("too many callers wait for their authorization: try again shortly");
        // The shared key "asking" makes these lines one throttled stream, whoever the caller is.
        logRefusal(QStringLiteral("asking"), reason, true);
        answerLater(std::move(done), {Decision::Busy, reason});
        return;
    }
    // The entry exists from this point, so any later check of the same name joins it until
    // userKnown takes it.
    m_asking[systemBusName].push_back(std::move(done));
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixUser"));
    call << systemBusName;
    whenAnswered(m_bus.asyncCall(call), this, [this, systemBusName](const QDBusMessage& reply) {
        userKnown(systemBusName, reply);
    });
}

void SystemBusPolkitAuthority::userKnown(const QString& systemBusName, const QDBusMessage& reply)
{
    // The entry is taken out before any callback runs, so a check arriving during or after these
    // answers starts a new question instead of joining a list already answered.
    const std::vector<Callback> waiting = m_asking.take(systemBusName);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        const QString reason = QStringLiteral("the bus does not know the caller's user: %1: %2")
                                   .arg(reply.errorName(), reply.errorMessage());
        logRefusal(systemBusName,
                   QStringLiteral("Cannot check the caller's authorization: ") + reason, true);
        for (const Callback& done : waiting)
            done({Decision::Failed, reason});
        return;
    }
    // The uid is the reply's first argument. Each waiting check is then decided on its own, so
    // several checks of one caller may pass the per-user limit partly: with 4 slots free and 6
    // waiting, the last 2 are Busy.
    const uint user = reply.arguments().value(0).toUInt();
    for (const Callback& done : waiting)
        decide(systemBusName, user, done);
}

void SystemBusPolkitAuthority::decide(const QString& systemBusName, uint user, const Callback& done)
{
    // uid 0 is root: it is authorized without polkit and takes no slot in either limit.
    if (user == 0) {
        done({Decision::Authorized, QString()});
        return;
    }
    QString reason;
    // The per-user limit is tested before the global one, so a user at its own limit gets that
    // reason even when every global slot is taken too; e.g. the fifth pending check of one uid is
    // Busy.
    if (m_waitingOf.value(user) >= kWaitingPerUser)
        reason = QStringLiteral("%1 requests of this user already wait for polkit's answer (its "
                                "authentication dialogue may be open): answer them first")
                     .arg(kWaitingPerUser);
    else if (m_waiting >= kWaitingInAll)
        reason = QStringLiteral("too many requests wait for polkit's answer: try again shortly");
    if (!reason.isEmpty()) {
        // The uid is the throttle key, so each user gets at most one such line per interval.
        logRefusal(QString::number(user),
                   QStringLiteral("Refused a request of user %1 at once: %2").arg(user).arg(reason),
                   true);
        done({Decision::Busy, reason});
        return;
    }
    askPolkit(systemBusName, user, done);
}

void SystemBusPolkitAuthority::askPolkit(const QString& systemBusName, uint user,
                                         const Callback& done)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(kService), QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
        QStringLiteral("CheckAuthorization"));
    // The arguments follow CheckAuthorization(subject, action id, details, flags, cancellation
    // id), with an empty string as the cancellation id.
    call << QVariant::fromValue(subjectOf(systemBusName)) << m_actionId
         << QVariant::fromValue(noDetails()) << kAllowUserInteraction << QString();
    // Both counters rise before the call and fall in its reply handler, on an error as on an
    // answer, so each pending call holds one slot until it is answered.
    ++m_waitingOf[user];
    ++m_waiting;
    whenAnswered(m_bus.asyncCall(call, m_timeoutMs), this,
                 [this, user, done](const QDBusMessage& reply) {
                     --m_waiting;
                     // The entry is removed at zero, so m_waitingOf only holds users with checks
                     // still pending.
                     if (--m_waitingOf[user] == 0)
                         m_waitingOf.remove(user);
                     const QString who = QString::number(user);
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         const QString reason = polkitFailure(reply);
                         logRefusal(who,
                                    QStringLiteral("Cannot check the authorization of user %1: %2")
                                        .arg(user)
                                        .arg(reason),
                                    true);
                         done({Decision::Failed, reason});
                         return;
                     }
                     bool authorized = false;
                     bool challenge = false;
                     QMap<QString, QString> details;
                     // The result is the (bba{ss}) structure: authorized, challenge, details.
                     const auto result = reply.arguments().value(0).value<QDBusArgument>();
                     result.beginStructure();
                     result >> authorized >> challenge >> details;
                     result.endStructure();
                     if (authorized) {
                         done({Decision::Authorized, QString()});
                         return;
                     }
                     QString reason = QStringLiteral("polkit did not authorize %1").arg(m_actionId);
                     // "polkit.dismissed" set to "true" means the dialogue was closed. Otherwise a
                     // challenge without authorization means authentication was needed but no
                     // agent asked for it. Such refusals are logged as info, not warnings.
                     if (details.value(QStringLiteral("polkit.dismissed")) == QLatin1String("true"))
                         reason += QStringLiteral(": the authentication was dismissed");
                     else if (challenge)
                         reason += QStringLiteral(": it needs an authentication that no polkit "
                                                  "agent could ask for");
                     logRefusal(who, QStringLiteral("user %1: %2").arg(user).arg(reason), false);
                     done({Decision::NotAuthorized, reason});
                 });
}

void SystemBusPolkitAuthority::answerLater(Callback done, Answer answer)
{
    // A queued call on this object, so `done` runs on a later turn of the event loop, as the D-Bus
    // answers do. It never runs if this object is destroyed first.
    QMetaObject::invokeMethod(
        this, [done = std::move(done), answer = std::move(answer)] { done(answer); },
        Qt::QueuedConnection);
}

void SystemBusPolkitAuthority::logRefusal(const QString& key, const QString& line, bool warning)
{
    // An empty result drops the line. A count above zero is added as the number of lines skipped
    // since the last one; e.g. 3 gives "… (and 3 more since the last line)".
    const std::optional<int> unlogged = m_logged.admit(key);
    if (!unlogged)
        return;
    const QString text =
        *unlogged == 0 ? line
                       : line + QStringLiteral(" (and %1 more since the last line)").arg(*unlogged);
    if (warning)
        qCWarning(lcAuth).noquote() << text;
    else
        qCInfo(lcAuth).noquote() << text;
}

std::unique_ptr<PolkitAuthority> createPolkitAuthority(const QString& actionId, QObject* parent)
{
    return std::make_unique<SystemBusPolkitAuthority>(actionId, parent);
}

} // namespace ventaro
