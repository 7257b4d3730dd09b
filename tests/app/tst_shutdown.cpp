// SPDX-License-Identifier: GPL-3.0-or-later
// The way out: what quitting restores and saves, and quitting from outside while
// a modal dialog is up.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "Dialogs.h"
#include "ManualControl.h"
#include "Record.h"
#include "Settings.h"
#include "TerminationSignals.h"

namespace ventaro::test {
namespace {

const QString kTwoFans = QStringLiteral("MacBookPro10,1");

class AppShutdown : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        runner.immediate = true;
        smc->keys["F0Ac"] = fanSpeed(0x1F, 0x40);
        smc->keys["TC0D"] = temperature(40, 0);
    }
};

TEST_F(AppShutdown, EveryWayOutRestoresTheFansOnlyWhenAsked)
{
    const struct
    {
        bool resetD;
        bool quitAction; // the Quit action, else a quit from outside
        QStringList writes;
    } cases[] = {
        {false, false, {}},
        {false, true, {}},
        {true, false, {"F0Mn=1f40", "F1Mn=1f40"}},
        // The Quit action restores while authorized; the way out after it does
        // not restore a second time.
        {true, true, {"F0Mn=1f40", "F1Mn=1f40"}},
    };
    for (const auto& c : cases) {
        start(kTwoFans, {{QStringLiteral("AtStartUp"), false},
                         {QStringLiteral("resetD"), c.resetD},
                         {QStringLiteral("Minspeed1"), 3000}});
        authorize();
        terminationRequests = 0;
        if (c.quitAction)
            app->terminate();
        else
            app->quitOnRequest();
        EXPECT_EQ(terminationRequests, 1);
        EXPECT_TRUE(app->isTerminating());
        app->applicationWillTerminate();
        EXPECT_EQ(writes(), c.writes) << c.resetD << c.quitAction;
    }
}

// The restore at quit usually finds no authorization held: after a start with
// no writes, after a sleep, after a refused write. It waits for the keyring
// and for its writes itself (no event loop turns between the request and the
// check here) and never opens the panel; one that cannot run says why.
TEST_F(AppShutdown, RestoreWithoutAnAuthorizationWaitsForTheKeyringOrSaysWhy)
{
    enum class Before { Start, Sleep, RefusedWrite };
    const QStringList both{QStringLiteral("F0Mn=1f40"), QStringLiteral("F1Mn=1f40")};
    const struct
    {
        Before before;
        bool keychain;    // the setting "keychain"
        bool stored;      // the keyring holds the password
        bool sudoRefuses; // the restore's writes are refused
        QStringList writes;
        const char* logged;
    } cases[] = {
        {Before::Start, true, true, false, both, "F1Mn restored to 2000 rpm"},
        {Before::Sleep, true, true, false, both, "F1Mn restored to 2000 rpm"},
        {Before::RefusedWrite, true, true, false, both, "F1Mn restored to 2000 rpm"},
        {Before::Start, true, false, false, {}, "the keyring gave no password of me"},
        {Before::Sleep, false, true, false, {}, "not kept in the keyring"},
        {Before::Start, true, true, true, {QStringLiteral("F0Mn=1f40")}, "sudo refused"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << static_cast<int>(c.before) << c.keychain << c.stored << c.sudoRefuses);
        keychain.passwords.clear();
        if (c.stored)
            keychain.passwords.insert(QStringLiteral("me"), "secret");
        runner.runResult = {true, 0, false, {}};
        start(kTwoFans, {{QStringLiteral("AtStartUp"), false},
                         {QStringLiteral("resetD"), true},
                         {QStringLiteral("keychain"), c.keychain},
                         {QStringLiteral("AuthUser"), QStringLiteral("me")}});
        if (c.before == Before::Sleep) {
            authorize();
            powerEvents.sendSystemWillSleep();
        } else if (c.before == Before::RefusedWrite) {
            authorize();
            runner.runResult = {false, -1, true, QStringLiteral("Sorry, try again.")};
            app->manualControl()->apply();
            runner.runResult = {true, 0, false, {}};
        }
        runner.runs.clear();
        if (c.sudoRefuses)
            runner.runResult = {false, -1, true, QStringLiteral("Sorry, try again.")};

        LogCapture log("ventaro.smc");
        app->quitOnRequest();
        app->applicationWillTerminate();
        EXPECT_EQ(writes(), c.writes);
        EXPECT_GE(log.count(c.logged), 1) << log.messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_FALSE(app->ui().authpanel.isLoaded() && app->ui().authpanel->isVisible());
    }
}

// Qt ends the process with exit() from inside the event loop when the display
// goes away. The way out runs from there, as main() wires it: the fans are
// restored and automatic control's settings are saved.
TEST_F(AppShutdown, AnExitFromInsideTheEventLoopRunsTheWayOut)
{
    // No authorization held: the password comes from the keyring.
    keychain.passwords.insert(QStringLiteral("me"), "secret");
    start(kTwoFans, {{QStringLiteral("AtStartUp"), false},
                     {QStringLiteral("resetD"), true},
                     {QStringLiteral("keychain"), true},
                     {QStringLiteral("AuthUser"), QStringLiteral("me")}});
    app->autoModeRecord()->setValue(QStringLiteral("idletemp"), 35);
    EXPECT_EXIT(
        {
            const UnexpectedExit wayOut([this] {
                runner.runs.clear();
                app->applicationWillTerminate();
                std::fprintf(stderr, "wrote %s\n", qPrintable(writes().join(QLatin1Char(' '))));
            });
            QTimer::singleShot(0, [] { std::exit(1); });
            QEventLoop().exec();
        },
        testing::ExitedWithCode(1), "wrote F0Mn=1f40 F1Mn=1f40");
    EXPECT_EQ(
        Settings(settingsPath()).storedValues().value(QStringLiteral("idletempature")).toInt(), 35);

    // Once main() has returned, an exit() says nothing more.
    EXPECT_EXIT(
        {
            {
                const UnexpectedExit wayOut([] { std::_Exit(3); });
            }
            std::exit(0);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(AppShutdown, QuittingWhileAutomaticControlRunsStopsIt)
{
    start(kTwoFans, {{QStringLiteral("AtStartUp"), false}});
    authorize();
    app->selectAuto();
    app->automaticControl()->activeAutomator();
    ASSERT_NE(app->automaticControl()->automatorTimer(), nullptr);
    app->quitOnRequest();
    app->applicationWillTerminate();
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(storedOnDisk().value(QStringLiteral("mode")).toInt(), 1);
}

TEST_F(AppShutdown, QuitRequestClosesTheModalWindowsItMeets)
{
    start(kTwoFans, {{QStringLiteral("AtStartUp"), false}});
    // The authorization panel and the warning are modal windows of their own.
    QDialog* panel = app->ui().authpanel;
    panel->setWindowModality(Qt::ApplicationModal);
    QTimer::singleShot(0, app.get(), [this] { app->quitOnRequest(); });
    // Should the request not end it, the test ends it itself, later.
    QTimer::singleShot(5000, panel, &QDialog::accept);
    EXPECT_EQ(panel->exec(), QDialog::Rejected);
    EXPECT_EQ(terminationRequests, 1);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// A real message box, offscreen, interrupted by a termination signal or by the
// desktop's quit request, as main() wires them.
TEST(AppQuitFromOutside, EndsTheMessageBoxOnScreen)
{
    for (const bool bySignal : {true, false}) {
        MessageBoxDialogs dialogs;
        TerminationSignals termination;
        ASSERT_TRUE(termination.isInstalled());
        int requests = 0;
        QObject::connect(&termination, &TerminationSignals::terminationRequested, &termination,
                         [&](int) {
                             ++requests;
                             dialogs.interrupt();
                             closeModalWindows();
                         });
        QTimer::singleShot(0, [bySignal] {
            if (bySignal) {
                std::raise(SIGTERM);
            } else {
                QEvent quit(QEvent::Quit);
                QCoreApplication::sendEvent(qApp, &quit);
            }
        });
        QTimer::singleShot(5000, [] {
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->hide();
        });
        EXPECT_EQ(dialogs.runAlert(nullptr, QStringLiteral("Launch at Startup!"), QString(),
                                   {QStringLiteral("Yes"), QStringLiteral("No")}),
                  Dialogs::kInterrupted)
            << (bySignal ? "SIGTERM" : "quit event");
        EXPECT_EQ(requests, 1);
        // Any later alert does not wait either.
        EXPECT_EQ(dialogs.runAlert(nullptr,
                                   QStringLiteral("You are running Ventaro on an "
                                                  "unsupported machine!"),
                                   QString(), {QStringLiteral("I will quit!")}),
                  Dialogs::kInterrupted);
    }
}

} // namespace
} // namespace ventaro::test
