// SPDX-License-Identifier: GPL-3.0-or-later
// The Ventaro system service as a desktop instance sees it: whether it runs
// (whether org.ventaro.Ventaro has an owner on the system bus), and the calls
// that ask it to change the mode, the fans or the sensor automatic control
// follows.
//
// The first answer comes from an asynchronous NameHasOwner, so that start-up
// never waits for the bus; later ones from the bus's owner changes. The calls
// are asynchronous too: the service asks polkit, whose agent may ask the user
// for a password.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QVariantList>

#include <functional>
#include <optional>

class QDBusMessage;

namespace ventaro {

class SystemService : public QObject
{
    Q_OBJECT

public:
    // How a call ended: empty when it did what it asked, otherwise what the
    // user is told.
    using Done = std::function<void(const QString& error)>;

    // Watches the service's name on `bus` (the system bus; a private one in
    // tests). A bus that is not connected has no service.
    explicit SystemService(QDBusConnection bus, QObject* parent = nullptr);

    // Whether the service runs; empty until the bus has answered.
    std::optional<bool> isRunning() const { return m_running; }

    // The service's methods. `mode` is "auto" or "manual".
    void selectMode(const QString& mode, Done done = {});
    void startAutomaticControl(Done done = {});
    void stopAutomaticControl(Done done = {});
    // Starts automatic control when the service's controller is stopped, stops
    // it when it runs (the Start/Stop button).
    void toggleAutomaticControl(Done done = {});
    void setSpeed(int rpm, Done done = {});
    // `sensor` is "cpu", "hottest" or a sensor's key, as in "ControlSensor".
    void setControlSensor(const QString& sensor, Done done = {});
    // The service's "ControlSensor"; empty when it could not be read.
    void readControlSensor(std::function<void(const QString& sensor)> answered);

    // The text a failed reply of the service becomes.
    static QString explain(const QDBusMessage& reply);

signals:
    // The bus's first answer, then each start and end of the service.
    void runningChanged(bool running);

private:
    void setRunning(bool running);
    void call(const QString& method, const QVariantList& arguments, Done done);
    // Reads the service's property `name`: its value, or the error the user is told.
    void readProperty(const QString& name,
                      std::function<void(const QVariant& value, const QString& error)> answered);

    QDBusConnection m_bus;
    std::optional<bool> m_running;
};

} // namespace ventaro
