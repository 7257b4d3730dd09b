// SPDX-License-Identifier: GPL-3.0-or-later
#include "FanMonitor.h"

#include <QTimer>

#include "Logging.h"
#include "NumberAdditions.h"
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
{}

void FanMonitor::start(bool passNow)
{
    stop();
    m_readTimer = new QTimer(this);
    m_readTimer->setInterval(kIntervalMs);
    connect(m_readTimer, &QTimer::timeout, this, &FanMonitor::readFanData);
    m_readTimer->start();
    if (passNow)
        readFanData();
}

void FanMonitor::stop()
{
    delete m_readTimer;
    m_readTimer = nullptr;
}

bool FanMonitor::isRunning() const
{
    return m_readTimer != nullptr;
}

namespace {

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
    m_smc.beginPass();

    // Many later models have no "TC0D"; their profile names the key that carries
    // the CPU temperature instead.
    const QList<std::optional<SMCVal>> vals =
        m_smc.read({QByteArrayLiteral("F0Ac"), QByteArrayLiteral("F1Ac"),
                    m_profile.temperatureKey.toLatin1()});

    FanReadings readings;
    for (std::size_t fan = 0; fan < 2; ++fan) {
        std::tie(readings.rpm[fan], readings.rpmRead[fan]) =
            fanSpeed(vals[static_cast<qsizetype>(fan)]);
        readings.share[fan] =
            percent(static_cast<float>(static_cast<int>(readings.rpm[fan])), m_profile.maxspeed);
    }
    std::tie(readings.celsius, readings.temperatureRead) = cpuTemperature(vals[2]);

    qCDebug(lcMonitor).nospace() << "fan 1 " << readings.rpm[0] << " rpm (" << readings.share[0]
                                 << "/10), fan 2 " << readings.rpm[1] << " rpm ("
                                 << readings.share[1] << "/10), CPU " << readings.celsius << " °C";
    emit readingsChanged(readings);
}

} // namespace ventaro
