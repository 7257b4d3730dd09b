// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "DBusInterface.h"
#include "Logging.h"

namespace ventaro {

namespace {

// systemd's manager, at a fixed name and path, answers Subscribe and GetUnit. A unit's ActiveState
// is read from kSystemdUnit on the object path that GetUnit returns.
constexpr QLatin1String kSystemd("org.freedesktop.systemd1");
constexpr QLatin1String kSystemdPath("/org/freedesktop/systemd1");
constexpr QLatin1String kSystemdManager("org.freedesktop.systemd1.Manager");
constexpr QLatin1String kSystemdUnit("org.freedesktop.systemd1.Unit");

// Every state but "inactive" and "failed" may have the service's process:
// starting, running, stopping (restoring the fans) or about to be started again.
bool unitRuns(const QVariant& activeState)
{
    // A value that is not a string, such as an invalid variant, gives an empty state and so counts
    // as not running.
    const QString state = activeState.toString();
    return !state.isEmpty() && state != QLatin1String("inactive") &&
           state != QLatin1String("failed");
}

// The service may wait for polkit's agent to ask the user for a password.
constexpr int kChangeTimeoutMs = 15 * 60 * 1000;
// Reads of state and properties give up after five seconds, unlike changes, which may wait for a
// password.
constexpr int kReadTimeoutMs = 5000;

// Addresses the Ventaro service's own name and object path; the caller picks the interface, either
// the service's or the standard Properties one.
QDBusMessage methodCall(const QString& interface, const QString& method)
{
    return QDBusMessage::createMethodCall(QString::fromLatin1(DBusInterface::kService),
                                          QString::fromLatin1(DBusInterface::kPath), interface,
                                          method);
}

// Runs `answered` with the reply of `pending` once it comes.
void whenAnswered(const QDBusPendingCall& pending, QObject* context,
                  std::function<void(const QDBusMessage&)> answered)
{
    // The watcher is a child of `context`, so if the context is destroyed first the watcher goes
    // with it and `answered` never runs after that.
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered = std::move(answered)] {
                         // deleteLater deletes only once control is back in the event loop, so the
                         // reply read on the next line is still valid.
                         watcher->deleteLater();
                         answered(watcher->reply());
                     });
}

} // namespace

SystemService::SystemService(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    // Without a connection, m_running is set to false at once and no signal is emitted. Nothing is
    // watched, so it stays false.
    if (!m_bus.isConnected() || !m_bus.interface()) {
        m_running = false;
        return;
    }
    const QString name = QString::fromLatin1(DBusInterface::kService);
    auto* watcher = new QDBusServiceWatcher(name, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    // A registration is newer than any pending NameHasOwner answer, so it is recorded at once.
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        m_nameOwned = true;
        update();
        // A unit loaded since the first look: followed from now on.
        if (m_unitPath.isEmpty())
            findUnit(false);
    });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this, [this] {
        m_nameOwned = false;
        update();
    });
    // An owner change that comes before this answer is newer than it.
    whenAnswered(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), name), this,
                 [this](const QDBusMessage& reply) {
                     // If a watcher event has already given m_nameOwned a value, this older answer
                     // is dropped. An error reply counts as no owner.
                     if (m_nameOwned)
                         return;
                     m_nameOwned = reply.type() == QDBusMessage::ReplyMessage &&
                                   reply.arguments().value(0).toBool();
                     update();
                 });
    // systemd tells a unit's changes only to those who subscribed.
    m_bus.asyncCall(QDBusMessage::createMethodCall(kSystemd, kSystemdPath, kSystemdManager,
                                                   QStringLiteral("Subscribe")));
    // The Subscribe reply is not awaited. This first unit look and NameHasOwner together make up
    // the first answer.
    findUnit(true);
}

void SystemService::findUnit(bool first)
{
    QDBusMessage getUnit = QDBusMessage::createMethodCall(kSystemd, kSystemdPath, kSystemdManager,
                                                          QStringLiteral("GetUnit"));
    getUnit << QString::fromLatin1(kUnit);
    whenAnswered(
        m_bus.asyncCall(getUnit, kReadTimeoutMs), this, [this, first](const QDBusMessage& reply) {
            // No systemd, or the unit is not loaded: not running as a unit.
            if (reply.type() != QDBusMessage::ReplyMessage || !m_unitPath.isEmpty()) {
                // Only the first look marks the unit as looked at, so a later look that fails
                // changes nothing. A reply that comes after a path is already known keeps the
                // earlier path and does not subscribe twice.
                if (first) {
                    m_unitLooked = true;
                    update();
                }
                return;
            }
            m_unitPath = reply.arguments().value(0).value<QDBusObjectPath>().path();
            // The string-based SLOT form needs unitChanged declared as a slot with exactly these
            // argument types. The unit's changes on every interface arrive there and are filtered.
            m_bus.connect(kSystemd, m_unitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                          QStringLiteral("PropertiesChanged"), this,
                          SLOT(unitChanged(QString, QVariantMap, QStringList)));
            // With `first` set, the first look ends only once this state read has answered.
            readUnitState(first);
        });
}

void SystemService::readUnitState(bool first)
{
    QDBusMessage get = QDBusMessage::createMethodCall(
        kSystemd, m_unitPath, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    get << QString(kSystemdUnit) << QStringLiteral("ActiveState");
    whenAnswered(
        m_bus.asyncCall(get, kReadTimeoutMs), this, [this, first](const QDBusMessage& reply) {
            // A failed read keeps the last known m_unitRuns (false at first) but still ends the
            // first look, so a silent systemd cannot hold back the first answer.
            if (reply.type() == QDBusMessage::ReplyMessage)
                m_unitRuns =
                    unitRuns(qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant());
            if (first)
                m_unitLooked = true;
            update();
        });
}

void SystemService::unitChanged(const QString& interface, const QVariantMap& changed,
                                const QStringList& invalidated)
{
    // PropertiesChanged covers every interface of the unit object; ActiveState belongs to the Unit
    // interface.
    if (interface != kSystemdUnit)
        return;
    if (changed.contains(QStringLiteral("ActiveState"))) {
        m_unitRuns = unitRuns(changed.value(QStringLiteral("ActiveState")));
        update();
    } else if (invalidated.contains(QStringLiteral("ActiveState"))) {
        readUnitState(false);
    }
}

void SystemService::update()
{
    // The first answer waits for both looks.
    if (!m_nameOwned || !m_unitLooked)
        return;
    setRunning(*m_nameOwned || m_unitRuns);
}

void SystemService::setRunning(bool running)
{
    // An empty m_running never equals a bool, so runningChanged fires once with the first answer
    // and afterwards only on real changes.
    if (m_running == running)
        return;
    m_running = running;
    qCInfo(lcStartup) << (running ? "the Ventaro system service runs: it controls the fans"
                                  : "no Ventaro system service: this instance controls the fans");
    emit runningChanged(running);
}

QString SystemService::explain(const QDBusMessage& reply)
{
    // Only the service's not-authorized error gets its own wording; every other error, a timeout
    // included, gets the general one.
    if (reply.errorName() == QLatin1String(DBusInterface::kNotAuthorizedError))
        return tr("The system service did not authorize the change: %1.").arg(reply.errorMessage());
    return tr("The system service did not make the change: %1.").arg(reply.errorMessage());
}

void SystemService::call(const QString& method, const QVariantList& arguments, Done done)
{
    QDBusMessage message = methodCall(QString::fromLatin1(DBusInterface::kInterface), method);
    message.setArguments(arguments);
    // Allows polkit to ask the user for a password, which is why this call may wait up to fifteen
    // minutes.
    message.setInteractiveAuthorizationAllowed(true);
    whenAnswered(m_bus.asyncCall(message, kChangeTimeoutMs), this,
                 [method, done = std::move(done)](const QDBusMessage& reply) {
                     QString error;
                     // Only an error reply fills `error`. On success `done` receives an empty
                     // string, and `done` itself may be empty.
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         error = explain(reply);
                         qCWarning(lcSmc).noquote()
                             << "the system service's" << method << "failed:" << error;
                     }
                     if (done)
                         done(error);
                 });
}

void SystemService::selectMode(const QString& mode, Done done)
{
    call(QStringLiteral("SelectMode"), {mode}, std::move(done));
}

void SystemService::startAutomaticControl(Done done)
{
    call(QStringLiteral("StartAutomaticControl"), {}, std::move(done));
}

void SystemService::stopAutomaticControl(Done done)
{
    call(QStringLiteral("StopAutomaticControl"), {}, std::move(done));
}

void SystemService::readProperty(
    const QString& name, std::function<void(const QVariant& value, const QString& error)> answered)
{
    QDBusMessage get =
        methodCall(QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Properties.Get takes the interface and the property name and returns the value wrapped in a
    // D-Bus variant, which is unwrapped below on success.
    get << QString::fromLatin1(DBusInterface::kInterface) << name;
    whenAnswered(m_bus.asyncCall(get, kReadTimeoutMs), this,
                 [name, answered = std::move(answered)](const QDBusMessage& reply) {
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         const QString error = explain(reply);
                         qCWarning(lcSmc).noquote()
                             << "the system service's" << name << "could not be read:" << error;
                         // A failed read hands over an invalid QVariant together with the error
                         // text.
                         answered({}, error);
                         return;
                     }
                     answered(qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant(), {});
                 });
}

void SystemService::toggleAutomaticControl(Done done)
{
    // The choice comes from the service's own state, read at the moment of the request. A read
    // error goes straight to `done`, and nothing is changed.
    readProperty(
        QStringLiteral("AutomaticControlRunning"),
        [this, done = std::move(done)](const QVariant& running, const QString& error) mutable {
            if (!error.isEmpty()) {
                if (done)
                    done(error);
                return;
            }
            if (running.toBool())
                stopAutomaticControl(std::move(done));
            else
                startAutomaticControl(std::move(done));
        });
}

void SystemService::setSpeed(int rpm, Done done)
{
    call(QStringLiteral("SetSpeed"), {rpm}, std::move(done));
}

void SystemService::setControlSensor(const QString& sensor, Done done)
{
    call(QStringLiteral("SetControlSensor"), {sensor}, std::move(done));
}

void SystemService::readControlSensor(std::function<void(const QString& sensor)> answered)
{
    readProperty(QStringLiteral("ControlSensor"),
                 [answered = std::move(answered)](const QVariant& sensor, const QString&) {
                     answered(sensor.toString());
                 });
}

} // namespace ventaro
