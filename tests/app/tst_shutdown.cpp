// The way out: what quitting restores and saves, and quitting from outside while
// a modal dialog is up.
#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>

#include <csignal>

#include "AppTestSupport.h"
#include "AutomaticControl.h"
#include "Dialogs.h"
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
        // The Quit action restores while authorized; the way out after it finds
        // the authorization given up, shows the panel and drops its writes.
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

TEST_F(AppShutdown, QuittingWhileAutomaticControlRunsStopsIt)
{
    start(kTwoFans, {{QStringLiteral("AtStartUp"), false}});
    authorize();
    app->selectAuto();
    app->activeAutomator();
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
