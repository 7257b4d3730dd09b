// SPDX-License-Identifier: GPL-3.0-or-later
// The history of the monitor's passes: what each pass records, and the window
// that draws it with its guides.
#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "HistoryRecorder.h"
#include "HistoryView.h"
#include "HistoryWindow.h"
#include "SingleInstance.h"

namespace ventaro::test {
namespace {

// Every test here starts from fans at 2000 and 3000 rpm and the CPU key at 40 °C. SetUp sets these
// keys before any test calls start, so the first pass at start-up already reads them.
class AppHistory : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        runner.immediate = true;
        // The two bytes form 0x1F40 = 8000, which with two fraction bits is 8000 / 4 = 2000 rpm;
        // fan 2's 0x2EE0 = 12000 gives 3000 the same way.
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40); // 2000 rpm
        smc->keys["F1Ac"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
        // 40 °C lies inside the 25..55 band the automatic tests below expect, so a step lands
        // between the band's speeds.
        smc->keys["TC0D"] = temperature(40, 0);
    }

    // This is the recorder's own history, so each readFanData pass in a test shows up here as a
    // new latest sample.
    const History& history() const { return app->historyRecorder()->history(); }
};

TEST_F(AppHistory, AutomaticModeRecordsTheTargetAndTheMinimumWritten)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("idletempature"), 40}, {QStringLiteral("maxtemperature"), 55}});
    authorize();
    app->selectAuto();
    app->automaticControl()
        ->activeAutomator(); // one step now: 40 °C in the band 25..55 -> 4000, a sixth of the way
    // The step left a running automator timer, and the checks below depend on automatic control
    // being active.
    ASSERT_TRUE(app->automaticControl()->automatorTimer());
    // Target and minimum reach the history only through a pass, so one pass runs before the latest
    // sample is read.
    app->monitor()->readFanData();
    const HistorySample& running = history().latest();
    // A sixth of the way from the 2000 rpm read toward 4000 is 2000 + 2000 / 6 = 2333.3, stored as
    // 2333. The minimum written matches it.
    EXPECT_EQ(running.targetRpm, 2333);
    EXPECT_EQ(running.minimumRpm, 2333);
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("2333 rpm"));

    app->automaticControl()->activeAutomator(); // stopped
    app->monitor()->readFanData();
    // Once control has stopped, the next pass records no target and no minimum: the optionals are
    // empty rather than zero.
    EXPECT_FALSE(history().latest().targetRpm.has_value());
    EXPECT_FALSE(history().latest().minimumRpm.has_value());
}

// With Unit 1 the view draws in Fahrenheit, yet the warning guide still equals the stored 80, not
// a converted value.
TEST_F(AppHistory, HistoryMenuEntryOpensTheGraphWithItsGuides)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("notific"), true},
                                             {QStringLiteral("notifictemp"), 80},
                                             {QStringLiteral("idletempature"), 40},
                                             {QStringLiteral("maxtemperature"), 55},
                                             {QStringLiteral("Unit"), 1}});
    HistoryWindow* window = app->historyWindow();
    ASSERT_TRUE(window);
    // The window exists from start-up but stays hidden until the menu entry is triggered.
    EXPECT_FALSE(window->isVisible());
    auto* entry = app->ui().mainwindow->findChild<QAction*>(QStringLiteral("actionHistory"));
    ASSERT_TRUE(entry);
    // The '&' mnemonic marker is stripped before the visible text is compared.
    EXPECT_EQ(entry->text().remove(QLatin1Char('&')), QStringLiteral("History"));
    entry->trigger();
    ASSERT_TRUE(window->isVisible());

    HistoryView* view = window->view();
    // The address is the same: the view draws the recorder's history itself.
    EXPECT_EQ(view->history(), &history());
    EXPECT_FALSE(view->showsWholeHour());
    EXPECT_EQ(view->unit(), HistoryView::Unit::Fahrenheit);
    EXPECT_EQ(view->warningTemperature(), 80.0);
    EXPECT_FALSE(view->automaticBand().has_value()); // manual mode

    app->selectAuto();
    // The band appears only after a pass in automatic mode. With idle 40 and maximum 55 it is
    // 25..55.
    app->monitor()->readFanData();
    ASSERT_TRUE(view->automaticBand().has_value());
    EXPECT_EQ(*view->automaticBand(), std::make_pair(25.0, 55.0));

    auto* wholeHour = window->findChild<QAbstractButton*>(QStringLiteral("historyWholeHour"));
    ASSERT_TRUE(wholeHour);
    wholeHour->click();
    EXPECT_TRUE(view->showsWholeHour());
}

// In both cases here the band's lower edge is 15 below the idle setting: 40 gives 25 on AC, and 50
// gives 35 on battery.
TEST_F(AppHistory, TheBandShadedIsTheOneInUseOnBatteryToo)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("idletempature"), 40},
                                             {QStringLiteral("maxtemperature"), 55},
                                             {QStringLiteral("batteryIdleTemperature"), 50},
                                             {QStringLiteral("batteryMaxTemperature"), 80}});
    HistoryWindow* window = app->historyWindow();
    ASSERT_TRUE(window);
    app->selectAuto();
    window->show();
    app->monitor()->readFanData();
    // The band is re-read on each call, so each check sees the view's current band.
    const auto band = [window] { return window->view()->automaticBand(); };
    EXPECT_EQ(band(), std::make_pair(25.0, 55.0));

    // Unplugged: the shade moves at once, without waiting for a pass.
    powerSources.change(
        {{{QStringLiteral("Power Source State"), QStringLiteral("Battery Power")}}});
    EXPECT_EQ(band(), std::make_pair(35.0, 80.0));
    app->monitor()->readFanData();
    // The pass that follows keeps the battery band rather than resetting it.
    EXPECT_EQ(band(), std::make_pair(35.0, 80.0));
    powerSources.change({{{QStringLiteral("Power Source State"), QStringLiteral("AC Power")}}});
    EXPECT_EQ(band(), std::make_pair(25.0, 55.0));
}

TEST_F(AppHistory, TheFollowedSensorIsDrawnUnderItsName)
{
    smc->keys["TG0D"] = temperature(70, 0);
    // The right side is evaluated before the "#KEY" entry is inserted, so size() + 1 counts that
    // key too. The count sits in the last of the four bytes.
    smc->keys["#KEY"] = {"ui32", {0, 0, 0, static_cast<std::uint8_t>(smc->keys.size() + 1)}};
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("ControlSensor"), QStringLiteral("TG0D")}});
    app->monitor()->readFanData();
    const HistorySample& latest = history().latest();
    ASSERT_TRUE(latest.followsAnotherSensor());
    EXPECT_EQ(latest.followedCelsius, 70.0f);
    // On failure the whole description is printed, to show what was drawn instead.
    EXPECT_TRUE(app->historyWindow()->view()->describe(latest).contains(
        QStringLiteral("GPU die: 70.0 \u00B0C")))
        << app->historyWindow()->view()->describe(latest).toStdString();
}

// isPrivateFolder takes a path, whether to create it when absent, and an error string that is
// filled on refusal.
TEST(AppSingleInstance, PrivateFolderIsCheckedForOwnerModeAndLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString error;
    const QString fresh = dir.filePath(QStringLiteral("fresh"));
    EXPECT_TRUE(SingleInstance::isPrivateFolder(fresh, true, &error)) << error.toStdString();
    struct stat info
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(fresh).constData(), &info), 0);
    // The folder is created with owner-only rights: read, write and search for the owner, and none
    // for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);

    const QString open = dir.filePath(QStringLiteral("open"));
    ASSERT_TRUE(QDir().mkdir(open));
    ASSERT_EQ(::chmod(QFile::encodeName(open).constData(), 0755), 0);
    // Mode 0755 lets group and others read and enter, so the folder is refused.
    EXPECT_FALSE(SingleInstance::isPrivateFolder(open, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("open to other users"))) << error.toStdString();

    const QString link = dir.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(fresh, link));
    // A symbolic link is refused even though it points at the private folder just made.
    EXPECT_FALSE(SingleInstance::isPrivateFolder(link, true, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("not a folder"))) << error.toStdString();

    // Absent and not to be created (the runtime directory).
    EXPECT_FALSE(
        SingleInstance::isPrivateFolder(dir.filePath(QStringLiteral("none")), false, &error));
}

TEST(AppSingleInstance, FolderOfAnotherUserIsNotUsed)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // As root, a private folder given to "nobody"; otherwise "/", which is root's.
    QString folder = QStringLiteral("/");
    if (::getuid() == 0) {
        folder = dir.filePath(QStringLiteral("theirs"));
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        // Only root can chown a folder to another user, which is why this branch runs only when
        // getuid() is 0.
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    QString error;
    EXPECT_FALSE(SingleInstance::isPrivateFolder(folder, true, &error));
    // In both branches the refusal names another user as owner.
    EXPECT_TRUE(error.contains(QStringLiteral("another user"))) << error.toStdString();
}

} // namespace
} // namespace ventaro::test
