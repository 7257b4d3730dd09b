// SPDX-License-Identifier: GPL-3.0-or-later
// The monitor against an SMC inside the process, with chosen bytes: a machine
// of two fans of 2000..6000 rpm that reads its CPU temperature from "TC0D".
#pragma once

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "FakeSmc.h"
#include "FanMonitor.h"
#include "PropertyList.h"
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

// A machine list in `dir` that names only "Test,1", the two-fan machine above,
// for a whole core to run on; returns its path.
inline QString writeTestMachineList(const QTemporaryDir& dir)
{
    const QString list = dir.filePath(QStringLiteral("Machines.plist"));
    QFile file(list);
    if (!file.open(QIODevice::WriteOnly))
        ADD_FAILURE() << "cannot write " << list.toStdString();
    file.write(toPropertyList(QVariantList{QVariantMap{
        {QStringLiteral("Machine"), QStringLiteral("Test,1")},
        {QStringLiteral("NumFans"), 2},
        {QStringLiteral("Minspeed"), 2000},
        {QStringLiteral("Maxspeed"), 6000},
    }}));
    return list;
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
