// SPDX-License-Identifier: GPL-3.0-or-later
#include "FanMonitor.h"

#include <QTimer>

#include "Logging.h"
#include "NumberAdditions.h"
#include "SensorDiscovery.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SmcConnection.h"

namespace ventaro {

double FanReadings::fahrenheit() const
{
    return static_cast<double>(celsius_fahrenheit(static_cast<float>(celsius)));
}

FanMonitor::FanMonitor(SmcConnection& smc, MachineProfile profile, Settings& settings,
                       std::function<bool()> isHidden, QObject* parent)
    : QObject(parent), m_smc(smc), m_profile(std::move(profile)), m_settings(settings),
      m_isHidden(std::move(isHidden))
{
    // The choice is read once for the passes that follow, not at every pass.
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString& changed) {
        if (changed == key::ControlSensor)
            m_controlSensor.reset();
    });
}

void FanMonitor::start(bool passNow)
{
    stop();
    m_readTimer = new QTimer(this);
    m_readTimer->setInterval(kIntervalMs);
    connect(m_readTimer, &QTimer::timeout, this, &FanMonitor::readFanData);
    m_readTimer->start();
    // The passes stopped meanwhile (the machine slept): a reading now is not
    // compared with one from before.
    m_sanity.interrupt();
    if (passNow)
        readFanData();
}

void FanMonitor::stop()
{
    delete m_readTimer;
    m_readTimer = nullptr;
    m_lastPassReadAll = false;
}

bool FanMonitor::isRunning() const
{
    return m_readTimer != nullptr;
}

namespace {

// Where the CPU's key comes in a pass's keys, after the fans' speeds and minimums.
constexpr qsizetype kCpuIndex = 4;

// A reading, and whether there was one.
std::pair<double, bool> fanSpeed(const std::optional<SMCVal>& val)
{
    if (!val)
        return {0.0, false};
    const float rpm =
        _strtof(reinterpret_cast<const char*>(val->bytes), static_cast<int>(SMCValSize(*val)), 2);
    return {static_cast<double>(rpm), true};
}

std::pair<double, bool> cpuTemperature(const std::optional<SMCVal>& val)
{
    if (!val || SMCValSize(*val) < 2)
        return {0.0, false};
    return {static_cast<double>(SMCDecodeTemperature(val->bytes)), true};
}

} // namespace

void FanMonitor::readFanData()
{
    if (m_settings.integerForKey(key::CheckMode) == 0 && m_isHidden && m_isHidden()) {
        qCDebug(lcMonitor) << "no window shown: pass skipped";
        return;
    }
    pass();
}

void FanMonitor::setAllSensorsWanted(bool wanted)
{
    m_allSensorsWanted = wanted;
}

bool FanMonitor::requestAllSensors(bool passAnyway)
{
    m_allSensorsRequested.setRemainingTime(kAllSensorsRequestMs);
    if (!isRunning())
        return false;
    if (!m_lastPassReadAll || passAnyway)
        pass(true);
    return true;
}

QList<QByteArray> FanMonitor::presentSensors() const
{
    QList<QByteArray> present;
    for (const QByteArray& key : m_temperatureKeys) {
        if (m_sanity.everSane(key))
            present.append(key);
    }
    return present;
}

ControlSensor FanMonitor::controlSensor()
{
    if (!m_controlSensor)
        m_controlSensor = chosenSensor();
    return *m_controlSensor;
}

ControlSensor FanMonitor::chosenSensor()
{
    const QString text = m_settings.stringForKey(key::ControlSensor);
    if (text.isEmpty())
        return {};
    std::optional<ControlSensor> sensor = ControlSensor::parse(text);
    // A machine without that sensor would leave automatic control nothing to
    // follow: it follows the CPU, as it does by default.
    const bool lacking = sensor && sensor->kind() == ControlSensor::Kind::Key && m_discovered &&
                         !m_temperatureKeys.contains(sensor->key());
    if (sensor && !lacking) {
        m_refusedSetting.clear();
        return *sensor;
    }
    if (text != m_refusedSetting) {
        qCWarning(lcMonitor).noquote() << "\"ControlSensor\"" << text
                                       << (lacking ? "is not a sensor of this machine"
                                                   : "is not \"cpu\", \"hottest\" or a key")
                                       << "- automatic control follows the CPU";
        m_refusedSetting = text;
    }
    return {};
}

void FanMonitor::discover()
{
    m_temperatureKeys = SensorDiscovery::find(m_smc);
    m_allSensorPassKeys.clear();
    m_cpuGpuKeys.clear();
    for (const QByteArray& key : m_temperatureKeys) {
        if (ControlSensor::isCpuOrGpu(key))
            m_cpuGpuKeys.append(key);
    }
    const QByteArray cpuKey = m_profile.temperatureKey.toLatin1();
    if (!cpuKey.isEmpty() && !m_temperatureKeys.contains(cpuKey)) {
        m_temperatureKeys.append(cpuKey);
        std::sort(m_temperatureKeys.begin(), m_temperatureKeys.end());
    }
    // An SMC that did not answer is asked again at the next pass.
    m_discovered = m_smc.isOpen() && m_smc.isAnswering();
    // Whether this machine has the sensor chosen is known now.
    m_controlSensor.reset();
}

QList<QByteArray> FanMonitor::keysToFollow(const ControlSensor& followed) const
{
    // Every CPU and GPU sensor, whatever is followed: the heat guard watches them.
    QList<QByteArray> keys = m_cpuGpuKeys;
    for (const QByteArray& key : followed.keysToRead(m_temperatureKeys)) {
        if (!keys.contains(key))
            keys.append(key);
    }
    return keys;
}

bool FanMonitor::wantsAllSensors() const
{
    // The first pass reads them all, so that the present ones are known from the start.
    return m_allSensorsWanted || !m_allSensorsRequested.hasExpired() || m_presentCount == 0;
}

QList<QByteArray> FanMonitor::passKeys(const QByteArray& cpuKey,
                                       const QList<QByteArray>& temperatures)
{
    QList<QByteArray> keys;
    keys.reserve(kCpuIndex + 1 + temperatures.size());
    keys << QByteArrayLiteral("F0Ac") << QByteArrayLiteral("F1Ac") << QByteArrayLiteral("F0Mn")
         << QByteArrayLiteral("F1Mn") << cpuKey;
    for (const QByteArray& key : temperatures) {
        if (key != cpuKey)
            keys.append(key);
    }
    return keys;
}

void FanMonitor::pass(bool extra)
{
    m_smc.beginPass();
    if (!m_discovered)
        discover();
    m_sanity.beginPass();
    const ControlSensor followed = controlSensor();
    const bool all = wantsAllSensors();

    // Many later models have no "TC0D"; their profile names the key that carries
    // the CPU temperature instead.
    const QByteArray cpuKey = m_profile.temperatureKey.toLatin1();
    // A pass of every sensor reads the same keys until the next discovery.
    if (all && m_allSensorPassKeys.isEmpty())
        m_allSensorPassKeys = passKeys(cpuKey, m_temperatureKeys);
    const QList<QByteArray> keys =
        all ? m_allSensorPassKeys : passKeys(cpuKey, keysToFollow(followed));
    const QList<std::optional<SMCVal>> vals = m_smc.read(keys);

    FanReadings readings;
    for (std::size_t fan = 0; fan < 2; ++fan) {
        std::tie(readings.rpm[fan], readings.rpmRead[fan]) =
            fanSpeed(vals[static_cast<qsizetype>(fan)]);
        readings.share[fan] =
            percent(static_cast<float>(static_cast<int>(readings.rpm[fan])), m_profile.maxspeed);
        const auto [minimum, read] = fanSpeed(vals[static_cast<qsizetype>(fan) + 2]);
        if (read)
            readings.minimum[fan] = static_cast<int>(minimum);
    }
    std::tie(readings.celsius, readings.temperatureRead) = cpuTemperature(vals[kCpuIndex]);
    readSensors(keys, vals, readings);
    readings.allSensors = all;
    readings.extraPass = extra;
    m_lastPassReadAll = all;

    // The CPU as automatic control has always taken it, in whole degrees, when sane.
    std::optional<double> cpu;
    if (readings.temperatureRead && readings.sensors.value(cpuKey))
        cpu = readings.celsius;
    const ControlSensor::Followed sensor = followed.follow(cpuKey, cpu, readings.sensors);
    readings.followedKey = sensor.key;
    readings.followedCelsius = sensor.celsius;

    qCDebug(lcMonitor).nospace() << "fan 1 " << readings.rpm[0] << " rpm (" << readings.share[0]
                                 << "/10), fan 2 " << readings.rpm[1] << " rpm ("
                                 << readings.share[1] << "/10), CPU " << readings.celsius
                                 << " °C, following " << readings.followedKey << " "
                                 << readings.followedCelsius.value_or(qQNaN()) << ", "
                                 << readings.sensors.size() << " sensors";
    // Every key a pass reads is a temperature key: those that ever read sanely
    // are the present sensors.
    if (m_sanity.saneKeyCount() > m_presentCount) {
        m_presentCount = m_sanity.saneKeyCount();
        emit presentSensorsChanged();
    }
    emit readingsChanged(readings);
}

void FanMonitor::readSensors(const QList<QByteArray>& keys,
                             const QList<std::optional<SMCVal>>& vals, FanReadings& readings)
{
    // After the two fans: the CPU's key, then the other temperature keys.
    for (qsizetype i = kCpuIndex; i < keys.size(); ++i) {
        std::optional<double> celsius = vals[i] ? SensorDiscovery::celsius(*vals[i]) : std::nullopt;
        // A profile's CPU key of another type is read as it always was.
        if (i == kCpuIndex && !celsius && readings.temperatureRead)
            celsius = readings.celsius;
        if (celsius)
            celsius = m_sanity.judge(keys[i], *celsius);
        if (celsius || m_sanity.everSane(keys[i]))
            readings.sensors.insert(readings.sensors.cend(), keys[i], celsius);
    }
}

} // namespace ventaro
