// SPDX-License-Identifier: GPL-3.0-or-later
// PowerSources on UPower (org.freedesktop.UPower on the system bus).
//
// Every battery that powers the machine and every UPS is a power source:
//   "Name"                 the device's Model, else its object path's last element
//   "Type"                 "InternalBattery" or "UPS"
//   "Is Present"           IsPresent
//   "Transport Type"       "Internal" for a battery, "USB" for a UPS (UPower reads UPSs over USB)
//   "Power Source State"   a battery: the daemon's OnBattery ("Battery Power" / "AC Power");
//                          a UPS: its own State (discharging or empty: "Battery Power")
//   "Is Charging"          State is charging
//   "Time to Full Charge", "Time to Empty"   TimeToFull, TimeToEmpty in minutes (rounded);
//                          absent when UPower reports 0 (unknown)
//   "Current Capacity", "Max Capacity"       Energy and EnergyFull in mWh; where EnergyFull
//                          is 0 or missing, Percentage of 100
// A property UPower does not report leaves its key absent. The devices are re-read
// whenever a device is added or removed and on every PropertiesChanged of the
// daemon or a device; sourcesChanged() follows each re-read but the first.
// Without a system bus or UPower one line is logged in "ventaro.power" and the
// list stays empty.
#pragma once

#include <QDBusConnection>
#include <QDBusObjectPath>

#include "PowerSources.h"

class QDBusPendingCallWatcher;

namespace ventaro {

class UPowerPowerSources : public PowerSources
{
    Q_OBJECT

public:
    static constexpr char kService[] = "org.freedesktop.UPower";
    static constexpr char kPath[] = "/org/freedesktop/UPower";
    static constexpr char kInterface[] = "org.freedesktop.UPower";
    static constexpr char kDeviceInterface[] = "org.freedesktop.UPower.Device";

    explicit UPowerPowerSources(QObject* parent = nullptr);
    // Talks to UPower on `bus` instead of the system bus (tests).
    explicit UPowerPowerSources(const QDBusConnection& bus, QObject* parent = nullptr);

    QList<QVariantMap> descriptions() const override { return m_descriptions; }

    // The description of one UPower device, given the daemon's OnBattery (absent:
    // invalid) and the device's properties. Empty when the device is no power source.
    static QVariantMap describe(const QVariant& onBattery, const QString& path,
                                const QVariantMap& device);

private slots:
    // QDBusConnection::connect() takes only a slot signature.
    void onChanged();

private:
    struct Reading;

    void subscribe();
    void reread();
    void onDevices(QDBusPendingCallWatcher* watcher);
    QDBusPendingCallWatcher* getAll(const QString& path, const QString& interface);
    void finish(const QList<QVariantMap>& descriptions);

    QDBusConnection m_bus;
    QList<QVariantMap> m_descriptions;
    bool m_reading = false;
    bool m_changedMeanwhile = false;
    bool m_firstReadingDone = false;
    QString m_lastError;
};

} // namespace ventaro
