// SPDX-License-Identifier: GPL-3.0-or-later
// This machine's profile from the machine list, parsed once.
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace ventaro {

struct MachineProfile
{
    QString machine;
    // 2 or more: a second fan the application controls.
    int numFans = 0;
    // The lowest minimum speed written, and the one restored; absent in a damaged
    // profile (then no defaults are registered).
    std::optional<int> minspeed;
    // The highest minimum speed written; full scale of the percentage display.
    int maxspeed = 0;
    // The SMC key of the CPU temperature.
    QString temperatureKey;
    // Above this temperature (°C) of a CPU or GPU sensor the fans run at full
    // speed ("CriticalTemp"); absent: HeatGuard's default.
    std::optional<int> criticalTemp;

    // The lowest minimum speed, 0 when the profile has none.
    int minimumSpeed() const { return minspeed.value_or(0); }
    bool hasSecondFan() const { return numFans >= 2; }
    // True when `rpm` may be written as a minimum speed (both bounds included).
    bool allows(int rpm) const { return minimumSpeed() <= rpm && rpm <= maxspeed; }

    static MachineProfile fromMap(const QVariantMap& map);
    // The profile of `model` in the machine list at `path` (the last entry wins);
    // nothing when the model is empty or not listed.
    static std::optional<MachineProfile> find(const QString& path, const QString& model);
};

} // namespace ventaro
