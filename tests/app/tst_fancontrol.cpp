// Fan control: the control step's arithmetic, the writes of manual and automatic
// control, the authorization they need, and the mode selection.
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>

#include "AppTestSupport.h"
#include "Authorization.h"
#include "AutomaticControl.h"
#include "ManualControl.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "ViewSwitcher.h"

namespace ventaro::test {
namespace {

TEST(AppControlStep, TargetMoveAndDeadBand)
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

TEST(AppViewSwitching, HeightChangeIsTruncatedTowardZero)
{
    EXPECT_EQ(ViewSwitcher::heightChange(110.7, 100.0), 10);
    EXPECT_EQ(ViewSwitcher::heightChange(89.3, 100.0), -10);
    EXPECT_EQ(ViewSwitcher::heightChange(100.0, 100.0), 0);
}

class AppFanControl : public SteadyMachineFixture
{
protected:
    // Enters `password` in the panel and confirms it.
    void confirmPanel(const QString& account, const QByteArray& password)
    {
        app->ui().authpanel_user->setText(account);
        app->ui().authpanel_pw->setText(QString::fromUtf8(password));
        app->authpanel_ok();
    }
};

TEST_F(AppFanControl, FirstWriteShowsThePanelAndACorrectEntryWritesTheManualSpeeds)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("Minspeed1"), 2500}, {QStringLiteral("Minspeed2"), 3000}});
    app->ui().mainwindow->close();
    app->apply();
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    // Asked again while it is up: still one panel.
    app->apply();
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_NE(app->authorization()->status(), 0);

    confirmPanel(QStringLiteral("me"), "pass word \"quoted\" \xc3\xa9");
    EXPECT_EQ(app->authorization()->status(), 0);
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_EQ(settings().stringForKey(QStringLiteral("AuthUser")), QStringLiteral("me"));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2710"), QStringLiteral("F1Mn=2ee0")}));
    ASSERT_EQ(runner.runs.size(), 2);
    EXPECT_EQ(runner.runs[0].password, QByteArray("pass word \"quoted\" \xc3\xa9"));
    EXPECT_EQ(runner.runs[0].program, bundle.pathForResource(QStringLiteral("smc")));
    // The default SMC: exactly "-k KEY -w VALUE".
    EXPECT_EQ(runner.runs[0].arguments, (QStringList{"-k", "F0Mn", "-w", "2710"}));
}

TEST_F(AppFanControl, PanelStates)
{
    start(QStringLiteral("MacBookPro10,1"));
    // An empty account is refused without a check.
    app->authWindow();
    confirmPanel(QString(), "secret");
    EXPECT_TRUE(runner.validations.isEmpty());
    EXPECT_TRUE(app->ui().authpanel_invalid->isVisibleTo(app->ui().authpanel));

    // A refused password keeps the panel up, and every later write opens it again.
    runner.validationResult = {PrivilegedRunner::Validation::WrongPassword, {}};
    confirmPanel(QStringLiteral("me"), "wrong");
    EXPECT_NE(app->authorization()->status(), 0);
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    app->authpanel_abort();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    app->applyAtValue(3000);
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_TRUE(runner.runs.isEmpty());

    // Held and the keyring off: the tool runs at once.
    runner.validationResult = {PrivilegedRunner::Validation::Ok, {}};
    confirmPanel(QStringLiteral("me"), "secret");
    runner.runs.clear();
    app->applyAtValue(3000);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2ee0"), QStringLiteral("F1Mn=2ee0")}));
    EXPECT_TRUE(keychain.saves.isEmpty());

    // A write the system refuses gives the authorization up.
    runner.runResult = {true, 1, true, QStringLiteral("Sorry, try again.")};
    app->applyAtValue(3000);
    EXPECT_NE(app->authorization()->status(), 0);
}

TEST_F(AppFanControl, KeyringKeepsThePasswordForTheNextStart)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("keychain"), true}});
    // No account yet: the panel at once.
    app->applyAtValue(3000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    confirmPanel(QStringLiteral("me"), "secret");
    QCoreApplication::processEvents();
    EXPECT_EQ(keychain.passwords.value(QStringLiteral("me")), QByteArray("secret"));

    // The next start writes without asking.
    stop();
    runner.runs.clear();
    start(QStringLiteral("MacBookPro10,1"));
    app->applyAtValue(3000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2ee0"), QStringLiteral("F1Mn=2ee0")}));
    EXPECT_EQ(runner.runs.value(0).password, QByteArray("secret"));

    // A stored password that no longer works falls back to the panel.
    stop();
    runner.runs.clear();
    runner.validationResult = {PrivilegedRunner::Validation::WrongPassword, {}};
    start(QStringLiteral("MacBookPro10,1"));
    app->applyAtValue(3000);
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(AppFanControl, ManualWritesKeepToTheProfilesRange)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("Minspeed1"), QStringLiteral("fast")},
                                             {QStringLiteral("Minspeed2"), 6000}});
    authorize();
    // A speed that is no number reads as absent: the machine's own minimum applies.
    app->apply();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=5dc0")}));
    runner.runs.clear();
    for (int rpm : {1999, 6001})
        app->applyAtValue(rpm);
    EXPECT_TRUE(runner.runs.isEmpty());
    // The unit is stored even when nothing was written.
    EXPECT_TRUE(storedOnDisk().contains(QStringLiteral("Unit")));
    app->applyDefault();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));

    // One fan: only F0Mn.
    start(QStringLiteral("MacBookAir3,1"));
    authorize();
    app->applyAtValue(2000);
    EXPECT_EQ(writes(), QStringList{QStringLiteral("F0Mn=1f40")});
}

TEST_F(AppFanControl, StartingAndStoppingAutomaticControl)
{
    smc->keys["TC0D"] = temperature(40, 0); // target 4000 with the defaults
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("NAMS"), true}});
    notifier.running = true;
    authorize();
    AutomaticControl* control = app->automaticControl();

    app->selectAuto();
    EXPECT_EQ(control->VALIDATE(), 1);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().automaticV);
    EXPECT_EQ(app->ui().mainwindow->windowTitle(), QStringLiteral("Ventaro - Automatic Mode"));
    EXPECT_EQ(control->automatorTimer(), nullptr);

    // Starting runs one step at once: 2000 + (4000 - 2000) / 6.
    app->activeAutomator();
    ASSERT_NE(control->automatorTimer(), nullptr);
    EXPECT_EQ(control->automatorTimer()->interval(), 20000);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 0);
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("2333 rpm"));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2474"), QStringLiteral("F1Mn=2474")}));
    EXPECT_EQ(app->ui().applybuttonauto->text(), QStringLiteral("Stop"));
    EXPECT_EQ(control->display().statusImage, QStringLiteral("icon16on.png"));
    EXPECT_EQ(control->display().menuItemState, QStringLiteral("State: ON"));
    EXPECT_EQ(notifier.notices.last().title, QStringLiteral("Automatic Mode ON"));

    // A step after failed readings writes nothing and shows the measured speed.
    runner.runs.clear();
    smc->keys.erase("TC0D");
    app->readFanData();
    app->automator();
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("2000 rpm"));

    // Stopping writes 2000 rpm and shows "STOP".
    app->activeAutomator();
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("STOP"));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    EXPECT_EQ(notifier.notices.last().title, QStringLiteral("Automatic Mode OFF"));
    EXPECT_EQ(control->display().menuItemGo, QStringLiteral("Start"));

    // Any other "mode" changes nothing.
    settings().setObject(QStringLiteral("mode"), 7);
    app->activeAutomator();
    EXPECT_EQ(control->automatorTimer(), nullptr);
}

TEST_F(AppFanControl, LeavingAutomaticModeWhileItRuns)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("dockCheckMode"), 1}});
    authorize();
    AutomaticControl* control = app->automaticControl();
    app->selectAuto();
    EXPECT_EQ(control->display().modeText, QStringLiteral("AUTO"));
    app->activeAutomator();

    // "NSTA" 0: the warning, as a sheet while the window is up.
    app->selectManual();
    EXPECT_EQ(control->VALIDATE(), 1);
    EXPECT_TRUE(app->ui().worningpanel->isVisible());
    app->abortWarning();
    EXPECT_FALSE(app->ui().worningpanel->isVisible());
    EXPECT_NE(control->automatorTimer(), nullptr);

    // Free-standing while no window is shown; stopping from it stops and switches.
    app->ui().mainwindow->close();
    app->selectManual();
    EXPECT_TRUE(app->ui().worningpanelbar->isVisible());
    runner.runs.clear();
    app->stopAutomator();
    EXPECT_EQ(control->VALIDATE(), 0);
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    EXPECT_EQ(control->display().modeText, QStringLiteral("MANUAL"));

    // "NSTA" set: it stops at once, writing nothing.
    app->selectAuto();
    app->activeAutomator();
    settings().setObject(QStringLiteral("NSTA"), 1);
    runner.runs.clear();
    app->selectManual();
    EXPECT_EQ(control->VALIDATE(), 0);
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(AppFanControl, CancellingThePanelInAutomaticModeTogglesTheController)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->selectAuto();
    // Starting writes, which needs the panel; cancelling it stops the controller.
    app->activeAutomator();
    ASSERT_TRUE(app->ui().authpanel->isVisible());
    app->authpanel_abort();
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);

    // In manual mode it only closes the panel.
    app->selectManual();
    app->apply();
    app->authpanel_abort();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
}

} // namespace
} // namespace ventaro::test
