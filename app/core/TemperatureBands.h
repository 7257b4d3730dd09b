// SPDX-License-Identifier: GPL-3.0-or-later
// The temperature band automatic control steps with: the idle and maximum
// temperatures of the auto-mode record (the band on AC power), or, while the
// machine runs on battery power, the quieter band of the settings
// "batteryIdleTemperature" and "batteryMaxTemperature".
//
// The battery band applies only when both settings hold whole degrees with the
// idle temperature below the maximum, within 1..110 °C. Absent, nothing
// changes; half set or out of order, the AC band stays and one line says why
// (once for each such configuration). The AC band is held to the same checks:
// a record outside them (a hand-edited "idletempature" of 200) is set aside
// for the defaults 40..55 °C, with one line saying why. The machine runs on battery power while
// a power source reports "Battery Power" (UPower's OnBattery, or a UPS's own
// state). Each switch between the bands is logged once in "ventaro.monitor".
#pragma once

#include <QObject>
#include <QString>

#include <optional>

namespace ventaro {

class PowerSources;
class Record;
class Settings;

// The pair one control step uses.
struct TemperatureBand
{
    int idle = 0;
    int max = 0;
    bool battery = false; // the battery band, not the AC one

    bool operator==(const TemperatureBand&) const = default;
};

class TemperatureBands : public QObject
{
    Q_OBJECT

public:
    // The sane range of the battery band's temperatures, in whole degrees Celsius.
    static constexpr int kLowest = 1;
    static constexpr int kHighest = 110;

    // `acBand` is the auto-mode record ("idletemp", "maxtemp"); without
    // `sources` the machine counts as on AC power.
    TemperatureBands(Settings& settings, PowerSources* sources, const Record* acBand,
                     QObject* parent = nullptr);

    // The band that applies now. The power sources are looked at again: their
    // first reading comes without a signal, and a step must not use a stale band.
    TemperatureBand current();
    // Whether the battery band applied when last looked at.
    bool batteryBandApplies() const { return m_battery; }

signals:
    // The band switched between AC and battery (logged before).
    void bandChanged(bool battery);

private:
    struct Pair
    {
        int idle = 0;
        int max = 0;
    };

    void refresh();
    void readBatteryPair();
    // The record's pair, or the defaults when it makes no band.
    TemperatureBand acBand();
    bool onBatteryPower() const;

    Settings& m_settings;
    PowerSources* m_sources;
    const Record* m_acBand;
    std::optional<Pair> m_batteryPair;
    // Why the battery settings are not used; logged when it first appears.
    QString m_unusable;
    // Why the record's AC pair is set aside; logged when it first appears.
    QString m_acUnusable;
    bool m_battery = false;
};

} // namespace ventaro
