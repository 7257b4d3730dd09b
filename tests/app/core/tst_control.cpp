// SPDX-License-Identifier: GPL-3.0-or-later
// Manual and automatic control alone: their writes go to a recording fake,
// their settings to a file of their own, and what they tell the windows is
// heard through their signals.
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

#include "AutomaticControl.h"
#include "FakePowerSources.h"
#include "ManualControl.h"
#include "Record.h"
#include "RecordingNotifier.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "TemperatureBands.h"

namespace ventaro {
namespace {

TEST(CoreControlStep, TargetMoveAndDeadBand)
{
    const struct
    {
        int measured;
        double celsius;
        int idle, max;
        bool noise;
        float target;
        int speed;
    } cases[] = {
        // The band 25..55 °C spans 2000..6000 rpm.
        {2000, 40, 40, 55, false, 4000.0f, 2333},
        {2000, 28, 40, 55, false, 2400.0f, 2000},    // a move of 66: inside the dead band
        {2000, 29, 40, 55, false, 2533.3333f, 2088}, // 88: outside
        {2000, 27, 40, 55, false, 2266.6667f, 2000}, // 44: inside, nothing moves
        {2000, 35, 40, 65, false, 3000.0f, 2166},
        {4000, 60, 40, 55, true, 6000.0f, 3500},  // noise limiting
        {4000, 80, 40, 55, true, 6000.0f, 4333},  // too hot for noise limiting
        {3550, 60, 40, 55, true, 6000.0f, 3550},  // -50: inside the dead band
        {2479, 20, 40, 55, false, 2000.0f, 2479}, // -79.8 truncates to -79
        {2480, 20, 40, 55, false, 2000.0f, 2400}, // -80
        {3000, 24, 40, 55, false, 2000.0f, 2834}, // below the band: the minimum
        {3000, 25, 40, 55, false, 2000.0f, 2834}, // at its bottom
        {3000, 55, 40, 55, false, 6000.0f, 3500}, // at its top
        {0, 40, 40, 55, false, 4000.0f, 4000},    // no reading yet: the target itself
        {0, 30, 40, 55, false, 2666.6667f, 2666}, // truncated, no dead band
        {3000, 25, 40, 25, false, 6000.0f, 3500}, // a band of zero width: the maximum at it
        {3000, 24, 40, 25, false, 2000.0f, 2834}, // and the minimum below it
    };
    for (const auto& c : cases) {
        const ControlStep step{c.measured, c.celsius, c.idle, c.max, c.noise, 2000, 6000};
        EXPECT_FLOAT_EQ(step.target(), c.target) << c.measured << " rpm at " << c.celsius;
        EXPECT_EQ(step.speed(), c.speed) << c.measured << " rpm at " << c.celsius;
    }
}

// Records every write as "KEY=VALUE" and answers each with `outcome`, at once.
struct RecordingWrites
{
    QStringList writes;
    QHash<QString, PrivilegedWriter::Outcome> outcomes; // by key; Written otherwise

    SmcWrite write()
    {
        return [this](const QString& key, const QString& value, PrivilegedWriter::Done done) {
            writes << key + QLatin1Char('=') + value;
            if (done)
                done(outcomes.value(key, PrivilegedWriter::Outcome::Written));
        };
    }
};

MachineProfile profile(int fans)
{
    MachineProfile p;
    p.machine = QStringLiteral("Test,1");
    p.numFans = fans;
    p.minspeed = 2000;
    p.maxspeed = 6000;
    return p;
}

// Both controls on a machine with `fans` fans, the first fan at 2000 rpm and
// the CPU at 40 °C: a first step aims at 2333 rpm with the band's defaults.
class ControlFixture : public testing::Test
{
protected:
    void SetUp() override { make(2); }

    void make(int fans)
    {
        automatic.reset();
        bands.reset();
        manual.reset();
        settings = std::make_unique<Settings>(dir.filePath(QStringLiteral("settings.plist")));
        settings->setObject(key::mode, 1);
        temperatures.clear();
        temperatures.addRecord({{QStringLiteral("currentTemp"), 40.0}});
        fansRecord.setValue(QStringLiteral("idletemp"), 40);
        fansRecord.setValue(QStringLiteral("maxtemp"), 55);
        fansRecord.setValue(QStringLiteral("noise"), false);
        manual =
            std::make_unique<ManualControl>(*settings, profile(fans), smc.write(), &temperatures);
        bands = std::make_unique<TemperatureBands>(*settings, &power, &fansRecord);
        automatic =
            std::make_unique<AutomaticControl>(*settings, profile(fans), smc.write(), *manual,
                                               &notifier, &fansRecord, &temperatures, *bands);
        // The first fan at 2000 rpm, the CPU at 40 °C.
        FanReadings readings;
        readings.rpm = {2000, 2000};
        readings.rpmRead = {true, true};
        readings.celsius = 40;
        readings.temperatureRead = true;
        readings.followedKey = "TC0D";
        readings.followedCelsius = 40;
        automatic->readingsChanged(readings);
        smc.writes.clear();
    }

    int storedMode() const { return settings->integerForKey(key::mode); }

    QTemporaryDir dir;
    RecordingWrites smc;
    RecordingNotifier notifier;
    RecordController temperatures;
    Record fansRecord;
    FakePowerSources power;
    std::unique_ptr<Settings> settings;
    std::unique_ptr<ManualControl> manual;
    std::unique_ptr<TemperatureBands> bands;
    std::unique_ptr<AutomaticControl> automatic;
};

using CoreManualControl = ControlFixture;

TEST_F(CoreManualControl, TheCouplingDecidesTheSecondFansSpeed)
{
    settings->setObject(key::Minspeed1, 2500);
    settings->setObject(key::Minspeed2, 3000);

    settings->setObject(key::SyncSliders, true);
    manual->apply();
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=2710"), QStringLiteral("F1Mn=2710")}));
    // Coupled, a speed from outside goes to the first fan's setting alone.
    manual->applySpeed(4000);
    EXPECT_EQ(settings->integerForKey(key::Minspeed1), 4000);
    EXPECT_EQ(settings->integerForKey(key::Minspeed2), 3000);

    smc.writes.clear();
    settings->setObject(key::SyncSliders, false);
    manual->apply();
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=3e80"), QStringLiteral("F1Mn=2ee0")}));
    manual->applySpeed(4500);
    EXPECT_EQ(settings->integerForKey(key::Minspeed2), 4500);

    // Uncoupling starts the second fan from the first fan's speed; coupling
    // keeps its own for later.
    settings->setObject(key::Minspeed2, 3000);
    manual->sync_sliders(true);
    EXPECT_EQ(settings->integerForKey(key::Minspeed2), 3000);
    manual->sync_sliders(false);
    EXPECT_EQ(settings->integerForKey(key::Minspeed2), 4500);
}

TEST_F(CoreManualControl, WritesKeepToTheRangeAndReportTheWorstOutcome)
{
    std::vector<PrivilegedWriter::Outcome> heard;
    auto hear = [&heard](PrivilegedWriter::Outcome outcome) { heard.push_back(outcome); };

    smc.outcomes[QStringLiteral("F1Mn")] = PrivilegedWriter::Outcome::Failed;
    manual->applySpeed(3000, hear);
    EXPECT_EQ(heard, std::vector{PrivilegedWriter::Outcome::Failed});

    // Nothing in range: nothing written, and the caller still hears.
    heard.clear();
    smc.writes.clear();
    manual->applySpeed(6001, hear);
    EXPECT_TRUE(smc.writes.isEmpty());
    EXPECT_EQ(heard, std::vector{PrivilegedWriter::Outcome::Written});

    // The unit shown is saved with every write, even one that wrote nothing.
    ASSERT_TRUE(temperatures.setSelectionIndex(0));
    manual->applyAtValue(1999);
    EXPECT_EQ(Settings(settings->filePath()).object(key::Unit), QVariant(0));

    // One fan: F0Mn alone.
    make(1);
    manual->applyDefault();
    EXPECT_EQ(smc.writes, QStringList{QStringLiteral("F0Mn=1f40")});
}

using CoreAutomaticControl = ControlFixture;

TEST_F(CoreAutomaticControl, StartingAndStoppingTellWhatChanged)
{
    settings->setObject(key::NAMS, true);
    QSignalSpy running(automatic.get(), &AutomaticControl::runningChanged);
    QSignalSpy target(automatic.get(), &AutomaticControl::targetChanged);
    bool runningBeforeDisplay = false;
    QObject::connect(automatic.get(), &AutomaticControl::displayChanged, automatic.get(),
                     [&] { runningBeforeDisplay = running.size() > 0; });
    automatic->selectAuto();

    // Starting runs one step at once: 2000 + (4000 - 2000) / 6.
    automatic->activeAutomator();
    EXPECT_TRUE(automatic->isRunning());
    EXPECT_EQ(storedMode(), stored(ControllerState::Running));
    ASSERT_NE(automatic->automatorTimer(), nullptr);
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=2474"), QStringLiteral("F1Mn=2474")}));
    ASSERT_EQ(running.size(), 1);
    EXPECT_TRUE(running[0][0].toBool());
    EXPECT_TRUE(runningBeforeDisplay);
    ASSERT_EQ(target.size(), 1);
    EXPECT_EQ(target[0][0].value<std::optional<int>>(), std::optional<int>(2333));
    EXPECT_EQ(automatic->lastWritten(), std::optional<int>(2333));
    EXPECT_EQ(automatic->display().menuItemGo, QStringLiteral("Stop"));

    // A step after failed readings writes nothing and shows the measured speed.
    smc.writes.clear();
    FanReadings failed;
    failed.rpm = {2000, 2000};
    failed.rpmRead = {true, true};
    automatic->readingsChanged(failed);
    automatic->automator();
    EXPECT_TRUE(smc.writes.isEmpty());
    EXPECT_EQ(target.last()[0].value<std::optional<int>>(), std::optional<int>(2000));
    EXPECT_FALSE(automatic->lastTarget());

    // Stopping leaves 2000 rpm behind and clears the target.
    automatic->activeAutomator();
    EXPECT_FALSE(automatic->isRunning());
    EXPECT_EQ(storedMode(), stored(ControllerState::Stopped));
    EXPECT_EQ(automatic->automatorTimer(), nullptr);
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    EXPECT_EQ(target.last()[0].value<std::optional<int>>(), std::nullopt);
    EXPECT_FALSE(running.last()[0].toBool());
    ASSERT_EQ(notifier.notices.size(), 2);
    EXPECT_EQ(notifier.notices[0].title, QStringLiteral("Automatic Mode ON"));
    EXPECT_EQ(notifier.notices[1].title, QStringLiteral("Automatic Mode OFF"));

    // A stored state that is neither changes nothing.
    settings->setObject(key::mode, 7);
    running.clear();
    automatic->activeAutomator();
    EXPECT_EQ(automatic->automatorTimer(), nullptr);
    EXPECT_TRUE(running.isEmpty());
}

TEST_F(CoreAutomaticControl, OnBatteryTheStepTakesTheBatteryBand)
{
    settings->setObject(key::batteryIdleTemperature, 45);
    settings->setObject(key::batteryMaxTemperature, 70);
    const QVariantMap onBattery{{QString::fromLatin1(PowerSourceKey::PowerSourceState),
                                 QString::fromLatin1(kPowerStateBattery)}};
    const QVariantMap onAc{{QString::fromLatin1(PowerSourceKey::PowerSourceState),
                            QString::fromLatin1(kPowerStateAC)}};
    QSignalSpy display(automatic.get(), &AutomaticControl::displayChanged);

    // The band 30..70 °C spans 2000..6000 rpm: at 40 °C the target is 3000,
    // the step 2000 + 1000 / 6.
    power.change({onBattery});
    EXPECT_EQ(display.size(), 1);
    EXPECT_EQ(automatic->display().bandNote, QStringLiteral("On battery: quieter band"));
    automatic->automator();
    EXPECT_EQ(automatic->lastWritten(), std::optional<int>(2166));
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=21d8"), QStringLiteral("F1Mn=21d8")}));

    // Back on AC the record's band 25..55 °C: 2000 + 2000 / 6.
    power.change({onAc});
    EXPECT_EQ(display.size(), 2);
    EXPECT_TRUE(automatic->display().bandNote.isEmpty());
    automatic->automator();
    EXPECT_EQ(automatic->lastWritten(), std::optional<int>(2333));
}

// The AC band of a hand-edited 200..250 °C would hold the fans at their
// minimum with the CPU at 95 °C: the defaults' band applies instead, and the
// step aims at the maximum.
TEST_F(CoreAutomaticControl, AnACBandOutOfRangeDoesNotHoldTheFansAtTheMinimum)
{
    fansRecord.setValue(QStringLiteral("idletemp"), 200);
    fansRecord.setValue(QStringLiteral("maxtemp"), 250);
    FanReadings hot;
    hot.rpm = {2000, 2000};
    hot.rpmRead = {true, true};
    hot.celsius = 95;
    hot.temperatureRead = true;
    hot.followedKey = "TC0D";
    hot.followedCelsius = 95;
    automatic->readingsChanged(hot);
    automatic->automator();
    // 2000 + (6000 - 2000) / 6.
    EXPECT_EQ(automatic->lastWritten(), std::optional<int>(2666));
}

TEST_F(CoreAutomaticControl, ASelectionIsRecordedBeforeItIsAnnounced)
{
    settings->setObject(key::dockCheckMode, 1);
    std::vector<Mode> announced;
    std::vector<Mode> seenByDisplay;
    QObject::connect(automatic.get(), &AutomaticControl::modeSelected, automatic.get(),
                     [&](Mode mode) { announced.push_back(mode); });
    QObject::connect(automatic.get(), &AutomaticControl::displayChanged, automatic.get(),
                     [&] { seenByDisplay.push_back(automatic->VALIDATE()); });

    automatic->selectAuto();
    EXPECT_EQ(automatic->VALIDATE(), Mode::Automatic);
    EXPECT_EQ(automatic->display().windowTitle, QStringLiteral("Ventaro - Automatic Mode"));
    EXPECT_EQ(automatic->display().modeText, QStringLiteral("AUTO"));
    automatic->selectManual();
    EXPECT_EQ(automatic->display().windowTitle, QStringLiteral("Ventaro - Manual Mode"));
    EXPECT_EQ(announced, (std::vector{Mode::Automatic, Mode::Manual}));
    EXPECT_EQ(seenByDisplay, (std::vector{Mode::Automatic, Mode::Manual}));
}

TEST_F(CoreAutomaticControl, LeavingAutomaticModeWhileItRuns)
{
    QSignalSpy wanted(automatic.get(), &AutomaticControl::warningWanted);
    QSignalSpy dismissed(automatic.get(), &AutomaticControl::warningDismissed);
    automatic->selectAuto();
    automatic->activeAutomator();

    // "NSTA" 0: the warning is wanted, and the mode stays.
    automatic->selectManual();
    EXPECT_EQ(wanted.size(), 1);
    EXPECT_EQ(automatic->VALIDATE(), Mode::Automatic);
    EXPECT_TRUE(automatic->isRunning());

    // Its stop button: stopped, manual, and the warning closed.
    smc.writes.clear();
    automatic->stopAutomator();
    EXPECT_EQ(automatic->VALIDATE(), Mode::Manual);
    EXPECT_FALSE(automatic->isRunning());
    EXPECT_EQ(dismissed.size(), 1);
    EXPECT_EQ(smc.writes, (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));

    // "NSTA" set: it stops at once, writing nothing and warning of nothing.
    automatic->selectAuto();
    automatic->activeAutomator();
    settings->setObject(key::NSTA, 1);
    smc.writes.clear();
    automatic->selectManual();
    EXPECT_EQ(automatic->VALIDATE(), Mode::Manual);
    EXPECT_EQ(storedMode(), stored(ControllerState::Stopped));
    EXPECT_EQ(wanted.size(), 1);
    EXPECT_TRUE(smc.writes.isEmpty());
}

TEST_F(CoreAutomaticControl, SleepQuitAndAStaleStateStopTheControllerQuietly)
{
    automatic->selectAuto();
    automatic->activeAutomator();
    QSignalSpy running(automatic.get(), &AutomaticControl::runningChanged);

    // Sleep ends the timer and keeps the state; waking brings it back without a step.
    smc.writes.clear();
    automatic->suspend();
    EXPECT_EQ(automatic->automatorTimer(), nullptr);
    EXPECT_TRUE(automatic->isRunning());
    EXPECT_TRUE(automatic->resume());
    EXPECT_NE(automatic->automatorTimer(), nullptr);
    EXPECT_TRUE(smc.writes.isEmpty());

    // Quitting stops it without writing or telling.
    automatic->stopForQuit();
    EXPECT_FALSE(automatic->isRunning());
    EXPECT_EQ(automatic->automatorTimer(), nullptr);
    EXPECT_TRUE(running.isEmpty());
    EXPECT_FALSE(automatic->resume());

    // Left running by an earlier process: stopped at start, and the display says so.
    settings->setObject(key::mode, stored(ControllerState::Running));
    automatic->resetStaleMode();
    EXPECT_FALSE(automatic->isRunning());
    ASSERT_EQ(running.size(), 1);
    EXPECT_FALSE(running[0][0].toBool());
    EXPECT_TRUE(smc.writes.isEmpty());

    // Running, but in manual mode: waking does not start the timer.
    automatic->selectManual();
    settings->setObject(key::mode, stored(ControllerState::Running));
    EXPECT_FALSE(automatic->resume());
}

} // namespace
} // namespace ventaro
