// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor against an SMC inside the process, with chosen bytes: a machine
// of two fans of 2000..6000 rpm that reads its CPU temperature from "TC0D".
#pragma once

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "FakeSmc.h"
#include "FanMonitor.h"
#include "Settings.h"
#include "SmcConnection.h"

namespace ventaro::test {

inline smc::testing::FakeKey fanSpeed(std::uint8_t high, std::uint8_t low)
{
    return {"fpe2", {high, low}};
}

inline smc::testing::FakeKey temperature(std::uint8_t high, std::uint8_t low)
{
    return {"sp78", {high, low}};
}

inline MachineProfile twoFanProfile()
{
    MachineProfile profile;
    profile.numFans = 2;
    profile.minspeed = 2000;
    profile.maxspeed = 6000;
    profile.temperatureKey = QStringLiteral("TC0D");
    return profile;
}

class CoreMonitorFixture : public ::testing::Test
{
protected:
    // A monitor of `profile` on a connection opened now, against the keys set so far.
    FanMonitor& makeMonitor(MachineProfile profile = twoFanProfile())
    {
        monitor.reset();
        connection = std::make_unique<SmcConnection>();
        monitor = std::make_unique<FanMonitor>(*connection, std::move(profile), settings,
                                               [this] { return hidden; });
        QObject::connect(monitor.get(), &FanMonitor::readingsChanged,
                         [this](const FanReadings& readings) {
                             last = readings;
                             ++passes;
                         });
        return *monitor;
    }
    void setHot(std::uint8_t celsius) { smc.state->keys["TC0D"] = temperature(celsius, 0); }

    smc::testing::ScopedFakeSmc smc;
    QTemporaryDir dir;
    Settings settings{dir.filePath(QStringLiteral("settings.plist"))};
    bool hidden = false;
    std::unique_ptr<SmcConnection> connection;
    std::unique_ptr<FanMonitor> monitor;
    FanReadings last;
    int passes = 0;
};

} // namespace ventaro::test
