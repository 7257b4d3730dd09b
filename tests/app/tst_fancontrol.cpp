// SPDX-License-Identifier: GPL-3.0-or-later
// Fan control in the whole application: the writes of manual and automatic
// control, the authorization they need, and the mode selection as the windows
// show it. The control step's arithmetic is tested with the core.
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include <sys/prctl.h>
#include <unistd.h>

#include "AppTestSupport.h"
#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "ManualControl.h"
#include "NumberAdditions.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "ViewSwitcher.h"

namespace ventaro::test {
namespace {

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
        app->authorizationPanel()->confirm();
    }
};

TEST_F(AppFanControl, FirstWriteShowsThePanelAndACorrectEntryWritesTheManualSpeeds)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("Minspeed1"), 2500}, {QStringLiteral("Minspeed2"), 3000}});
    app->ui().mainwindow->close();
    app->manualControl()->apply();
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    // Asked again while it is up: still one panel.
    app->manualControl()->apply();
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
    app->authorization()->askForPassword();
    confirmPanel(QString(), "secret");
    EXPECT_TRUE(runner.validations.isEmpty());
    EXPECT_TRUE(app->ui().authpanel_invalid->isVisibleTo(app->ui().authpanel));

    // A refused password keeps the panel up, and every later write opens it again.
    runner.validationResult = {PrivilegedRunner::Validation::WrongPassword, {}};
    confirmPanel(QStringLiteral("me"), "wrong");
    EXPECT_NE(app->authorization()->status(), 0);
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    app->authorizationPanel()->cancel();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    app->manualControl()->applyAtValue(3000);
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_TRUE(runner.runs.isEmpty());

    // Held and the keyring off: the tool runs at once.
    runner.validationResult = {PrivilegedRunner::Validation::Ok, {}};
    confirmPanel(QStringLiteral("me"), "secret");
    runner.runs.clear();
    app->manualControl()->applyAtValue(3000);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2ee0"), QStringLiteral("F1Mn=2ee0")}));
    EXPECT_TRUE(keychain.saves.isEmpty());

    // A write the system refuses gives the authorization up.
    runner.runResult = {true, 1, true, QStringLiteral("Sorry, try again.")};
    app->manualControl()->applyAtValue(3000);
    EXPECT_NE(app->authorization()->status(), 0);
}

TEST_F(AppFanControl, KeyringKeepsThePasswordForTheNextStart)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("keychain"), true}});
    // No account yet: the panel at once.
    app->manualControl()->applyAtValue(3000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    confirmPanel(QStringLiteral("me"), "secret");
    QCoreApplication::processEvents();
    EXPECT_EQ(keychain.passwords.value(QStringLiteral("me")), QByteArray("secret"));

    // The next start writes without asking.
    stop();
    runner.runs.clear();
    start(QStringLiteral("MacBookPro10,1"));
    app->manualControl()->applyAtValue(3000);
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
    app->manualControl()->applyAtValue(3000);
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
    app->manualControl()->apply();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=5dc0")}));
    runner.runs.clear();
    for (int rpm : {1999, 6001})
        app->manualControl()->applyAtValue(rpm);
    EXPECT_TRUE(runner.runs.isEmpty());
    // The unit is stored even when nothing was written.
    EXPECT_TRUE(storedOnDisk().contains(QStringLiteral("Unit")));
    app->manualControl()->applyDefault();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));

    // One fan: only F0Mn.
    start(QStringLiteral("MacBookAir3,1"));
    authorize();
    app->manualControl()->applyAtValue(2000);
    EXPECT_EQ(writes(), QStringList{QStringLiteral("F0Mn=1f40")});
}

TEST_F(AppFanControl, TheCouplingBoxDecidesWhatApplyWrites)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("Minspeed1"), 2500}, {QStringLiteral("Minspeed2"), 3000}});
    authorize();
    // Manual control reads the coupling from the setting the box stores.
    app->ui().syncslider->setChecked(true);
    app->ui().applybutton->click();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2710"), QStringLiteral("F1Mn=2710")}));

    runner.runs.clear();
    app->ui().syncslider->setChecked(false);
    app->ui().field2->setValue(3000);
    app->ui().applybutton->click();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2710"), QStringLiteral("F1Mn=2ee0")}));
}

TEST_F(AppFanControl, StartingAndStoppingAutomaticControl)
{
    smc->keys["TC0D"] = temperature(40, 0); // target 4000 with the defaults
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("NAMS"), true}});
    notifier.running = true;
    authorize();
    AutomaticControl* control = app->automaticControl();

    app->selectAuto();
    EXPECT_EQ(control->VALIDATE(), Mode::Automatic);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().automaticV);
    EXPECT_EQ(app->ui().mainwindow->windowTitle(), QStringLiteral("Ventaro - Automatic Mode"));
    EXPECT_EQ(control->automatorTimer(), nullptr);

    // Starting runs one step at once: 2000 + (4000 - 2000) / 6.
    app->automaticControl()->activeAutomator();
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
    app->monitor()->readFanData();
    app->automaticControl()->automator();
    EXPECT_TRUE(runner.runs.isEmpty());
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("2000 rpm"));

    // Stopping writes 2000 rpm and shows "STOP".
    app->automaticControl()->activeAutomator();
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("STOP"));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    EXPECT_EQ(notifier.notices.last().title, QStringLiteral("Automatic Mode OFF"));
    EXPECT_EQ(control->display().menuItemGo, QStringLiteral("Start"));

    // Any other "mode" changes nothing.
    settings().setObject(QStringLiteral("mode"), 7);
    app->automaticControl()->activeAutomator();
    EXPECT_EQ(control->automatorTimer(), nullptr);
}

TEST_F(AppFanControl, TheStepActsOnTheReadingsItIsGivenNotOnWhatTheFormsShow)
{
    start(QStringLiteral("MacBookPro10,1"));
    authorize();
    app->selectAuto();
    // The forms' records say otherwise: a step must not read them back.
    app->autoModeRecord()->setValue(QStringLiteral("fanrpm1"), 5000.0);
    app->temperatureRecord(0)->setValue(QStringLiteral("currentTemp"), 90.0);
    FanReadings readings;
    readings.rpm = {2000, 2000};
    readings.rpmRead = {true, true};
    readings.celsius = 40;
    readings.temperatureRead = true;
    readings.followedCelsius = 40;
    app->automaticControl()->readingsChanged(readings);
    runner.runs.clear();
    app->automaticControl()->activeAutomator(); // one step now: 2000 + (4000 - 2000) / 6
    EXPECT_EQ(app->ui().targetRpmF->text(), QStringLiteral("2333 rpm"));
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=2474"), QStringLiteral("F1Mn=2474")}));
}

TEST_F(AppFanControl, LeavingAutomaticModeWhileItRuns)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("dockCheckMode"), 1}});
    authorize();
    AutomaticControl* control = app->automaticControl();
    app->selectAuto();
    EXPECT_EQ(control->display().modeText, QStringLiteral("AUTO"));
    app->automaticControl()->activeAutomator();

    // "NSTA" 0: the warning, as a sheet while the window is up.
    app->selectManual();
    EXPECT_EQ(control->VALIDATE(), Mode::Automatic);
    EXPECT_TRUE(app->ui().worningpanel->isVisible());
    app->automaticControl()->abortWarning();
    EXPECT_FALSE(app->ui().worningpanel->isVisible());
    EXPECT_NE(control->automatorTimer(), nullptr);

    // Free-standing while no window is shown; stopping from it stops and switches.
    app->ui().mainwindow->close();
    app->selectManual();
    EXPECT_TRUE(app->ui().worningpanelbar->isVisible());
    runner.runs.clear();
    app->automaticControl()->stopAutomator();
    EXPECT_EQ(control->VALIDATE(), Mode::Manual);
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
    EXPECT_EQ(control->display().modeText, QStringLiteral("MANUAL"));

    // "NSTA" set: it stops at once, writing nothing.
    app->selectAuto();
    app->automaticControl()->activeAutomator();
    settings().setObject(QStringLiteral("NSTA"), 1);
    runner.runs.clear();
    app->selectManual();
    EXPECT_EQ(control->VALIDATE(), Mode::Manual);
    EXPECT_EQ(control->automatorTimer(), nullptr);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(AppFanControl, APanelAskedForWhileTheWindowIsMinimisedIsShownOnIt)
{
    start(QStringLiteral("MacBookPro10,1"));
    QMainWindow* window = app->ui().mainwindow;
    window->setWindowState(Qt::WindowMinimized);
    // A write from the tray's menu: the panel comes with its window.
    app->manualControl()->applyAtValue(3000);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->isMinimized());
    EXPECT_TRUE(app->ui().authpanel->isVisible());
    EXPECT_TRUE(runner.runs.isEmpty());
    confirmPanel(QStringLiteral("me"), "secret");
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")}));
}

TEST_F(AppFanControl, TheWarningShowsWhereTheUserCanSeeIt)
{
    start(QStringLiteral("MacBookPro10,1"));
    authorize();
    app->selectAuto();
    app->automaticControl()->activeAutomator();
    const Outlets& ui = app->ui();
    auto shown = [](const Deferred<QDialog>& warning) {
        return warning.isLoaded() && warning->isVisible();
    };

    // A sheet would wait on the minimised window: the warning stands alone.
    ui.mainwindow->setWindowState(Qt::WindowMinimized);
    app->selectManual();
    EXPECT_TRUE(shown(ui.worningpanelbar));
    EXPECT_FALSE(shown(ui.worningpanel));

    // Asked again with the window back: still one warning, now its sheet.
    app->openMonitor();
    app->selectManual();
    EXPECT_TRUE(shown(ui.worningpanel));
    EXPECT_FALSE(shown(ui.worningpanelbar));

    // Kept running from the sheet after the window was minimised again.
    ui.mainwindow->setWindowState(Qt::WindowMinimized);
    app->automaticControl()->abortWarning();
    EXPECT_FALSE(shown(ui.worningpanel));
    EXPECT_FALSE(shown(ui.worningpanelbar));
    EXPECT_NE(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Automatic);
}

TEST_F(AppFanControl, RestoringWithoutAProfileMinimumStillKeepsTheUnit)
{
    start(QStringLiteral("MacBookPro5,1"));
    ASSERT_TRUE(app->TemperatureController()->setSelectionIndex(1));
    app->manualControl()->applyDefault();
    EXPECT_TRUE(runner.runs.isEmpty());
    // Saved at once: a new store reads it from the file.
    EXPECT_EQ(Settings(settingsPath()).object(QStringLiteral("Unit")), QVariant(1));
}

TEST_F(AppFanControl, CancellingThePanelInAutomaticModeTogglesTheController)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->selectAuto();
    // Starting writes, which needs the panel; cancelling it stops the controller.
    app->automaticControl()->activeAutomator();
    ASSERT_TRUE(app->ui().authpanel->isVisible());
    app->authorizationPanel()->cancel();
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(settings().integerForKey(QStringLiteral("mode")), 1);

    // In manual mode it only closes the panel.
    app->selectManual();
    app->manualControl()->apply();
    app->authorizationPanel()->cancel();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
}

// The ways a user cancels the panel.
enum class Cancel { Button, Escape, CloseButton };

void cancelPanel(Ventaro& app, Cancel way)
{
    QDialog* panel = app.ui().authpanel;
    switch (way) {
    case Cancel::Button:
        app.authorizationPanel()->cancel();
        return;
    case Cancel::Escape: {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(app.ui().authpanel_pw.get(), &escape);
        return;
    }
    case Cancel::CloseButton:
        panel->close();
        return;
    }
}

void settle()
{
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
}

TEST_F(AppFanControl, ACancelTogglesOnceAndTheWritesItCausesDoNotAskAgain)
{
    const struct
    {
        bool keychain;
        bool running; // the controller runs when the panel comes up
        Cancel way;
    } cases[] = {
        {false, true, Cancel::Button},      {true, true, Cancel::Button},
        {false, false, Cancel::Button},     {true, false, Cancel::Escape},
        {false, true, Cancel::CloseButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "keychain " << c.keychain << ", running " << c.running
                                        << ", way " << static_cast<int>(c.way));
        runner.runs.clear();
        notifier.notices.clear();
        start(QStringLiteral("MacBookPro10,1"),
              {{QStringLiteral("keychain"), c.keychain}, {QStringLiteral("NAMS"), true}});
        notifier.running = true;
        app->selectAuto();
        if (c.running)
            app->automaticControl()->activeAutomator(); // its first step asks for the panel
        else
            app->manualControl()->apply();
        settle();
        ASSERT_TRUE(app->ui().authpanel->isVisible());
        const qsizetype noticesBefore = notifier.notices.size();

        cancelPanel(*app, c.way);
        settle();
        EXPECT_FALSE(app->ui().authpanel->isVisible());
        EXPECT_EQ(app->automaticControl()->automatorTimer() != nullptr, !c.running);
        EXPECT_EQ(notifier.notices.size(), noticesBefore + 1);
        EXPECT_TRUE(runner.runs.isEmpty());
        EXPECT_NE(app->authorization()->status(), 0);

        // The next write asks again.
        app->manualControl()->apply();
        settle();
        EXPECT_TRUE(app->ui().authpanel->isVisible());
    }
}

TEST_F(AppFanControl, ClosingThePanelWhileThePasswordIsCheckedAuthorizesNothing)
{
    start(QStringLiteral("MacBookPro10,1"));
    runner.immediate = false;
    app->manualControl()->apply();
    confirmPanel(QStringLiteral("me"), "secret");
    ASSERT_EQ(runner.validations.size(), 1);
    app->ui().authpanel->close();
    settle();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_TRUE(app->ui().authpanel->isEnabled());
    EXPECT_NE(app->authorization()->status(), 0);
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(AppFanControl, AQuitFromOutsideClosesThePanelWithoutCancelling)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("NAMS"), true}});
    notifier.running = true;
    app->selectAuto();
    app->automaticControl()->activeAutomator();
    ASSERT_TRUE(app->ui().authpanel->isVisible());
    const qsizetype notices = notifier.notices.size();

    app->quitOnRequest();
    settle();
    EXPECT_FALSE(app->ui().authpanel->isVisible());
    EXPECT_NE(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(notifier.notices.size(), notices);
    EXPECT_TRUE(runner.runs.isEmpty());
}

TEST_F(AppFanControl, ThePanelAsksForThePasswordAndSaysWhyItRefused)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->authorization()->askForPassword();
    // The account is filled in: typing goes to the password.
    ASSERT_FALSE(app->ui().authpanel_user->text().isEmpty());
    EXPECT_EQ(app->ui().authpanel->focusWidget(), app->ui().authpanel_pw.get());

    const struct
    {
        PrivilegedRunner::Validation validation;
        const char* says;
    } cases[] = {
        {PrivilegedRunner::Validation::WrongPassword, "Invalid name or password"},
        {PrivilegedRunner::Validation::NotPermitted,
         "The account \"me\" may not run administrator commands"},
        {PrivilegedRunner::Validation::WrongAccount,
         "Ventaro can only use the password of the account it runs as"},
        {PrivilegedRunner::Validation::WrongPassword, "Invalid name or password"},
    };
    for (const auto& c : cases) {
        runner.validationResult = {c.validation, {}};
        confirmPanel(QStringLiteral("me"), "secret");
        const QString text = app->ui().authpanel_invalid->text();
        EXPECT_TRUE(text.startsWith(QLatin1String(c.says))) << text.toStdString();
        EXPECT_TRUE(app->ui().authpanel->isVisible());
        EXPECT_TRUE(app->ui().authpanel_pw->text().isEmpty());
        EXPECT_EQ(app->ui().authpanel_user->text(), QStringLiteral("me"));
        EXPECT_EQ(app->ui().authpanel->focusWidget(), app->ui().authpanel_pw.get());
    }
}

TEST_F(AppFanControl, WritesOfOneKeyRunOneAtATimeAndTheLastAskedForWins)
{
    start(QStringLiteral("MacBookPro10,1"));
    authorize();
    runner.immediate = false;
    PrivilegedWriter* writer = app->writer();
    QList<std::pair<QString, PrivilegedWriter::Outcome>> ended;
    const auto record = [&ended](const QString& what) {
        return [&ended, what](PrivilegedWriter::Outcome o) { ended.append({what, o}); };
    };
    for (int rpm : {5000, 2500, 3000})
        writer->setKey_external(QStringLiteral("F0Mn"), tohex(rpm), record(QString::number(rpm)));
    writer->setKey_external(QStringLiteral("F1Mn"), tohex(4000), record(QStringLiteral("fan 2")));
    // One process per key: the second fan need not wait for the first.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(5000),
                                     QStringLiteral("F1Mn=") + tohex(4000)}));
    settle();
    // 2500 was superseded while it waited: never written, and told so as 3000 replaced it.
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(5000),
                                     QStringLiteral("F1Mn=") + tohex(4000),
                                     QStringLiteral("F0Mn=") + tohex(3000)}));
    using O = PrivilegedWriter::Outcome;
    EXPECT_EQ(ended, (QList<std::pair<QString, O>>{{QStringLiteral("2500"), O::Superseded},
                                                   {QStringLiteral("5000"), O::Written},
                                                   {QStringLiteral("fan 2"), O::Written},
                                                   {QStringLiteral("3000"), O::Written}}));

    // A flood of writes still runs one process per key at a time.
    runner.runs.clear();
    for (int i = 0; i < 1000; ++i)
        app->manualControl()->applyAtValue(2000 + i % 4000);
    EXPECT_EQ(runner.runs.size(), 2);
    settle();
    EXPECT_EQ(writes(), (QStringList{QStringLiteral("F0Mn=") + tohex(2000),
                                     QStringLiteral("F1Mn=") + tohex(2000),
                                     QStringLiteral("F0Mn=") + tohex(2999),
                                     QStringLiteral("F1Mn=") + tohex(2999)}));
}

TEST_F(AppFanControl, AWriteTheSmcRefusesIsLoggedAsFailed)
{
    start(QStringLiteral("MacBookAir3,1"));
    authorize();
    const struct
    {
        PrivilegedRunner::RunResult result;
        bool succeeded;
    } cases[] = {
        {{true, 0, false, {}}, true},
        // The tool exits 0 when the SMC refuses, and says so.
        {{true, 0, false, QStringLiteral("Error: SMCWriteKey() = e00002c1")}, false},
        {{true, 1, false, QStringLiteral("Error: key is not valid")}, false},
        {{false, -1, false, QStringLiteral("timed out")}, false},
    };
    for (const auto& c : cases) {
        runner.runResult = c.result;
        QSignalSpy written(app->writer(), &PrivilegedWriter::written);
        std::optional<PrivilegedWriter::Outcome> outcome;
        app->writer()->setKey_external(QStringLiteral("F0Mn"), tohex(3000),
                                       [&outcome](PrivilegedWriter::Outcome o) { outcome = o; });
        ASSERT_EQ(written.size(), 1) << c.result.errorLine.toStdString();
        EXPECT_EQ(written.at(0).at(2).toBool(), c.succeeded) << c.result.errorLine.toStdString();
        EXPECT_EQ(outcome, c.succeeded ? PrivilegedWriter::Outcome::Written
                                       : PrivilegedWriter::Outcome::Failed);
    }
}

// Whether the UTF-8 bytes of `secret` are anywhere in this process's writable
// memory. The needle is kept scrambled, so that it does not find itself.
__attribute__((no_sanitize("address"))) bool inMemory(const QString& secret)
{
    constexpr unsigned char kScramble = 0x5a;
    std::vector<unsigned char> needle;
    for (QChar c : secret)
        needle.push_back(static_cast<unsigned char>(c.unicode()) ^ kScramble);
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() < 2 || fields[1] != "rw-p" || line.contains("[v"))
            continue;
        const QList<QByteArray> range = fields[0].split('-');
        const auto begin =
            reinterpret_cast<const unsigned char*>(range[0].toULongLong(nullptr, 16));
        const auto end = reinterpret_cast<const unsigned char*>(range[1].toULongLong(nullptr, 16));
        if (end - begin > (256 << 20)) // a sanitizer's shadow, not the heap
            continue;
        for (const unsigned char* p = begin; p + needle.size() <= end; ++p) {
            std::size_t i = 0;
            while (i < needle.size() && (p[i] ^ kScramble) == needle[i])
                ++i;
            if (i == needle.size())
                return true;
        }
    }
    return false;
}

TEST_F(AppFanControl, GivingUpTheAuthorizationWipesThePassword)
{
    start(QStringLiteral("MacBookPro10,1"));
    // Made at run time, so that no copy of it sits in the program's data.
    const QString secret =
        QStringLiteral("pw-%1-%2").arg(::getpid() * 7919).arg(QStringLiteral("zq"));
    app->authorization()->askForPassword();
    app->ui().authpanel_user->setText(QStringLiteral("me"));
    app->ui().authpanel_pw->setText(secret);
    app->authorizationPanel()->confirm();
    ASSERT_EQ(app->authorization()->status(), 0);
    // A process that holds the password writes no core dump.
    EXPECT_EQ(::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0), 0);
    app->manualControl()->applyAtValue(3000);
    ASSERT_FALSE(runner.runs.isEmpty());
    // The runner's records are the test's own copies.
    runner.runs.clear();
    runner.validations.clear();
    ASSERT_TRUE(inMemory(secret));

    // Before the machine sleeps (and into a hibernation image) no copy is left.
    powerEvents.sendSystemWillSleep();
    EXPECT_FALSE(inMemory(secret));
    EXPECT_NE(app->authorization()->status(), 0);
}

} // namespace
} // namespace ventaro::test
