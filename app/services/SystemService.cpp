// SPDX-License-Identifier: GPL-3.0-or-later
#include "SystemService.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include "DBusInterface.h"
#include "Logging.h"

namespace ventaro {

namespace {

// The service may wait for polkit's agent to ask the user for a password.
constexpr int kChangeTimeoutMs = 15 * 60 * 1000;
constexpr int kReadTimeoutMs = 5000;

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
    auto* watcher = new QDBusPendingCallWatcher(pending, context);
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                     [watcher, answered = std::move(answered)] {
                         watcher->deleteLater();
                         answered(watcher->reply());
                     });
}

} // namespace

SystemService::SystemService(QDBusConnection bus, QObject* parent)
    : QObject(parent), m_bus(std::move(bus))
{
    if (!m_bus.isConnected() || !m_bus.interface()) {
        m_running = false;
        return;
    }
    const QString name = QString::fromLatin1(DBusInterface::kService);
    auto* watcher = new QDBusServiceWatcher(name, m_bus,
                                            QDBusServiceWatcher::WatchForRegistration |
                                                QDBusServiceWatcher::WatchForUnregistration,
                                            this);
    connect(watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] { setRunning(true); });
    connect(watcher, &QDBusServiceWatcher::serviceUnregistered, this,
            [this] { setRunning(false); });
    // An owner change that comes before this answer is newer than it.
    whenAnswered(m_bus.interface()->asyncCall(QStringLiteral("NameHasOwner"), name), this,
                 [this](const QDBusMessage& reply) {
                     if (m_running)
                         return;
                     setRunning(reply.type() == QDBusMessage::ReplyMessage &&
                                reply.arguments().value(0).toBool());
                 });
}

void SystemService::setRunning(bool running)
{
    if (m_running == running)
        return;
    m_running = running;
    qCInfo(lcStartup) << (running ? "the Ventaro system service runs: it controls the fans"
                                  : "no Ventaro system service: this instance controls the fans");
    emit runningChanged(running);
}

QString SystemService::explain(const QDBusMessage& reply)
{
    if (reply.errorName() == QLatin1String(DBusInterface::kNotAuthorizedError))
        return tr("The system service did not authorize the change: %1.").arg(reply.errorMessage());
    return tr("The system service did not make the change: %1.").arg(reply.errorMessage());
}

void SystemService::call(const QString& method, const QVariantList& arguments, Done done)
{
    QDBusMessage message = methodCall(QString::fromLatin1(DBusInterface::kInterface), method);
    message.setArguments(arguments);
    message.setInteractiveAuthorizationAllowed(true);
    whenAnswered(m_bus.asyncCall(message, kChangeTimeoutMs), this,
                 [method, done = std::move(done)](const QDBusMessage& reply) {
                     QString error;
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
    get << QString::fromLatin1(DBusInterface::kInterface) << name;
    whenAnswered(m_bus.asyncCall(get, kReadTimeoutMs), this,
                 [name, answered = std::move(answered)](const QDBusMessage& reply) {
                     if (reply.type() == QDBusMessage::ErrorMessage) {
                         const QString error = explain(reply);
                         qCWarning(lcSmc).noquote()
                             << "the system service's" << name << "could not be read:" << error;
                         answered({}, error);
                         return;
                     }
                     answered(qdbus_cast<QDBusVariant>(reply.arguments().value(0)).variant(), {});
                 });
}

void SystemService::toggleAutomaticControl(Done done)
{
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
