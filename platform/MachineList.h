// SPDX-License-Identifier: GPL-3.0-or-later
// The machine list shipped with the application (Machines.plist): an array of
// machine profiles, each a dictionary with
//   "Machine"  string   model identifier, compared exactly (case-sensitive)
//   "NumFans"  integer  1 or 2
//   "Minspeed" integer  lowest minimum speed to write, rpm (safe for every fan)
//   "Maxspeed" integer  highest minimum speed to write, rpm (safe for every fan)
//   "TempKey"  string   optional: the SMC key of the CPU temperature; absent means "TC0D"
#pragma once

#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace ventaro {

// The CPU temperature key of models whose profile carries no "TempKey".
inline constexpr char kDefaultTempKey[] = "TC0D";

// Reads the machine list at `path`. A missing or unreadable file, or one whose root
// is not an array, gives an empty list (logged). Elements that are not dictionaries
// are kept as they are and never match.
QVariantList loadMachineList(const QString& path);

// The profile whose "Machine" equals `model` exactly. The whole list is walked, so
// when a model is listed more than once the last entry wins. Nothing for an empty
// model or no match.
std::optional<QVariantMap> findMachineProfile(const QVariantList& machines, const QString& model);

// The profile's "TempKey", or kDefaultTempKey when it has none.
QString cpuTemperatureKey(const QVariantMap& profile);

} // namespace ventaro
