// SPDX-License-Identifier: GPL-3.0-or-later
#include "DBusInterface.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QPointer>

#include <cmath>
#include <limits>

#include "Authorization.h"
#include "AutomaticControl.h"
#include "BusProperties.h"
#include "ControlSensor.h"
#include "FanMonitor.h"
#include "Logging.h"
#include "MachineProfile.h"
#include "ManualControl.h"
#include "PolkitAuthority.h"
#include "PrivilegedWriter.h"
#include "SensorNames.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

namespace {

// QVariant's == takes two NaNs (an unknown temperature twice) as different.
bool sameValue(const QVariant& before, const QVariant& now)
{
    // Only two NaN doubles are taken as equal here, so a temperature that stays unknown from pass
    // to pass (NaN, then NaN) is not announced again each time; all other values fall through to
    // QVariant's own comparison.
    if (before.typeId() == QMetaType::Double && now.typeId() == QMetaType::Double &&
        std::isnan(before.toDouble()) && std::isnan(now.toDouble()))
        return true;
    // A key missing from m_announced gives an invalid QVariant, which equals none of the values,
    // so the first pass announces every property.
    return before == now;
}

} // namespace

// m_speeds gets one entry per fan, two when the profile has a second fan, otherwise one (including
// when there is no profile), each -1 until a pass reads it; m_celsius starts as NaN, the value for
// an unknown temperature.
DBusInterface::DBusInterface(Subsystems subsystems, QObject* parent)
    : QObject(parent), m_core(std::move(subsystems)),
      m_speeds(m_core.profile && m_core.profile->hasSecondFan() ? 2 : 1, -1),
      m_celsius(std::numeric_limits<double>::quiet_NaN())
{
    // The list and map property types have to be registered with the D-Bus type system before
    // QtDBus can marshal them in replies and in PropertiesChanged.
    qDBusRegisterMetaType<QList<int>>();
    qDBusRegisterMetaType<QMap<QString, double>>();
    qDBusRegisterMetaType<QMap<QString, QString>>();
    if (FanMonitor* monitor = m_core.monitor) {
        connect(monitor, &FanMonitor::readingsChanged, this, &DBusInterface::passRead);
        // The names change only as sensors first read sanely: kept, not made at each pass.
        connect(monitor, &FanMonitor::presentSensorsChanged, this,
                &DBusInterface::namePresentSensors);
        // Named once here as well, so SensorNames already lists the sensors present before the
        // monitor next reports a change.
        namePresentSensors();
    }
    if (Authorization* authorization = m_core.authorization)
        connect(authorization, &Authorization::passwordRequested, this, [this] {
            // m_unanswered is above zero only while a bus SetSpeed waits for its writes, so a
            // password asked for from the windows alone sends no signal.
            if (m_unanswered > 0)
                emit PasswordRequested();
        });
}

bool DBusInterface::exportOn(QDBusConnection bus)
{
    // Kept even when not connected: passRead() checks isConnected() and then sends no
    // PropertiesChanged.
    m_bus = bus;
    if (!bus.isConnected()) {
        qCWarning(lcWindows) << "no bus: Ventaro cannot be reached from the command line";
        return false;
    }
    // Made only once, so calling exportOn() again does not create a second object; it is made
    // before registerObject so it already exists when the object is exported.
    if (!m_properties)
        m_properties = new BusProperties(this, QString::fromLatin1(kInterface), bus);
    if (!bus.registerObject(QString::fromLatin1(kPath), this,
                            QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals |
                                QDBusConnection::ExportAllProperties |
                                QDBusConnection::ExportAdaptors)) {
        qCWarning(lcWindows) << "cannot export" << kPath << "on the bus" << bus.name() << ":"
                             << bus.lastError().message();
        return false;
    }
    return true;
}

QList<int> DBusInterface::FanSpeeds() const
{
    return m_speeds;
}

double DBusInterface::CpuTemperature() const
{
    return m_celsius;
}

QString DBusInterface::Mode() const
{
    const AutomaticControl* automatic = m_core.automatic;
    // Anything other than VALIDATE() returning Mode::Automatic, and also the absence of automatic
    // control, reads as "manual".
    return automatic && automatic->VALIDATE() == ventaro::Mode::Automatic
               ? QStringLiteral("automatic")
               : QStringLiteral("manual");
}

bool DBusInterface::AutomaticControlRunning() const
{
    const AutomaticControl* automatic = m_core.automatic;
    // With no automatic control, false, just as when it is stopped.
    return automatic && automatic->automatorTimer();
}

int DBusInterface::LastTarget() const
{
    const AutomaticControl* automatic = m_core.automatic;
    // -1 both when there is no automatic control and when lastTarget() holds no value.
    return automatic ? automatic->lastTarget().value_or(-1) : -1;
}

void DBusInterface::namePresentSensors()
{
    // Rebuilt from scratch, so a key that is no longer in presentSensors() loses its name.
    m_sensorNames.clear();
    for (const QByteArray& key : m_core.monitor->presentSensors())
        m_sensorNames.insert(QString::fromLatin1(key), sensorName(key));
}

QMap<QString, double> DBusInterface::Temperatures()
{
    // passRead() takes the values of the pass this may run; made after the
    // monitor's first passes, this object may have seen none that read them all.
    if (m_core.monitor)
        m_core.monitor->requestAllSensors(!m_sawAllSensors);
    return m_temperatures;
}

QMap<QString, QString> DBusInterface::SensorNames() const
{
    return m_sensorNames;
}

QString DBusInterface::ControlSensor() const
{
    // With no monitor the answer is "cpu", the same choice a fresh setting would give.
    return m_core.monitor ? m_core.monitor->controlSensor().text()
                          : QString(ventaro::ControlSensor::kCpu);
}

QString DBusInterface::FollowedSensor() const
{
    // Empty when there is no automatic control.
    return m_core.automatic ? QString::fromLatin1(m_core.automatic->followedSensor()) : QString();
}

void DBusInterface::passRead(const FanReadings& readings)
{
    // Runs only over the fans that m_speeds was sized for in the constructor; an entry whose rpm
    // was not read becomes -1.
    for (std::size_t fan = 0; fan < static_cast<std::size_t>(m_speeds.size()); ++fan)
        m_speeds[static_cast<qsizetype>(fan)] =
            readings.rpmRead[fan] ? static_cast<int>(readings.rpm[fan]) : -1;
    m_celsius =
        readings.temperatureRead ? readings.celsius : std::numeric_limits<double>::quiet_NaN();
    // m_temperatures is replaced only by a pass that read every sensor, so between such passes
    // Temperatures keeps the last complete set rather than a partial one.
    if (readings.allSensors) {
        m_sawAllSensors = true;
        m_temperatures.clear();
        for (auto sensor = readings.sensors.cbegin(); sensor != readings.sensors.cend(); ++sensor)
            m_temperatures.insert(
                QString::fromLatin1(sensor.key()),
                sensor.value().value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    // The cached values above are updated even without a bus, so the property getters still
    // answer.
    if (!m_bus.isConnected())
        return;
    // Only what changed since the last announcement: a fan at rest reads the
    // same from pass to pass, and a listener need not be woken for it.
    const QVariantMap now{
        {QStringLiteral("FanSpeeds"), QVariant::fromValue(m_speeds)},
        {QStringLiteral("CpuTemperature"), m_celsius},
        {QStringLiteral("Mode"), Mode()},
        {QStringLiteral("AutomaticControlRunning"), AutomaticControlRunning()},
        {QStringLiteral("LastTarget"), LastTarget()},
        {QStringLiteral("SensorNames"), QVariant::fromValue(m_sensorNames)},
        {QStringLiteral("ControlSensor"), ControlSensor()},
        {QStringLiteral("FollowedSensor"), FollowedSensor()},
    };
    QVariantMap changed;
    for (auto value = now.cbegin(); value != now.cend(); ++value) {
        // For example, a fan at rest reading 1200 rpm twice in a row, with nothing else changed,
        // leaves `changed` empty, and no signal goes out.
        if (!sameValue(m_announced.value(value.key()), value.value()))
            changed.insert(value.key(), value.value());
    }
    if (changed.isEmpty())
        return;
    // The whole map is stored, not only `changed`, so the next pass compares against every value
    // as it was last sent.
    m_announced = now;
    QDBusMessage signal = QDBusMessage::createSignal(
        QString::fromLatin1(kPath), QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("PropertiesChanged"));
    // The standard PropertiesChanged arguments: the interface, the changed values, and an empty
    // list of invalidated names.
    signal << QString::fromLatin1(kInterface) << changed << QStringList();
    m_bus.send(signal);
}

bool DBusInterface::running()
{
    // Only automatic control is checked; every method that writes calls this before it validates
    // or authorizes anything.
    if (m_core.automatic)
        return true;
    sendErrorReply(QDBusError::Failed,
                   QStringLiteral("Ventaro does not control the fans of this machine"));
    return false;
}

bool DBusInterface::shortEnough(const QString& argument, const char* what)
{
    // The error reply states only the argument's length, never its text.
    if (argument.size() <= kLongestArgument)
        return true;
    // Never repeated in the answer: an answer longer than the bus carries
    // would cost this service its connection.
    sendErrorReply(QDBusError::InvalidArgs, QStringLiteral("the %1 given is %2 characters long; "
                                                           "no %1 is longer than %3")
                                                .arg(QLatin1String(what))
                                                .arg(argument.size())
                                                .arg(kLongestArgument));
    return false;
}

void DBusInterface::Answer::done() const
{
    // Sent on the connection and call that were captured, so this also works after the method has
    // returned.
    bus.send(call.createReply());
}

void DBusInterface::Answer::error(const QString& name, const QString& text) const
{
    bus.send(call.createErrorReply(name, text));
}

void DBusInterface::whenAuthorized(std::function<void(const Answer&)> change)
{
    // Needed before returning: without it, QtDBus would send an empty reply as soon as the slot
    // ended, ahead of the real answer.
    setDelayedReply(true);
    // connection() and message() are valid only while the call is being handled, so they are
    // copied now for an answer that may come later.
    const Answer answer{connection(), message()};
    // With no authority (the session bus), `change` runs at once, before this method returns.
    if (!m_core.callers) {
        change(answer);
        return;
    }
    // The decision may arrive after this object has been destroyed; the QPointer shows that, so
    // `this` is never used after it is gone.
    const QPointer<DBusInterface> self(this);
    m_core.callers->checkAuthorization(
        answer.call.service(),
        [self, answer, change = std::move(change)](const PolkitAuthority::Answer& decision) {
            // The refusals are checked before `self`, so a caller who is refused or turned away
            // gets that reason even while Ventaro is quitting.
            if (decision.decision == PolkitAuthority::Decision::Busy) {
                answer.error(QDBusError::errorString(QDBusError::LimitsExceeded), decision.reason);
                return;
            }
            if (decision.decision != PolkitAuthority::Decision::Authorized) {
                answer.error(QString::fromLatin1(kNotAuthorizedError), decision.reason);
                return;
            }
            if (!self) {
                answer.error(QDBusError::errorString(QDBusError::Failed),
                             QStringLiteral("Ventaro is quitting"));
                return;
            }
            change(answer);
        });
}

void DBusInterface::SelectMode(const QString& mode)
{
    // The argument is checked before the authorization, so a bad mode is refused without asking
    // polkit.
    if (!running() || !shortEnough(mode, "mode"))
        return;
    // The comparison is case-sensitive: "Auto" is refused.
    const bool automatic = mode == QLatin1String("auto") || mode == QLatin1String("automatic");
    if (!automatic && mode != QLatin1String("manual")) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("unknown mode \"%1\": use \"auto\" or \"manual\"").arg(mode));
        return;
    }
    // `automatic` is captured by value, because the lambda may run after this call has returned.
    whenAuthorized([this, automatic](const Answer& answer) {
        if (automatic)
            m_core.automatic->selectAuto();
        else
            m_core.automatic->selectManual();
        answer.done();
    });
}

void DBusInterface::StartAutomaticControl()
{
    if (!running())
        return;
    whenAuthorized([this](const Answer& answer) {
        // Automatic mode is selected first, so the controller is started only in that mode.
        if (m_core.automatic->VALIDATE() != ventaro::Mode::Automatic)
            m_core.automatic->selectAuto();
        // Both Start and Stop go through activeAutomator(), each only when
        // AutomaticControlRunning() shows the opposite state, so a call that finds control already
        // as wanted leaves it uncalled.
        if (!AutomaticControlRunning())
            m_core.automatic->activeAutomator();
        answer.done();
    });
}

void DBusInterface::StopAutomaticControl()
{
    if (!running())
        return;
    whenAuthorized([this](const Answer& answer) {
        if (AutomaticControlRunning())
            m_core.automatic->activeAutomator();
        answer.done();
    });
}

void DBusInterface::SetSpeed(int rpm)
{
    if (!running())
        return;
    const MachineProfile& profile = *m_core.profile;
    // The range is checked before the authorization; the error reply gives the bounds from the
    // profile.
    if (!profile.allows(rpm)) {
        sendErrorReply(QDBusError::InvalidArgs,
                       QStringLiteral("%1 rpm is outside this machine's range, %2 to %3 rpm")
                           .arg(rpm)
                           .arg(profile.minimumSpeed())
                           .arg(profile.maxspeed));
        return;
    }
    // The reply is sent from applySpeed()'s outcome, not here.
    whenAuthorized([this, rpm](const Answer& answer) { applySpeed(rpm, answer); });
}

void DBusInterface::applySpeed(int rpm, const Answer& answer)
{
    // Counted before the write starts, so a password request raised during applySpeed() already
    // sees the call as unanswered.
    ++m_unanswered;
    const QPointer<DBusInterface> self(this);
    m_core.manual->applySpeed(rpm, [self, answer, rpm](PrivilegedWriter::Outcome outcome) {
        // The answer is sent even when this object is gone, since it holds its own connection and
        // message.
        if (self)
            --self->m_unanswered;
        // Every case returns; with no default, an Outcome added later would get no answer here.
        switch (outcome) {
        case PrivilegedWriter::Outcome::Written:
            answer.done();
            return;
        case PrivilegedWriter::Outcome::Superseded:
            answer.error(QString::fromLatin1(kSupersededError),
                         QStringLiteral("%1 rpm was not written: a speed asked for after it "
                                        "replaced it first")
                             .arg(rpm));
            return;
        case PrivilegedWriter::Outcome::Failed:
            answer.error(QDBusError::errorString(QDBusError::Failed),
                         QStringLiteral("the fans' minimum speed could not be "
                                        "written: the log tells why"));
            return;
        case PrivilegedWriter::Outcome::NotAuthorized:
            answer.error(QString::fromLatin1(kNotAuthorizedError),
                         QStringLiteral("the administrator password was not given"));
            return;
        }
    });
}

QString DBusInterface::controlSensorRefusal(const QString& sensor) const
{
    const std::optional<ventaro::ControlSensor> parsed = ventaro::ControlSensor::parse(sensor);
    // The text repeats `sensor`; SetControlSensor has already limited it to kLongestArgument.
    if (!parsed)
        return QStringLiteral("\"%1\" is not \"cpu\", \"hottest\" or a sensor's four-character key")
            .arg(sensor);
    // A sensor that never read a temperature would leave automatic control
    // nothing to step from.
    if (parsed->kind() == ventaro::ControlSensor::Kind::Key &&
        !(m_core.monitor && m_core.monitor->presentSensors().contains(parsed->key())))
        return QStringLiteral("%1 is not a temperature sensor of this machine; the property "
                              "SensorNames lists them")
            .arg(sensor);
    // Empty means accepted: "cpu", "hottest", or a key among the present sensors. With no monitor,
    // every key is refused.
    return {};
}

void DBusInterface::SetControlSensor(const QString& sensor)
{
    if (!running() || !shortEnough(sensor, "sensor"))
        return;
    // Checked before the sensor itself, so without settings every choice gets this same reply.
    if (!m_core.settings) {
        sendErrorReply(QDBusError::Failed,
                       QStringLiteral("this Ventaro cannot keep the sensor it follows"));
        return;
    }
    // Refused before the authorization, so a wrong key never reaches polkit.
    if (const QString refusal = controlSensorRefusal(sensor); !refusal.isEmpty()) {
        sendErrorReply(QDBusError::InvalidArgs, refusal);
        return;
    }
    whenAuthorized([this, sensor](const Answer& answer) {
        // The monitor takes the new choice at its next pass, the step after it.
        m_core.settings->setObject(key::ControlSensor, sensor);
        answer.done();
    });
}

void DBusInterface::ShowMainWindow()
{
    // No running() check: this works on a machine Ventaro does not control, and with no function
    // set it does nothing.
    if (m_core.showMainWindow)
        m_core.showMainWindow();
}

} // namespace ventaro
