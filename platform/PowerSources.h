// SPDX-License-Identifier: GPL-3.0-or-later
// The machine's power sources (internal battery, uninterruptible power supply),
// as the power-source monitor reads them.
//
// Each source is one description: a map from the keys below to values. A key
// that the platform does not report is absent from the map.
#pragma once

#include <QList>
#include <QObject>
#include <QVariantMap>
#include <memory>

namespace ventaro {

namespace PowerSourceKey {
// string: a name for the source, e.g. the battery's model
inline constexpr char Name[] = "Name";
// string: "InternalBattery" or "UPS"
inline constexpr char Type[] = "Type";
// bool
inline constexpr char IsPresent[] = "Is Present";
// string: "Internal" for the machine's own battery; "USB" for a UPS
inline constexpr char TransportType[] = "Transport Type";
// string: "AC Power" or "Battery Power"
inline constexpr char PowerSourceState[] = "Power Source State";
// bool
inline constexpr char IsCharging[] = "Is Charging";
// int, minutes
inline constexpr char TimeToFullCharge[] = "Time to Full Charge";
// int, minutes
inline constexpr char TimeToEmpty[] = "Time to Empty";
// int, the same unit as "Max Capacity" (mWh)
inline constexpr char CurrentCapacity[] = "Current Capacity";
// int
inline constexpr char MaxCapacity[] = "Max Capacity";
} // namespace PowerSourceKey

inline constexpr char kPowerStateAC[] = "AC Power";
inline constexpr char kPowerStateBattery[] = "Battery Power";
inline constexpr char kTransportInternal[] = "Internal";

class PowerSources : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~PowerSources() override = default;

    // Every power source, in the platform's order; empty on a machine without one
    // or before the platform answered.
    virtual QList<QVariantMap> descriptions() const = 0;

signals:
    // The power sources changed and descriptions() holds the new state. Not
    // emitted for the first reading: a change is what is reported.
    void sourcesChanged();
};

// The power sources of this system (UPower on the system bus). Created once at start-up.
std::unique_ptr<PowerSources> createPowerSources(QObject* parent = nullptr);

} // namespace ventaro
