// SPDX-License-Identifier: GPL-3.0-or-later
// Every settings key the application reads or writes, spelled once: its name on
// disk, the type its values have, and the default it gets.
//
// Four keys have a registered default (memory only, never written), and only on a
// machine whose profile has a minimum speed; five are filled in, persistently, by
// start-up when they are absent; every other key reads as 0, false or nothing
// until the program or the user writes it.
#pragma once

#include <QLatin1String>
#include <QMetaType>
#include <QVariantMap>

#include <span>

namespace ventaro {

struct MachineProfile;

namespace key {
inline constexpr QLatin1String Minspeed1{"Minspeed1"};
inline constexpr QLatin1String Minspeed2{"Minspeed2"};
inline constexpr QLatin1String mode{"mode"};
inline constexpr QLatin1String resetD{"resetD"};
inline constexpr QLatin1String Autoapply{"Autoapply"};
inline constexpr QLatin1String AutoStartA{"AutoStartA"};
inline constexpr QLatin1String AuthUser{"AuthUser"};
inline constexpr QLatin1String keychain{"keychain"};
inline constexpr QLatin1String NSTA{"NSTA"};
inline constexpr QLatin1String GROWL{"GROWL"};
inline constexpr QLatin1String GROWL_M{"GROWL_M"};
inline constexpr QLatin1String NAMS{"NAMS"};
inline constexpr QLatin1String Unit{"Unit"};
inline constexpr QLatin1String CheckMode{"CheckMode"};
// The sensor automatic control follows: "cpu", "hottest" or a key (ControlSensor.h).
inline constexpr QLatin1String ControlSensor{"ControlSensor"};
inline constexpr QLatin1String dockCheckRpm{"dockCheckRpm"};
inline constexpr QLatin1String dockCheckTmp{"dockCheckTmp"};
inline constexpr QLatin1String dockCheckMode{"dockCheckMode"};
inline constexpr QLatin1String notific{"notific"};
inline constexpr QLatin1String notifictemp{"notifictemp"};
inline constexpr QLatin1String idletempature{"idletempature"};
inline constexpr QLatin1String maxtemperature{"maxtemperature"};
inline constexpr QLatin1String noiceCtrl{"noiceCtrl"};
// The quieter band automatic control uses on battery power; absent until the user sets it.
inline constexpr QLatin1String batteryIdleTemperature{"batteryIdleTemperature"};
inline constexpr QLatin1String batteryMaxTemperature{"batteryMaxTemperature"};
inline constexpr QLatin1String donate{"donate"};
inline constexpr QLatin1String noticeDate{"noticeDate"};
inline constexpr QLatin1String AtStartUp{"AtStartUp"};
inline constexpr QLatin1String SUCheckAtStartup{"SUCheckAtStartup"};
inline constexpr QLatin1String SUScheduledCheckInterval{"SUScheduledCheckInterval"};
// Whether the second fan follows the first (the state of the coupling check box).
inline constexpr QLatin1String SyncSliders{"SyncSliders"};
// The temperature (°C) of a CPU or GPU sensor above which the fans run at full
// speed; absent: the profile's "CriticalTemp", else HeatGuard's default.
inline constexpr QLatin1String CriticalTemp{"CriticalTemp"};
} // namespace key

// What "ControlSensor" reads as while absent: the profile's CPU key. Nothing is
// written, so a user who never chooses a sensor keeps the CPU.
inline constexpr QLatin1String kControlSensorDefault{"cpu"};

struct SettingKey
{
    enum class Default {
        None,       // reads as 0, false or nothing until written
        Registered, // registered in memory from the machine profile or a constant
        FilledIn,   // written by start-up when absent
    };

    QLatin1String name;
    QMetaType::Type type;
    Default kind;
};

// The table, in no particular order.
std::span<const SettingKey> settingKeys();

// The registered defaults: "Minspeed1" and "Minspeed2" from the profile's minimum
// speed, "mode" 1, "resetD" false; nothing at all when the profile has no minimum
// speed.
QVariantMap registeredDefaults(const MachineProfile& profile);

// What start-up writes for each of its keys that is absent.
QVariantMap filledInDefaults();

} // namespace ventaro
