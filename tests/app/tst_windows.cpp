// SPDX-License-Identifier: GPL-3.0-or-later
// Window actions and the main window's layout on the offscreen platform.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFontMetricsF>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTabWidget>
#include <QTranslator>
#include <QWindow>

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "AppTestSupport.h"
#include "AuthorizationPanel.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "LayoutFence.h"
#include "RoundedBox.h"
#include "Settings.h"
#include "SingleInstance.h"
#include "StatusItems.h"
#include "TerminationSignals.h"
#include "WindowActions.h"

#include <cmath>
#include <csignal>
#include <functional>

namespace ventaro::test {
namespace {

// Drives the application's windows on the offscreen platform. AppWindows starts a two-fan model
// and checks opening, closing, minimising, reopening and view switching, both through the app and
// through the static WindowActions queries. AppLayout sets a language and font before each start,
// then inspects the main window for text cut short, stray layout requests and palette contrast,
// using the helpers inLayout, cutShort and contrast. It saves the application font, palette and
// locale in SetUp and restores them in TearDown. Further suites check that a second SingleInstance
// reaches the first over a local socket, and that TerminationSignals turns SIGTERM, SIGINT and
// SIGHUP into a Qt signal.
class AppWindows : public AppFixture
{
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        // The base SetUp runs first, then start launches the application as this model for every
        // AppWindows test.
        start(QStringLiteral("MacBookPro10,1"));
    }
};

TEST_F(AppWindows, OpenAndCloseWindows)
{
    // Closing first makes the following openMonitor take the path that shows a window which is not
    // on screen.
    app->ui().mainwindow->close();
    app->openMonitor();
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    // Already on screen: it only comes to the front.
    app->openMonitor();
    EXPECT_TRUE(app->ui().mainwindow->isVisible());

    // isVisible stays true for a minimised widget, so only isMinimized can show that openMonitor
    // restored it.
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
    app->automaticControl()->abortWarning();
    app->closePrefWindow();
    app->authorizationPanel()->cancel();
    for (const Deferred<QDialog>* window : {&ui.prefwindow, &ui.aboutPanel, &ui.donateWindow,
                                            &ui.authpanel, &ui.worningpanel, &ui.worningpanelbar})
        EXPECT_FALSE(window->isLoaded());

    // A setting changed before the window exists shows when it is opened,
    // and the window's controls write their settings from then on.
    settings().setObject(QStringLiteral("resetD"), true);
    // Storing resetD before the first open proves that the form reads its state from Settings when
    // it is loaded, not when the application starts.
    app->openPrefWindow();
    auto* reset = ui.prefwindow->findChild<QCheckBox*>(QStringLiteral("prefResetD"));
    ASSERT_TRUE(reset);
    EXPECT_TRUE(reset->isChecked());
    // Clicking unchecks the box; the setting turning false shows that the control was wired to
    // write back once loaded.
    reset->click();
    EXPECT_FALSE(settings().boolForKey(QStringLiteral("resetD")));
    EXPECT_EQ(ui.prefwindow->parentWidget(), ui.mainwindow);

    // Its controls, asked for first, bring the window with them.
    EXPECT_EQ(ui.programinfo->window(), static_cast<QWidget*>(ui.aboutPanel));
    EXPECT_FALSE(ui.programinfo->text().isEmpty());
    // worningpanelbar has no parent, so it is a top-level window rather than part of the main
    // window.
    EXPECT_EQ(ui.worningpanelbar->parentWidget(), nullptr) << "a window of its own";
}

TEST_F(AppWindows, TheBatteryBandIsSetInThePreferencesAndShownInAutomaticMode)
{
    const Outlets& ui = app->ui();
    app->openPrefWindow();
    QSpinBox* idle = ui.prefBatteryIdleTemp;
    QSpinBox* max = ui.prefBatteryMaxTemp;
    ASSERT_TRUE(idle && max);
    // Absent: the fields say so, and nothing is stored by opening them.
    EXPECT_EQ(idle->text(), QStringLiteral("Not set"));
    EXPECT_FALSE(settings().object(QStringLiteral("batteryIdleTemperature")).isValid());

    // Each setValue writes its key straight away, with no apply step.
    idle->setValue(50);
    max->setValue(80);
    EXPECT_EQ(settings().object(QStringLiteral("batteryIdleTemperature")), QVariant(50));
    EXPECT_EQ(settings().object(QStringLiteral("batteryMaxTemperature")), QVariant(80));

    QLabel* note = ui.autoBandNote;
    ASSERT_TRUE(note);
    // The note belongs to the automatic view; on AC power it stays hidden even with a battery band
    // set.
    app->setDynamicView(ui.automaticV);
    EXPECT_FALSE(note->isVisible());
    // Switching the power source to battery makes the note appear with its fixed text.
    powerSources.change(
        {{{QStringLiteral("Power Source State"), QStringLiteral("Battery Power")}}});
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text(), QStringLiteral("On battery: quieter band"));

    // Back to "Not set": the key goes, and the AC band applies again.
    idle->setValue(idle->minimum());
    EXPECT_FALSE(settings().object(QStringLiteral("batteryIdleTemperature")).isValid());
    EXPECT_FALSE(note->isVisible());
}

TEST_F(AppWindows, TabIdentifiersEnableTheApplyButton)
{
    QTabWidget* tabs = app->ui().tabview;
    // The form supplies two tabs. A third is added with identifier 3 to show that an identifier
    // other than 1 or 2 leaves the apply button as it was.
    ASSERT_EQ(tabs->count(), 2);
    auto* other = new QWidget;
    other->setProperty("identifier", QStringLiteral("3"));
    tabs->addTab(other, QStringLiteral("Other"));

    // The button follows the last known identifier: tab 2 disables it, tab 3 leaves it disabled,
    // tab 1 enables it, and tab 3 again leaves it enabled.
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
    // When told windows are visible, the handler returns false and shows nothing, even with the
    // main window closed. When told none are, it opens the main window and still returns false.
    EXPECT_FALSE(app->applicationShouldHandleReopen(true));
    EXPECT_FALSE(app->ui().mainwindow->isVisible());
    EXPECT_FALSE(app->applicationShouldHandleReopen(false));
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
}

TEST_F(AppWindows, HiddenMeansEveryOpenWindowMinimised)
{
    EXPECT_FALSE(WindowActions::isApplicationHidden());
    // Closed is not hidden: a tray application works on with its windows closed.
    app->ui().mainwindow->close();
    EXPECT_FALSE(WindowActions::isApplicationHidden());
    EXPECT_FALSE(WindowActions::hasVisibleWindows());
    app->openPrefWindow();
    EXPECT_FALSE(WindowActions::isApplicationHidden());
    app->ui().prefwindow->showMinimized();
    // The minimised preferences window is the only open window here, so every open window is
    // minimised and the application counts as hidden.
    EXPECT_TRUE(WindowActions::isApplicationHidden());
    EXPECT_FALSE(WindowActions::hasVisibleWindows());
    // Bringing the main window back puts a window on screen, so the application is no longer
    // hidden.
    app->openMonitor();
    EXPECT_FALSE(WindowActions::isApplicationHidden());
}

TEST_F(AppWindows, AMinimisedWindowIsOpenButNotOnScreen)
{
    QMainWindow* window = app->ui().mainwindow;
    // Each step acts on the same window in order, so each row starts from the state the previous
    // one left.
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
        // The QWindow overload must agree with the QWidget one at every step.
        EXPECT_EQ(WindowActions::isOnScreen(window->windowHandle()), c.onScreen);
        EXPECT_EQ(WindowActions::hasVisibleWindows(), c.onScreen);
        EXPECT_EQ(WindowActions::isApplicationHidden(), c.hidden);
    }
    // A null widget counts as not on screen rather than failing.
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
    // The extra height must reach the central widget; otherwise the test could not show that a
    // switch keeps a frame larger than the view's size hint.
    ASSERT_GT(shown->height(), shown->sizeHint().height());
    const QRect frame = window->geometry();

    // Setting the view already shown must leave the window's geometry as the user left it, once
    // any animation has finished.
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
    // Setting manualV twice in a row must still leave the width taken while the automatic view was
    // shown.
    app->setDynamicView(app->ui().manualV);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().manualV);
    EXPECT_EQ(app->ui().mainwindow->width(), width);
    // The view taken out is kept, not deleted.
    app->setDynamicView(app->ui().automaticV);
    EXPECT_EQ(app->ui().mainwindow->centralWidget(), app->ui().automaticV);
}

// --- the main window's layout ------------------------------------------------

bool inLayout(const QLayout* layout, const QWidget* widget)
{
    // Walks the layout's items depth first, descending into nested layouts, so a widget placed in
    // a sub-layout of the parent's layout still counts.
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == widget || (item->layout() && inLayout(item->layout(), widget)))
            return true;
    }
    return false;
}

// What the window shows cut short: a widget its layout gave less than its
// minimum (rows drawn over each other), a label or box title whose text is
// wider than its room. A word-wrapped label takes its height from its width.
QStringList cutShort(const QWidget* window)
{
    QStringList found;
    // findChildren is recursive, so every descendant of the window is checked, each against its
    // own parent's layout.
    for (const QWidget* widget : window->findChildren<QWidget*>()) {
        const QWidget* parent = widget->parentWidget();
        // Skips widgets hidden from the window, widgets without a parent, and widgets the parent
        // places without its layout, since no layout sized them.
        if (!widget->isVisibleTo(window) || !parent || !parent->layout() ||
            !inLayout(parent->layout(), widget))
            continue;
        const QString name = widget->objectName().isEmpty()
                                 ? QString::fromLatin1(widget->metaObject()->className())
                                 : widget->objectName();
        const auto* label = qobject_cast<const QLabel*>(widget);
        const QSize minimum = widget->minimumSizeHint();
        // Word-wrapped labels are left out of the minimum check because their height follows from
        // their width; an invalid minimum size hint means there is no minimum to break.
        if (!(label && label->wordWrap()) && minimum.isValid() &&
            (widget->width() < minimum.width() || widget->height() < minimum.height())) {
            found << QStringLiteral("%1 is %2x%3, needs %4x%5")
                         .arg(name)
                         .arg(widget->width())
                         .arg(widget->height())
                         .arg(minimum.width())
                         .arg(minimum.height());
        }
        if (label && !label->wordWrap()) {
            const qreal advance =
                QFontMetricsF(label->font(), label).horizontalAdvance(label->text());
            // Room is the contents width less one margin on each side. For example, a contents
            // width of 100 with margin 3 leaves 94, so a text advance of 96 is reported.
            const int room = label->contentsRect().width() - 2 * label->margin();
            if (advance > room)
                found << QStringLiteral("%1 \"%2\" needs %3, has %4")
                             .arg(name, label->text())
                             .arg(advance)
                             .arg(room);
        }
        if (const auto* box = qobject_cast<const RoundedBox*>(widget)) {
            // The title's room is the box width less the border plus 4 on each side. With a border
            // of 2 and a width of 200 the room is 188, and a title 180 wide plus the border, 182,
            // still fits.
            const float margin = box->borderWidth() + 4.0f;
            const double room = box->width() - 2.0 * static_cast<double>(margin);
            const double title = box->titleSize().width() + static_cast<double>(box->borderWidth());
            if (title > room)
                found << QStringLiteral("%1's title \"%2\" needs %3, has %4")
                             .arg(name, box->title())
                             .arg(title)
                             .arg(room);
        }
    }
    return found;
}

// How well two colours read on each other, from 1 to 21 (WCAG 2).
double contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& colour) {
        const auto linear = [](double v) {
            // Linearises a channel given in 0 to 1 before weighting it; values up to 0.03928 take
            // the straight segment instead of the power curve.
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        const QColor c = colour.toRgb();
        return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    // The brighter luminance always goes on top, so argument order does not matter. Black on white
    // gives (1 + 0.05) / (0 + 0.05) = 21, and equal colours give 1.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The look the user chose, put back after each test.
class AppLayout : public SteadyMachineFixture
{
protected:
    void SetUp() override
    {
        SteadyMachineFixture::SetUp();
        // Captured before the test changes anything, so TearDown can restore the user's own font,
        // palette and locale.
        m_font = QApplication::font();
        m_palette = QApplication::palette();
        m_locale = QLocale();
    }
    void TearDown() override
    {
        SteadyMachineFixture::TearDown();
        // useLook(false, 0) removes any Italian translator and resets the default locale before
        // the font and palette are put back.
        useLook(false, 0);
        QApplication::setFont(m_font);
        QApplication::setPalette(m_palette);
    }
    // English or Italian, in the user's font or one `larger` points larger.
    void useLook(bool italian, int larger)
    {
        // The translator is removed from the application before the unique_ptr destroys it, so the
        // application never keeps a pointer to a deleted translator.
        if (m_translator)
            QApplication::removeTranslator(m_translator.get());
        m_translator.reset();
        // The default locale goes back to the saved one on every call, so switching from Italian
        // to English undoes the Italian default.
        QLocale::setDefault(m_locale);
        if (italian) {
            m_translator = std::make_unique<QTranslator>();
            ASSERT_TRUE(m_translator->load(bundle.resourcesDir() +
                                           QStringLiteral("/translations/ventaro_it.qm")));
            QApplication::installTranslator(m_translator.get());
            QLocale::setDefault(QLocale(QLocale::Italian, QLocale::Italy));
        }
        QFont font = m_font;
        // larger is added to the saved font, not the current one, so calls do not accumulate: 0
        // and then 2 gives the user's size plus 2.
        font.setPointSizeF(font.pointSizeF() + larger);
        QApplication::setFont(font);
    }
    // The window as it is drawn, after what the event loop still has for it
    // (a layout asked for in a widget may ask in its parent, one round each).
    QImage screenshot() const
    {
        // The round count bounds how many parent levels a layout request can climb before the
        // grab.
        for (int round = 0; round < 8; ++round)
            QCoreApplication::processEvents();
        return app->ui().mainwindow->grab().toImage();
    }
    QStatusBar* statusBar() const
    {
        // Only a status bar directly under the main window is returned, and the result is null
        // when there is none.
        return app->ui().mainwindow->findChild<QStatusBar*>(QString(), Qt::FindDirectChildrenOnly);
    }

private:
    QFont m_font;
    QPalette m_palette;
    QLocale m_locale;
    std::unique_ptr<QTranslator> m_translator;
};

TEST_F(AppLayout, LabelsKeepTheirRoomInEveryLanguageAndFontSize)
{
    // Run once more at twice the scale: QT_SCALE_FACTOR=2 (tests/app/CMakeLists.txt).
    const QString shots = QDir::current().filePath(QStringLiteral("layout-shots"));
    // shown numbers the saved screenshots, so each failure points at its own file.
    int shown = 0;
    for (const bool italian : {false, true}) {
        for (const int larger : {0, 2}) {
            for (const QString& model :
                 {QStringLiteral("MacBookPro10,1"), QStringLiteral("MacBookPro8,1")}) {
                // The look is set before start, so the windows are built under that language and
                // font.
                useLook(italian, larger);
                start(model);
                // One reading fills the labels with real values before anything is measured.
                app->monitor()->readFanData();
                for (QWidget* view : {app->ui().manualV, app->ui().automaticV}) {
                    app->setDynamicView(view);
                    const QImage shot = screenshot();
                    // The window holds the toolbar and its view of the fans.
                    const QStringList faults = cutShort(app->ui().mainwindow);
                    // A clean layout saves nothing; the directory and image are made only when
                    // faults are found.
                    if (faults.isEmpty())
                        continue;
                    QDir().mkpath(shots);
                    const QString file = QStringLiteral("%1/%2.png").arg(shots).arg(++shown);
                    shot.save(file);
                    ADD_FAILURE() << (italian ? "Italian, " : "English, ") << "+" << larger
                                  << " pt, " << model.toStdString() << ", "
                                  << view->objectName().toStdString() << ": "
                                  << faults.join(QStringLiteral("; ")).toStdString() << " (see "
                                  << file.toStdString() << ")";
                }
            }
        }
    }
}

TEST_F(AppLayout, TheShareOfTheMaximumStandsBesideItsBar)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->monitor()->readFanData();
    const std::pair<QProgressBar*, const char*> shares[] = {
        {app->ui().currentSpeedp, "currentShare"}, {app->ui().currentSpeedp1, "currentShare1"}};
    for (const auto& [bar, name] : shares) {
        auto* share = app->ui().manualV->findChild<QLabel*>(QLatin1String(name));
        ASSERT_NE(share, nullptr) << name;
        EXPECT_GT(bar->value(), 0);
        // The share label shows the bar's value out of 10, the same number the bar holds.
        EXPECT_EQ(share->text(), QStringLiteral("%1/10").arg(bar->value()));
        EXPECT_FALSE(bar->isTextVisible()) << "drawn on the bar, the bar covers it";
    }
}

TEST_F(AppLayout, NewReadingsLayNothingOut)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->monitor()->readFanData();
    // This first screenshot lets the layout settle, so only requests caused by the second reading
    // are counted.
    screenshot();
    // Counts the layouts asked for in the main window, past the readings'
    // fences.
    struct LayoutRequests : QObject
    {
        QWidget* window = nullptr;
        int count = 0;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            // Counts layout requests aimed at widgets of the main window, except LayoutFence
            // widgets themselves; returning false lets every event through.
            if (event->type() == QEvent::LayoutRequest && watched->isWidgetType() &&
                static_cast<QWidget*>(watched)->window() == window &&
                !qobject_cast<LayoutFence*>(watched)) {
                ++count;
            }
            return false;
        }
    } requests;
    requests.window = app->ui().mainwindow;
    // Installed on the application, the filter sees events for every object before they arrive.
    qApp->installEventFilter(&requests);
    // Other speeds, other shares, texts of the same width.
    smc->keys["F0Ac"] = fanSpeed(0x40, 0x10);
    smc->keys["F1Ac"] = fanSpeed(0x40, 0x10);
    app->monitor()->readFanData();
    screenshot();
    qApp->removeEventFilter(&requests);
    EXPECT_EQ(app->ui().currentSpeed->text(), QStringLiteral("4100 rpm"));
    // Zero means the new readings were drawn without any widget of the window asking for its
    // layout to run again.
    EXPECT_EQ(requests.count, 0);
}

TEST_F(AppLayout, ANoticeOfNoTrayTakesNoRoomFromTheReadings)
{
    // The offscreen platform has no tray: the notice is there from the start.
    start(QStringLiteral("MacBookPro10,1"));
    QMainWindow* window = app->ui().mainwindow;
    const QImage withNotice = screenshot();
    auto* notice = window->findChild<QLabel*>(QStringLiteral("trayNotice"));
    ASSERT_NE(notice, nullptr);
    // With the notice present, nothing in the window is cut short, and the manual view still gets
    // at least its size hint height.
    EXPECT_EQ(cutShort(window), QStringList());
    EXPECT_GE(app->ui().manualV->height(), app->ui().manualV->sizeHint().height());
    // Its text keeps clear of the window's edges.
    const QRect text = notice->contentsRect().translated(notice->mapTo(window, QPoint()));
    EXPECT_GE(text.left(), 4);
    EXPECT_LE(text.right(), window->width() - 5);
    EXPECT_LE(text.bottom(), window->height() - 5);
    EXPECT_GE(text.top(), app->ui().manualV->geometry().bottom());

    // A tray appears: the window gives the notice's height back.
    const int contentHeight = app->ui().manualV->height();
    // This height, without the status bar, is what the window must return to once the notice goes.
    const int height = window->height() - statusBar()->height();
    // Reporting an XEmbed tray host makes a tray available, which should remove the notice.
    trayHosts.setProtocol(TrayHosts::Protocol::XEmbed);
    screenshot();
    // The status bar may be removed or only hidden; either way, the window loses exactly its
    // height and the view keeps its own.
    EXPECT_TRUE(statusBar() == nullptr || statusBar()->isHidden());
    EXPECT_EQ(window->height(), height);
    EXPECT_EQ(app->ui().manualV->height(), contentHeight);
}

TEST_F(AppLayout, AOneFanMachineShowsOneFan)
{
    // Names of widgets that belong to the second fan; they are spread over several forms, so each
    // form is searched.
    const char* secondFan[] = {"fan2Box",       "syncslider",           "statusBarFan2",
                               "autoFan2Speed", "statusBarFan2Caption", "autoFan2Caption"};
    for (const auto& [model, fans] : {std::pair{QStringLiteral("MacBookPro8,1"), 1},
                                      std::pair{QStringLiteral("MacBookPro10,1"), 2}}) {
        start(model);
        const Outlets& ui = app->ui();
        for (const char* name : secondFan) {
            QWidget* widget = nullptr;
            // The first form holding the name wins; later forms are searched only while nothing
            // has been found.
            for (QWidget* form :
                 {static_cast<QWidget*>(ui.mainwindow), ui.manualV, ui.automaticV, ui.StatusBar}) {
                if (!widget)
                    widget = form->findChild<QWidget*>(QLatin1String(name));
            }
            ASSERT_NE(widget, nullptr) << name;
            // The model's fan count decides: the widgets are hidden on the one-fan model and shown
            // on the two-fan one.
            EXPECT_EQ(widget->isHidden(), fans == 1) << model.toStdString() << " " << name;
        }
        // Laid out without the second fan: the first fan's box takes the row.
        auto* fan1Box = ui.manualV->findChild<QWidget*>(QStringLiteral("fan1Box"));
        // With one fan, the first box spans more than half the manual view's width; with two fans,
        // the boxes share it.
        EXPECT_EQ(fan1Box->width() > ui.manualV->width() / 2, fans == 1) << model.toStdString();
    }
}

TEST_F(AppLayout, GroupBoxesFollowADarkPalette)
{
    QPalette dark = QApplication::palette();
    // The dark palette is set before start, so the boxes are built with it.
    dark.setColor(QPalette::Window, QColor(0x31, 0x36, 0x3b));
    dark.setColor(QPalette::WindowText, QColor(0xef, 0xf0, 0xf1));
    dark.setColor(QPalette::Highlight, QColor(0x1d, 0x4f, 0x8a));
    dark.setColor(QPalette::HighlightedText, QColor(0xef, 0xf0, 0xf1));
    QApplication::setPalette(dark);
    start(QStringLiteral("MacBookPro10,1"));
    const auto boxes = app->ui().manualV->findChildren<RoundedBox*>() +
                       app->ui().automaticV->findChildren<RoundedBox*>();
    ASSERT_FALSE(boxes.isEmpty());
    for (const RoundedBox* box : boxes) {
        const std::string name = box->objectName().toStdString();
        // A background lightness under 0.5 confirms that the box followed the dark window colour.
        EXPECT_LT(box->backgroundColor().lightnessF(), 0.5f) << name;
        // Both the title pair and the content pair must reach a ratio of at least 4.5 by the
        // contrast helper.
        EXPECT_GE(contrast(box->titleColor(), box->titleBarColor()), 4.5) << name;
        EXPECT_GE(contrast(box->contentTextColor(), box->backgroundColor()), 4.5) << name;
    }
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
    // With no listener yet, notifying fails, which tells the caller that no instance is running.
    EXPECT_FALSE(first.notifyRunningInstance(200));
    // Only after listen can a second instance reach this one at the path.
    ASSERT_TRUE(first.listen());
    QSignalSpy reopened(&first, &SingleInstance::reopenRequested);

    SingleInstance second(path);
    EXPECT_TRUE(second.notifyRunningInstance(200));
    // The reopen request arrives through the event loop, so the spy waits up to 2000 ms for it.
    EXPECT_TRUE(reopened.wait(2000));
    EXPECT_EQ(reopened.count(), 1);
}

TEST(AppSingleInstance, SocketLeftBehindIsReplaced)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ventaro.socket"));
    // An empty file at the socket path plays the part of a socket left by an instance that ended
    // without removing it.
    QFile leftOver(path);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.close();

    SingleInstance instance(path);
    // The leftover file does not count as a running instance.
    EXPECT_FALSE(instance.notifyRunningInstance(200));
    // listen must succeed despite the file, leaving a live socket that a fresh instance then
    // reaches.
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
        // A fresh handler object for each signal, so each raise is checked against handlers
        // installed anew.
        TerminationSignals handlers;
        ASSERT_TRUE(handlers.isInstalled());
        QSignalSpy requested(&handlers, &TerminationSignals::terminationRequested);
        // The signal is raised in this process; the spy then waits up to 2000 ms for the Qt signal
        // it turns into.
        ASSERT_EQ(::raise(signalNumber), 0);
        ASSERT_TRUE(requested.wait(2000)) << signalNumber;
        // The signal number travels as the first argument, so each of the three signals can be
        // told apart.
        EXPECT_EQ(requested.at(0).at(0).toInt(), signalNumber);
    }
}

} // namespace
} // namespace ventaro::test
