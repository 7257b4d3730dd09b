// SPDX-License-Identifier: GPL-3.0-or-later
// The power-source monitor: whenever the kind of power the machine runs on
// changes, writes two entries to the system log, a title ("On battery power")
// and the details (time remaining, charge).
//
// It follows one PowerSources for its whole life and changes nothing else: no
// setting, no display, no fan control. Only changes are reported: nothing at
// creation, and nothing while the kind stays the same, whatever the minutes,
// charge or charging do. A machine without a battery or UPS logs nothing.
#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace ventaro {

class PowerSources;

class PowerN : public QObject
{
    Q_OBJECT

public:
    // Power source kinds.
    enum Kind { NotReported = -1, ACPower = 0, BatteryPower = 1, UPSPower = 2 };

    // Receives each log entry. The default writes to syslog(3) as "ventaro".
    using LogSink = std::function<void(const QString&)>;

    explicit PowerN(PowerSources& sources, QObject* parent = nullptr);
    PowerN(PowerSources& sources, LogSink sink, QObject* parent = nullptr);

    // The kind last reported, NotReported until the first report.
    int lastPowerSource() const { return m_lastPowerSource; }

    // Reads every source and reports those whose kind differs from the last one.
    void powerSourceChanged();
    // Logs the title and the details of a change to `kind`; minutes and percent
    // are -1 when unknown. Nothing for an unknown kind.
    void powerSwitched(int kind, bool charging, int minutes, int percent);

    // The sink that writes to the system journal through syslog(3).
    static LogSink systemLog();

private:
    PowerSources& m_sources;
    LogSink m_sink;
    int m_lastPowerSource = NotReported;
};

} // namespace ventaro
