// SPDX-License-Identifier: GPL-3.0-or-later
// The Ventaro system service as a desktop instance sees it: whether it runs,
// and the calls that ask it to change the mode, the fans or the sensor
// automatic control follows.
//
// It runs while org.ventaro.Ventaro has an owner on the system bus, and also
// while systemd's unit ventaro.service is active, starting, stopping or
// waiting to be started again: a service that lost its name (the bus dropped
// it) may still be writing or restoring the fans on its way out, and systemd
// starts it again. Without systemd on the bus the name alone decides.
//
// The first answer comes from an asynchronous NameHasOwner and a look at the
// unit, so that start-up never waits for the bus; later ones from the bus's
// owner changes and the unit's. The calls are asynchronous too: the service
// asks polkit, whose agent may ask the user for a password.
#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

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

    // The unit systemd runs the service as.
    static constexpr char kUnit[] = "ventaro.service";

signals:
    // The bus's first answer, then each start and end of the service.
    void runningChanged(bool running);

private:
    // Whether the name has an owner, or the unit runs, has changed.
    void update();
    void setRunning(bool running);
    // Finds the unit's object and follows its ActiveState; `first` ends the
    // first answer when done.
    void findUnit(bool first);
    void readUnitState(bool first);

private slots:
    void unitChanged(const QString& interface, const QVariantMap& changed,
                     const QStringList& invalidated);

private:
    void call(const QString& method, const QVariantList& arguments, Done done);
    // Reads the service's property `name`: its value, or the error the user is told.
    void readProperty(const QString& name,
                      std::function<void(const QVariant& value, const QString& error)> answered);

    QDBusConnection m_bus;
    std::optional<bool> m_running;
    std::optional<bool> m_nameOwned;
    bool m_unitRuns = false;
    // The first look at the unit has ended.
    bool m_unitLooked = false;
    // The unit's object path, once systemd has named it.
    QString m_unitPath;
};

} // namespace ventaro
