// SPDX-License-Identifier: GPL-3.0-or-later
// Heat is never left alone: at each monitor pass the guard decides whether the
// fans must run at full speed, whatever the mode. They must when the sensor
// the fans follow has read no temperature for kUnknownPasses passes (its
// readings cannot be trusted to bring them up in time), or when a CPU or GPU
// sensor has stayed above the critical temperature for kHotPasses passes.
// Once the followed sensor reads a temperature again and no CPU or GPU sensor
// is above the critical temperature, the speed the user or automatic control
// last asked for comes back.
//
// Manual and automatic control write through writes(): while the fans run at
// full speed their minimum-speed writes are kept, not sent, so that neither
// lowers the fans; the newest one is what comes back.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>

#include "FanMonitor.h"
#include "MachineProfile.h"
#include "SmcWrite.h"

namespace ventaro {

class Notifier;
class Settings;

class HeatGuard : public QObject
{
    Q_OBJECT

public:
    // Passes of five seconds without a temperature from the followed sensor.
    static constexpr int kUnknownPasses = 3;
    // Passes of a CPU or GPU sensor above the critical temperature.
    static constexpr int kHotPasses = 2;
    // Intel's mobile CPUs and GPUs throttle at about 100 °C: the fans are at full
    // speed a little before.
    static constexpr int kDefaultCriticalCelsius = 95;

    struct Needs
    {
        Settings& settings;
        MachineProfile profile;
        // The writer's writes: the full speed and what comes back go there.
        SmcWrite write;
        // None: the log and statusText() alone tell.
        Notifier* notifier = nullptr;
    };

    explicit HeatGuard(Needs needs, QObject* parent = nullptr);

    // The writes manual and automatic control make.
    SmcWrite writes();

    // One monitor pass's readings. A pass run for a reader between the
    // monitor's own counts for nothing.
    void passRead(const ventaro::FanReadings& readings);

    // Whether the fans are held at full speed now.
    bool isRaised() const { return m_raised; }
    // Why, in a line the window and the tray's tool tip show; empty otherwise.
    const QString& statusText() const { return m_statusText; }
    // "CriticalTemp" when set, else the profile's, else kDefaultCriticalCelsius.
    int criticalCelsius() const;

signals:
    void statusTextChanged(const QString& text);

private:
    // Why the fans must run at full speed; empty when they need not.
    QString reasonToRaise(const FanReadings& readings, int critical) const;
    void raise(const QString& reason);
    void release();
    QList<QString> fanKeys() const;
    void setStatusText(const QString& text);

    Settings& m_settings;
    MachineProfile m_profile;
    SmcWrite m_write;
    Notifier* m_notifier;
    int m_unknownPasses = 0;
    int m_hotPasses = 0;
    bool m_raised = false;
    // The newest minimum speed manual or automatic control asked for, by key.
    QHash<QString, QString> m_wanted;
    QString m_statusText;
};

} // namespace ventaro
