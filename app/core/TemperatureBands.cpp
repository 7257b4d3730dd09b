// SPDX-License-Identifier: GPL-3.0-or-later
#include "TemperatureBands.h"

#include <algorithm>

#include "Logging.h"
#include "PowerSources.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

TemperatureBands::TemperatureBands(Settings& settings, PowerSources* sources, const Record* acBand,
                                   QObject* parent)
    : QObject(parent), m_settings(settings), m_sources(sources), m_acBand(acBand)
{
    readBatteryPair();
    refresh();
    // The AC band needs no handler here because current() reads it from the record on every call;
    // only the two battery settings are read again, followed by a refresh that may switch bands.
    connect(&m_settings, &Settings::valueChanged, this, [this](const QString& key) {
        if (key != key::batteryIdleTemperature && key != key::batteryMaxTemperature)
            return;
        readBatteryPair();
        refresh();
    });
    if (m_sources)
        connect(m_sources, &PowerSources::sourcesChanged, this, &TemperatureBands::refresh);
}

// The band is chosen fresh on each call: refresh first settles m_battery from the current power
// sources, then the battery pair wins, else the record's pair.
TemperatureBand TemperatureBands::current()
{
    refresh();
    if (m_battery)
        return {m_batteryPair->idle, m_batteryPair->max, true};
    // With no record and no battery band, the default-constructed band 0..0 on AC is returned.
    if (!m_acBand)
        return {};
    return acBand();
}

TemperatureBand TemperatureBands::acBand()
{
    // A missing or non-numeric value reads as 0.0, which fails the range check and so leads to the
    // defaults.
    const double idle = m_acBand->value(QStringLiteral("idletemp")).toDouble();
    const double max = m_acBand->value(QStringLiteral("maxtemp")).toDouble();
    // Checked as reals: a value beyond an integer's range must not reach the step.
    const auto inRange = [](double celsius) { return celsius >= kLowest && celsius <= kHighest; };
    // For example, idle 45.7 and max 60 pass and give 45..60, since the cast truncates; idle 200
    // or idle 60 with max 55 fail and use the defaults.
    if (inRange(idle) && inRange(max) && idle < max) {
        // Cleared on a good read, so the same bad values are warned about again if they return
        // later.
        m_acUnusable.clear();
        return {static_cast<int>(idle), static_cast<int>(max), false};
    }
    const QVariantMap defaults = filledInDefaults();
    const TemperatureBand fallback{defaults.value(key::idletempature).toInt(),
                                   defaults.value(key::maxtemperature).toInt(), false};
    const QString unusable =
        QStringLiteral("%1 %2 and %3 %4 are no band: the idle temperature must be below the "
                       "maximum, both within %5..%6 °C")
            .arg(key::idletempature, QString::number(idle, 'g', 12), key::maxtemperature,
                 QString::number(max, 'g', 12))
            .arg(kLowest)
            .arg(kHighest);
    // Warns only when the reason differs from the last one, so a record that stays bad across
    // calls is logged once.
    if (unusable != m_acUnusable)
        qCWarning(lcMonitor).noquote().nospace() << unusable << " - automatic control uses "
                                                 << fallback.idle << ".." << fallback.max << " °C";
    m_acUnusable = unusable;
    return fallback;
}

void TemperatureBands::refresh()
{
    // Without a usable battery pair, battery power never selects the battery band.
    const bool battery = m_batteryPair && onBatteryPower();
    // Logging and the signal happen only on a switch, so repeated calls from current() stay quiet.
    if (battery == m_battery)
        return;
    m_battery = battery;
    if (battery)
        qCInfo(lcMonitor).nospace() << "on battery power: automatic control uses the battery band "
                                    << m_batteryPair->idle << ".." << m_batteryPair->max << " °C";
    else
        qCInfo(lcMonitor) << "automatic control uses the AC band again";
    emit bandChanged(battery);
}

void TemperatureBands::readBatteryPair()
{
    // Reset first, so every path below except the last leaves no battery pair.
    m_batteryPair.reset();
    const QString idleKey = key::batteryIdleTemperature;
    const QString maxKey = key::batteryMaxTemperature;
    const QVariant idle = m_settings.object(idleKey);
    const QVariant max = m_settings.object(maxKey);
    // A value of another type reads as absent, yet the user did set something.
    const auto mistyped = [this](const QString& key) {
        // Stored under the key but invalid when read as an object means the user set a value of
        // the wrong type.
        return m_settings.storedValues().contains(key) && !m_settings.object(key).isValid();
    };
    const auto inRange = [](int celsius) { return celsius >= kLowest && celsius <= kHighest; };

    QString unusable;
    // Mistyped values are checked first: they read as invalid and would otherwise pass as half set
    // or as absent.
    if (mistyped(idleKey) || mistyped(maxKey))
        unusable = QStringLiteral("%1 and %2 must be whole degrees").arg(idleKey, maxKey);
    else if (idle.isValid() != max.isValid())
        unusable = QStringLiteral("only one of %1 and %2 is set").arg(idleKey, maxKey);
    else if (!idle.isValid())
        unusable.clear();
    else if (!inRange(idle.toInt()) || !inRange(max.toInt()) || idle.toInt() >= max.toInt())
        unusable = QStringLiteral("%1 %2 and %3 %4 are no band: the idle temperature must be "
                                  "below the maximum, both within %5..%6 °C")
                       .arg(idleKey, idle.toString(), maxKey, max.toString())
                       .arg(kLowest)
                       .arg(kHighest);
    else
        m_batteryPair = Pair{idle.toInt(), max.toInt()};

    // An empty reason also clears m_unusable, so a bad configuration that comes back after a good
    // one is warned about again.
    if (!unusable.isEmpty() && unusable != m_unusable)
        qCWarning(lcMonitor).noquote() << unusable << "- on battery the AC band applies";
    m_unusable = unusable;
}

bool TemperatureBands::onBatteryPower() const
{
    if (!m_sources)
        return false;
    const QString state = QString::fromLatin1(PowerSourceKey::PowerSourceState);
    const QList<QVariantMap> descriptions = m_sources->descriptions();
    // One source reporting battery power is enough; with no descriptions the result is false.
    return std::any_of(descriptions.begin(), descriptions.end(), [&state](const QVariantMap& d) {
        return d.value(state).toString() == QLatin1String(kPowerStateBattery);
    });
}

} // namespace ventaro
