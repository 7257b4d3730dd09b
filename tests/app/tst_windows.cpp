// Window actions on the offscreen platform.
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QMainWindow>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "WindowActions.h"

#include <csignal>
#include <functional>

namespace ventaro::test {
namespace {

class AppWindows : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        start(QStringLiteral("MacBookPro10,1"));
    }
};

TEST_F(AppWindows, OpenAndCloseWindows)
{
    app->ui().mainwindow->close();
    app->openMonitor();
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    // Already on screen: it only comes to the front.
    app->openMonitor();
    EXPECT_TRUE(app->ui().mainwindow->isVisible());

    app->ui().mainwindow->showMinimized();
    app->openMonitor();
    EXPECT_FALSE(app->ui().mainwindow->isMinimized());

    app->openAbout();
    EXPECT_TRUE(app->ui().aboutPanel->isVisible());

    app->openPrefWindow();
    EXPECT_TRUE(app->ui().prefwindow->isVisible());
    app->closePrefWindow();
    EXPECT_FALSE(app->ui().prefwindow->isVisible());
}

TEST_F(AppWindows, OtherWindowsAreReadWhenFirstUsedAndWiredThen)
{
    const Outlets& ui = app->ui();
    // Closing what was never shown reads nothing either.
    app->abortWarning();
    app->closePrefWindow();
    app->authpanel_abort();
    for (const Deferred<QDialog>* window : {&ui.prefwindow, &ui.aboutPanel, &ui.donateWindow,
                                            &ui.authpanel, &ui.worningpanel, &ui.worningpanelbar})
        EXPECT_FALSE(window->isLoaded());

    // A setting changed before the window exists shows when it is opened,
    // and the window's controls write their settings from then on.
    settings().setObject(QStringLiteral("resetD"), true);
    app->openPrefWindow();
    auto* reset = ui.prefwindow->findChild<QCheckBox*>(QStringLiteral("prefResetD"));
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->isChecked());
    reset->click();
    EXPECT_FALSE(settings().boolForKey(QStringLiteral("resetD")));
    EXPECT_EQ(ui.prefwindow->parentWidget(), ui.mainwindow);

    // Its controls, asked for first, bring the window with them.
    EXPECT_EQ(ui.programinfo->window(), static_cast<QWidget*>(ui.aboutPanel));
    EXPECT_FALSE(ui.programinfo->text().isEmpty());
    EXPECT_EQ(ui.worningpanelbar->parentWidget(), nullptr) << "a window of its own";
}

TEST_F(AppWindows, TabIdentifiersEnableTheApplyButton)
{
    QTabWidget* tabs = app->ui().tabview;
    ASSERT_EQ(tabs->count(), 2);
    auto* other = new QWidget;
    other->setProperty("identifier", QStringLiteral("3"));
    tabs->addTab(other, QStringLiteral("Other"));

    tabs->setCurrentIndex(1); // "2"
    EXPECT_FALSE(app->ui().applybutton->isEnabled());
    tabs->setCurrentIndex(2); // "3": no change
    EXPECT_FALSE(app->ui().applybutton->isEnabled());
    tabs->setCurrentIndex(0); // "1"
    EXPECT_TRUE(app->ui().applybutton->isEnabled());
    tabs->setCurrentIndex(2);
    EXPECT_TRUE(app->ui().applybutton->isEnabled());
}

TEST_F(AppWindows, ReopenShowsTheMainWindowOnlyWhenNothingIsVisible)
{
    app->ui().mainwindow->close();
    EXPECT_FALSE(app->applicationShouldHandleReopen(true));
    EXPECT_FALSE(app->ui().mainwindow->isVisible());
    EXPECT_FALSE(app->applicationShouldHandleReopen(false));
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
}

TEST_F(AppWindows, HiddenMeansEveryOpenWindowMinimised)
{
    EXPECT_FALSE(Ventaro::isApplicationHidden());
    // Closed is not hidden: a tray application works on with its windows closed.
    app->ui().mainwindow->close();
    EXPECT_FALSE(Ventaro::isApplicationHidden());
    EXPECT_FALSE(WindowActions::hasVisibleWindows());
    app->openPrefWindow();
    EXPECT_FALSE(Ventaro::isApplicationHidden());
    app->ui().prefwindow->showMinimized();
    EXPECT_TRUE(Ventaro::isApplicationHidden());
    EXPECT_FALSE(WindowActions::hasVisibleWindows());
    app->openMonitor();
    EXPECT_FALSE(Ventaro::isApplicationHidden());
}

TEST_F(AppWindows, AMinimisedWindowIsOpenButNotOnScreen)
{
    QMainWindow* window = app->ui().mainwindow;
    const struct
    {
        const char* step;
        std::function<void()> act;
        bool onScreen, hidden;
    } cases[] = {
        {"shown", [] {}, true, false},
        {"minimised", [window] { window->setWindowState(Qt::WindowMinimized); }, false, true},
        {"restored", [window] { window->setWindowState(Qt::WindowNoState); }, true, false},
        {"closed", [window] { window->close(); }, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.step);
        c.act();
        EXPECT_EQ(WindowActions::isOnScreen(window), c.onScreen);
        EXPECT_EQ(WindowActions::isOnScreen(window->windowHandle()), c.onScreen);
        EXPECT_EQ(WindowActions::hasVisibleWindows(), c.onScreen);
        EXPECT_EQ(Ventaro::isApplicationHidden(), c.hidden);
    }
    EXPECT_FALSE(WindowActions::isOnScreen(static_cast<QWidget*>(nullptr)));
}

TEST_F(AppWindows, SwitchingToTheViewShownKeepsTheFrame)
{
    QMainWindow* window = app->ui().mainwindow;
    ASSERT_TRUE(window->isVisible());
    // Takes the window where a running animation would leave it.
    auto settle = [window] {
        for (auto* animation : window->findChildren<QPropertyAnimation*>())
            animation->setCurrentTime(animation->totalDuration());
        QCoreApplication::processEvents();
    };
    settle();
    QWidget* shown = window->centralWidget();
    // The user made the window taller than its content asks for.
    window->resize(window->width(), window->sizeHint().height() + 60);
    QCoreApplication::processEvents();
    ASSERT_GT(shown->height(), shown->sizeHint().height());
    const QRect frame = window->geometry();

    app->setDynamicView(shown);
    settle();
    EXPECT_EQ(window->geometry(), frame);
    EXPECT_TRUE(shown->isVisible());
}

TEST_F(AppWindows, SwitchingTheContentViewKeepsBothViews)
{
    app->setDynamicView(app->ui().automaticV);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().automaticV);
    EXPECT_TRUE(app->ui().automaticV->isVisible());
    EXPECT_FALSE(app->ui().manualV->isVisible());
    const int width = app->ui().mainwindow->width();

    app->setDynamicView(app->ui().manualV);
    app->setDynamicView(app->ui().manualV);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().manualV);
    EXPECT_EQ(app->ui().mainwindow->width(), width);
    // The view taken out is kept, not deleted.
    app->setDynamicView(app->ui().automaticV);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().automaticV);
}

} // namespace
} // namespace ventaro::test

namespace ventaro::test {
namespace {

TEST(AppSingleInstance, SecondStartAsksTheFirstToReopen)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ventaro.socket"));

    SingleInstance first(path);
    EXPECT_FALSE(first.notifyRunningInstance(200));
    ASSERT_TRUE(first.listen());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(path);
    EXPECT_TRUE(second.notifyRunningInstance(200));
    EXPECT_TRUE(reopened.wait(2000));
    EXPECT_EQ(reopened.count(), 1);
}

TEST(AppSingleInstance, SocketLeftBehindIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ventaro.socket"));
    QFile leftOver(path);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    SingleInstance instance(path);
    EXPECT_FALSE(instance.notifyRunningInstance(200));
    EXPECT_TRUE(instance.listen());
    EXPECT_TRUE(SingleInstance(path).notifyRunningInstance(200));
}

} // namespace
} // namespace ventaro::test

namespace ventaro::test {
namespace {

TEST(AppTerminationSignals, SigtermBecomesAQuitRequest)
{
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        TerminationSignals handlers;
        ASSERT_TRUE(handlers.isInstalled());
        QSignalSpy requested(&handlers, &TerminationSignals::terminationRequested);
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(requested.wait(2000)) << signalNumber;
        EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
    }
}

} // namespace
} // namespace ventaro::test
