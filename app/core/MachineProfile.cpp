// SPDX-License-Identifier: GPL-3.0-or-later
#include "MachineProfile.h"

#include "MachineList.h"

namespace ventaro {

MachineProfile MachineProfile::fromMap(const QVariantMap& map)
{
    MachineProfile profile;
    profile.machine = map.value(QStringLiteral("Machine")).toString();
    profile.numFans = map.value(QStringLiteral("NumFans")).toInt();
    // Minspeed and CriticalTemp stay absent when their key is missing. NumFans and Maxspeed fall
    // back to 0 instead, which hasSecondFan() and allows() then see.
    if (const QVariant low = map.value(QStringLiteral("Minspeed")); low.isValid())
        profile.minspeed = low.toInt();
    profile.maxspeed = map.value(QStringLiteral("Maxspeed")).toInt();
    profile.temperatureKey = cpuTemperatureKey(map);
    if (const QVariant critical = map.value(QStringLiteral("CriticalTemp")); critical.isValid())
        profile.criticalTemp = critical.toInt();
    return profile;
}

std::optional<MachineProfile> MachineProfile::find(const QString& path, const QString& model)
{
    // A model that is not listed yields nothing; a listed one is parsed by fromMap with the same
    // defaults.
    const auto map = findMachineProfile(loadMachineList(path), model);
    if (!map)
        return std::nullopt;
    return fromMap(*map);
}

} // namespace ventaro
