// SPDX-License-Identifier: GPL-3.0-or-later
// The running application on the session bus: the object /org/ventaro/Ventaro
// with the interface org.ventaro.Ventaro, for scripts and the command line.
//
// Unknown readings: a fan speed that could not be read is -1, a CPU
// temperature that could not be read is NaN, and LastTarget is -1 while
// automatic control has no target (stopped, or its last step failed to read).
// After each monitor pass, one PropertiesChanged carries the properties that
// changed since the last one; a pass that changed nothing sends none.
// Every method that writes goes through the authorization exactly as the
// windows' controls do: it never bypasses the panel, the keyring or sudo.
// SetSpeed answers once its writes have ended: when they wait for the
// administrator password, PasswordRequested tells the caller so, and a cancelled
// panel answers with kNotAuthorizedError. A speed that a later SetSpeed (or
// the windows) replaced before it was written answers kSupersededError as soon
// as it is replaced: the fans take the later one.
// Exported by the system service, the object is open to every user: with a
// polkit authority among its subsystems, each call of a method that changes a
// fan, the mode or the sensor followed first asks it whether the caller may
// (root always may), and a caller it does not authorize gets
// kNotAuthorizedError. The properties stay readable by all.
//
// The temperature sensors: Temperatures holds every present sensor (one that
// has read a temperature at least once) by key, NaN while its reading is
// unknown. Reading it makes the passes of the next minute read every sensor,
// and runs a pass now when the last one did not, so that the answer is fresh.
// It is left out of PropertiesChanged: its values move at every pass, and
// outside that minute the passes do not read them. The sensor automatic
// control follows is chosen with SetControlSensor, not by writing the
// ControlSensor property: QtDBus answers a property's Set itself, so such a
// write could neither be checked with polkit nor refused with a reason (the
// system bus's policy allows only Get and GetAll on the properties anyway).
//
// A text argument longer than any valid one (kLongestArgument) is refused
// with InvalidArgs before anything else, and no answer repeats an argument
// beyond that length: an answer the bus cannot carry would cost the service
// its connection. The properties' Get and GetAll are answered the same way
// (BusProperties), not by QtDBus, whose errors repeat the names asked for.
#pragma once

#include <QDBusConnection>
#include <QDBusContext>
#include <QDBusMessage>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace ventaro {

class Authorization;
class AutomaticControl;
class BusProperties;
class FanMonitor;
class ManualControl;
class PolkitAuthority;
class Settings;
struct FanReadings;
struct MachineProfile;

class DBusInterface : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.ventaro.Ventaro")
    // First: GetAll reads the properties in this order, and the pass that
    // reading Temperatures may run then brings the others up to date too.
    Q_PROPERTY(QMap<QString, double> Temperatures READ Temperatures)
    Q_PROPERTY(QList<int> FanSpeeds READ FanSpeeds)
    Q_PROPERTY(double CpuTemperature READ CpuTemperature)
    Q_PROPERTY(QString Mode READ Mode)
    Q_PROPERTY(bool AutomaticControlRunning READ AutomaticControlRunning)
    Q_PROPERTY(int LastTarget READ LastTarget)
    Q_PROPERTY(QMap<QString, QString> SensorNames READ SensorNames)
    Q_PROPERTY(QString ControlSensor READ ControlSensor)
    Q_PROPERTY(QString FollowedSensor READ FollowedSensor)

public:
    static constexpr char kService[] = "org.ventaro.Ventaro";
    static constexpr char kPath[] = "/org/ventaro/Ventaro";
    static constexpr char kInterface[] = "org.ventaro.Ventaro";
    static constexpr char kNotAuthorizedError[] = "org.ventaro.Ventaro.Error.NotAuthorized";
    // A SetSpeed whose speed a later one replaced before it was written.
    static constexpr char kSupersededError[] = "org.ventaro.Ventaro.Error.Superseded";
    // The polkit action that changing the fans or the mode needs.
    static constexpr char kControlAction[] = "org.ventaro.Ventaro.control";
    // The longest text argument a method takes ("automatic", a sensor's key)
    // with room to spare; a longer one is refused without being repeated.
    static constexpr qsizetype kLongestArgument = 64;

    // Starts following the controller's passes; call after awakeFromNib().
    // What the object reads and drives; on a machine the application does not
    // run on, the core's objects are absent.
    struct Subsystems
    {
        const MachineProfile* profile = nullptr;
        FanMonitor* monitor = nullptr;
        Authorization* authorization = nullptr;
        AutomaticControl* automatic = nullptr;
        ManualControl* manual = nullptr;
        // What a second start asks for: the main window, unless a window of
        // the application is on screen.
        std::function<void()> showMainWindow;
        // Who may change the fans, on the system bus; null on the session bus,
        // where every caller is the user.
        PolkitAuthority* callers = nullptr;
        // Where the sensor followed is kept ("ControlSensor").
        Settings* settings = nullptr;
    };

    explicit DBusInterface(Subsystems subsystems, QObject* parent = nullptr);

    // Exports the object on `bus`; false (logged) when it cannot.
    bool exportOn(QDBusConnection bus);

    QList<int> FanSpeeds() const;
    double CpuTemperature() const;
    // "manual" or "automatic".
    QString Mode() const;
    bool AutomaticControlRunning() const;
    int LastTarget() const;
    // Every present sensor's temperature in °C by key, NaN while unknown,
    // fresh (see above).
    QMap<QString, double> Temperatures();
    // The present sensors' readable names by key.
    QMap<QString, QString> SensorNames() const;
    // The setting "ControlSensor" as automatic control takes it: "cpu",
    // "hottest" or a key.
    QString ControlSensor() const;
    // The sensor automatic control follows as the last pass found it (with
    // "hottest", the hottest then); empty before the first pass.
    QString FollowedSensor() const;

public slots:
    // "auto"/"automatic" or "manual".
    void SelectMode(const QString& mode);
    // Selects automatic mode if needed and starts the controller.
    void StartAutomaticControl();
    void StopAutomaticControl();
    // Makes `rpm` both fans' manual speed and writes it, as the Apply button
    // does; answers when the writes have ended.
    void SetSpeed(int rpm);
    // Stores "ControlSensor": "cpu", "hottest" or the key of a present sensor;
    // automatic control follows it from its next step. Anything else is
    // refused with InvalidArgs.
    void SetControlSensor(const QString& sensor);
    void ShowMainWindow();

signals:
    // A SetSpeed waits for the administrator password, asked for in the window.
    void PasswordRequested();

private:
    // Answers one call, at once or after the authorization.
    struct Answer
    {
        QDBusConnection bus;
        QDBusMessage call;
        void done() const;
        void error(const QString& name, const QString& text) const;
    };

    void passRead(const ventaro::FanReadings& readings);
    void namePresentSensors();
    // Runs `change` for this call once the callers' authority allows it; it
    // must answer through the Answer it receives.
    void whenAuthorized(std::function<void(const Answer&)> change);
    void applySpeed(int rpm, const Answer& answer);
    // Why `sensor` cannot be followed here; empty when it can.
    QString controlSensorRefusal(const QString& sensor) const;
    // False (with a D-Bus error sent) on a machine the application does not run on.
    bool running();
    // False (with InvalidArgs sent, which does not repeat it) when `argument`,
    // the `what` of the call, is longer than any valid one.
    bool shortEnough(const QString& argument, const char* what);

    Subsystems m_core;
    QDBusConnection m_bus{QString()};
    // Get and GetAll, answered without repeating a long name; a child.
    BusProperties* m_properties = nullptr;
    // SetSpeed calls not answered yet.
    int m_unanswered = 0;
    QList<int> m_speeds;
    double m_celsius;
    // Of the last pass that read every sensor, once one did.
    QMap<QString, double> m_temperatures;
    bool m_sawAllSensors = false;
    QMap<QString, QString> m_sensorNames;
    // The values of the last PropertiesChanged (empty before the first).
    QVariantMap m_announced;
};

} // namespace ventaro
