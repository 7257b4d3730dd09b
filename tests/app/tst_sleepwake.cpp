// SPDX-License-Identifier: GPL-3.0-or-later
// Sleep and wake as the controller handles them, from the power events' signals.
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "AppTestSupport.h"
#include "Authorization.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"

namespace ventaro::test {
namespace {

// Sets runner.immediate after the base setup. timersOf counts QTimer children at any depth,
// because findChildren searches recursively by default.
class AppSleepWake : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        runner.immediate = true;
    }

    int timersOf(QObject* owner) const
    {
        return static_cast<int>(owner->findChildren<QTimer*>().size());
    }
};

TEST_F(AppSleepWake, RegistersOnceAndDeregistersAtQuit)
{
    // Starting must register for power events once, and terminate() must deregister once.
    start(QStringLiteral("MacBookPro10,1"));
    EXPECT_EQ(powerEvents.starts, 1);
    app->terminate();
    EXPECT_EQ(powerEvents.stops, 1);
}

TEST_F(AppSleepWake, WhatStopsAndStartsInEachMode)
{
    // Per mode: whether automatic is selected and running, whether its timer returns after wake,
    // and whether wake re-applies manual settings.
    const struct
    {
        const char* name;
        bool automaticSelected;
        bool running;
        bool controlTimerAfterWake;
        bool appliedAtWake;
    } cases[] = {
        {"manual", false, false, false, true},
        {"automatic, stopped", true, false, false, false},
        {"automatic, running", true, true, true, false},
    };
    for (const auto& c : cases) {
        runner.runs.clear();
        start(QStringLiteral("MacBookPro10,1"));
        authorize();
        if (c.automaticSelected)
            app->selectAuto();
        if (c.running)
            app->automaticControl()->activeAutomator();
        runner.runs.clear();
        const int allowedBefore = powerEvents.allowed;

        powerEvents.sendSystemWillSleep();
        // Each sleep notice must be acknowledged exactly once.
        EXPECT_EQ(powerEvents.allowed, allowedBefore + 1) << c.name;
        EXPECT_FALSE(app->monitor()->isRunning()) << c.name;
        EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr) << c.name;
        EXPECT_NE(app->authorization()->status(), 0) << c.name;
        // "mode" is stored as 0 only when automatic control was running at sleep, and as 1
        // otherwise.
        EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), c.running ? 0 : 1) << c.name;

        powerEvents.sendSystemHasPoweredOn();
        ASSERT_TRUE(app->monitor()->isRunning()) << c.name;
        // The monitor must restart with a 5000 ms interval.
        EXPECT_EQ(app->monitor()->timer()->interval(), 5000);
        EXPECT_EQ(app->automaticControl()->automatorTimer() != nullptr, c.controlTimerAfterWake)
            << c.name;
        // The authorization is needed anew: manual mode's write asks for it.
        EXPECT_TRUE(runner.runs.isEmpty()) << c.name;
        // The panel appears only in manual mode, where the write at wake needs the authorization
        // that sleep dropped.
        EXPECT_EQ(app->ui().authpanel->isVisible(), c.appliedAtWake) << c.name;
    }
}

TEST_F(AppSleepWake, ManySleepsLeaveOneTimerOfEach)
{
    start(QStringLiteral("MacBookPro10,1"));
    authorize();
    app->selectAuto();
    app->automaticControl()->activeAutomator();
    // 300 sleep and wake cycles must not pile up timers: one timer each remains, and 300
    // acknowledgements are counted.
    for (int cycle = 0; cycle < 300; ++cycle) {
        powerEvents.sendSystemWillSleep();
        powerEvents.sendSystemHasPoweredOn();
    }
    EXPECT_EQ(timersOf(app->monitor()), 1);
    EXPECT_EQ(timersOf(app->automaticControl()), 1);
    EXPECT_EQ(powerEvents.allowed, 300);
}

} // namespace
} // namespace ventaro::test
