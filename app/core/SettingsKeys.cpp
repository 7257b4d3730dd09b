// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsKeys.h"

#include <array>

#include "ControlMode.h"
#include "MachineProfile.h"

namespace ventaro {

namespace {

using D = SettingKey::Default;

// Each key's name on disk, its value type and how it gets a default; the four Registered rows are
// the keys registeredDefaults returns, the four FilledIn rows those of filledInDefaults.
constexpr std::array kKeys{
    SettingKey{key::Minspeed1, QMetaType::Int, D::Registered},
    SettingKey{key::Minspeed2, QMetaType::Int, D::Registered},
    SettingKey{key::mode, QMetaType::Int, D::Registered},
    SettingKey{key::resetD, QMetaType::Bool, D::Registered},
    SettingKey{key::Autoapply, QMetaType::Int, D::None},
    SettingKey{key::AutoStartA, QMetaType::Int, D::None},
    SettingKey{key::AuthUser, QMetaType::QString, D::None},
    SettingKey{key::keychain, QMetaType::Bool, D::None},
    SettingKey{key::NSTA, QMetaType::Int, D::None},
    SettingKey{key::GROWL, QMetaType::Bool, D::None},
    SettingKey{key::GROWL_M, QMetaType::Bool, D::None},
    SettingKey{key::NAMS, QMetaType::Bool, D::None},
    SettingKey{key::Unit, QMetaType::Int, D::None},
    SettingKey{key::CheckMode, QMetaType::Int, D::None},
    SettingKey{key::ControlSensor, QMetaType::QString, D::None},
    SettingKey{key::dockCheckRpm, QMetaType::Bool, D::None},
    SettingKey{key::dockCheckTmp, QMetaType::Bool, D::None},
    SettingKey{key::dockCheckMode, QMetaType::Bool, D::None},
    SettingKey{key::notific, QMetaType::Bool, D::None},
    SettingKey{key::notifictemp, QMetaType::Int, D::None},
    SettingKey{key::idletempature, QMetaType::Int, D::FilledIn},
    SettingKey{key::maxtemperature, QMetaType::Int, D::FilledIn},
    SettingKey{key::noiceCtrl, QMetaType::Bool, D::FilledIn},
    SettingKey{key::batteryIdleTemperature, QMetaType::Int, D::None},
    SettingKey{key::batteryMaxTemperature, QMetaType::Int, D::None},
    SettingKey{key::donate, QMetaType::Int, D::FilledIn},
    // Set by the donation reminder itself, not with the others.
    SettingKey{key::noticeDate, QMetaType::QDateTime, D::None},
    SettingKey{key::AtStartUp, QMetaType::Bool, D::None},
    SettingKey{key::SUCheckAtStartup, QMetaType::Bool, D::None},
    SettingKey{key::SUScheduledCheckInterval, QMetaType::Int, D::None},
    SettingKey{key::SyncSliders, QMetaType::Bool, D::None},
    SettingKey{key::CriticalTemp, QMetaType::Int, D::None},
};

} // namespace

// The span views the static array, so it stays valid for the whole run.
std::span<const SettingKey> settingKeys()
{
    return kKeys;
}

QVariantMap registeredDefaults(const MachineProfile& profile)
{
    // Without a minimum speed none of the four keys is registered, "mode" and "resetD" included,
    // so they read as unset until written.
    if (!profile.minspeed)
        return {};
    // Both fans' minimum speeds get the profile's one minimum, and "mode" is stored as the value
    // stored() gives for a stopped controller.
    return {
        {key::Minspeed1, *profile.minspeed},
        {key::Minspeed2, *profile.minspeed},
        {key::mode, stored(ControllerState::Stopped)},
        {key::resetD, false},
    };
}

QVariantMap filledInDefaults()
{
    // Unlike the registered defaults, start-up writes these to disk when absent: 40 and 55 for the
    // two temperatures, false and 0 for the others.
    return {
        {key::idletempature, 40},
        {key::maxtemperature, 55},
        {key::noiceCtrl, false},
        {key::donate, 0},
    };
}

} // namespace ventaro
