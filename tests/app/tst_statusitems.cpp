// SPDX-License-Identifier: GPL-3.0-or-later
// The status items and their menu, the toolbar, and which toolbar and menu
// items may be chosen.
#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QToolBar>

#include "Actions.h"
#include "AppTestSupport.h"
#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "AutomaticControl.h"
#include "DBusMenuExporter.h"
#include "FanMonitor.h"
#include "ForeignWriterWatch.h"
#include "ManualControl.h"
#include "Record.h"
#include "StatusItem.h"
#include "StatusItems.h"
#include "StatusNotifierItem.h"
#include "Toolbar.h"

namespace ventaro::test {
namespace {

// Starts a model with steady readings, as the tool tips below show (2000 rpm, 40 °C), and adds
// helpers to find status menu entries, toolbar items and main window actions.
class AppStatusItems : public SteadyMachineFixture
{
protected:
    // Dereferences without a check: valid only after start() has built the status items.
    StatusItems& items() const { return *app->statusItems(); }

    // Returns the first action whose text matches exactly, ellipsis and all, or nullptr; only the
    // menu's own actions are searched, not its submenus.
    QAction* menuItem(const QMenu* menu, const QString& text) const
    {
        for (QAction* item : menu->actions()) {
            if (item->text() == text)
                return item;
        }
        return nullptr;
    }

    // Looks an item up by its toolbar identifier, such as "Toolbar Manual".
    QAction* toolbarItem(const QString& identifier) const
    {
        return app->fToolbar()->item(identifier);
    }

    // findChild searches all the main window's descendants by object name and gives nullptr when
    // none matches.
    QAction* windowAction(const char* name) const
    {
        return app->ui().mainwindow->findChild<QAction*>(QLatin1String(name));
    }
};

TEST_F(AppStatusItems, TogglesShowHideRetitleAndRemember)
{
    start(QStringLiteral("MacBookPro10,1"));
    // Each row holds the stored key, the toggle slot, the menu entry, the icon getter (none for
    // the mode row, shown by the main item's title) and the entry's two titles.
    const struct
    {
        const char* setting;
        void (StatusItems::*toggle)();
        QAction* (StatusItems::*item)() const;
        StatusItem* (StatusItems::*icon)() const; // none: the main item's mode text
        const char* show;
        const char* hide;
    } cases[] = {
        {"dockCheckRpm", &StatusItems::toggleRpmStatusItem, &StatusItems::itemRpm,
         &StatusItems::rpmstatusitem, "Show Fan Rpm", "Hide Fan Rpm"},
        {"dockCheckTmp", &StatusItems::toggleTmpStatusItem, &StatusItems::itemTmp,
         &StatusItems::tempstatusitem, "Show Temperature", "Hide Temperature"},
        {"dockCheckMode", &StatusItems::toggleModeStatusItem, &StatusItems::itemMode, nullptr,
         "Show Mode", "Hide Mode"},
    };
    // An item counts as shown when its icon exists or, for the mode row, when the main item's
    // title is non-empty.
    auto shown = [this](const auto& c) {
        return c.icon ? (items().*c.icon)() != nullptr : !items().title().isEmpty();
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setting);
        QAction* item = (items().*c.item)();
        // Every item starts hidden, and its entry offers to show it.
        EXPECT_FALSE(shown(c));
        EXPECT_EQ(item->text(), QLatin1String(c.show));
        // Toggled on, then off: each toggle is stored on disk at once and retitles the entry.
        for (const bool on : {true, false}) {
            (items().*c.toggle)();
            EXPECT_EQ(shown(c), on);
            EXPECT_EQ(storedOnDisk().value(QLatin1String(c.setting)), QVariant(on));
            EXPECT_EQ(item->text(), QLatin1String(on ? c.hide : c.show));
        }
        // The menu entry sends the toggle.
        item->trigger();
        // The item is left on after the loop, so the checks that follow see all three shown.
        EXPECT_TRUE(shown(c));
    }
    // The main item stays visible and carries the shared menu as its context menu.
    EXPECT_TRUE(items().statusmenu()->isVisible());
    EXPECT_EQ(items().statusmenu()->contextMenu(), items().menuItemMenu());
}

TEST_F(AppStatusItems, StartUpRestoresTheItemsAndTheModeTextFollowsTheMode)
{
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("dockCheckRpm"), true},
                                             {QStringLiteral("dockCheckTmp"), true},
                                             {QStringLiteral("dockCheckMode"), true}});
    ASSERT_NE(items().rpmstatusitem(), nullptr);
    ASSERT_NE(items().tempstatusitem(), nullptr);
    // The default mode is manual, so the mode text reads MANUAL and the settings submenu is the
    // manual menu.
    EXPECT_EQ(items().title(), QStringLiteral("MANUAL"));
    EXPECT_EQ(items().itemMode()->text(), QStringLiteral("Hide Mode"));
    EXPECT_EQ(items().itemMonitor()->text(), QStringLiteral("Mode: Manual"));
    EXPECT_EQ(items().settingsItemMenu()->menu(), items().manualMenu());

    app->selectAuto();
    EXPECT_EQ(items().title(), QStringLiteral("AUTO"));
    EXPECT_EQ(items().itemMonitor()->text(), QStringLiteral("Mode: Automatic"));
    // The settings entry's submenu follows the mode and becomes the automatic menu.
    EXPECT_EQ(items().settingsItemMenu()->menu(), items().autoMenu());
    items().toggleModeStatusItem();
    // Turning the mode text off empties the title and offers Show again.
    EXPECT_TRUE(items().title().isEmpty());
    EXPECT_EQ(items().itemMode()->text(), QStringLiteral("Show Mode"));
    // Off, a mode selection leaves the item without text.
    app->selectManual();
    EXPECT_TRUE(items().title().isEmpty());
    app->selectAuto();
    // Turned back on, the title is filled at once from the current mode, automatic.
    items().toggleModeStatusItem();
    EXPECT_EQ(items().title(), QStringLiteral("AUTO"));

    // The controller's state and its start/stop command in the automatic submenu.
    items().menuItemGo()->trigger();
    EXPECT_NE(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(items().menuItemState()->text(), QStringLiteral("State: ON"));
    EXPECT_EQ(items().menuItemGo()->text(), QStringLiteral("Stop"));
    // A second trigger stops the controller again and both entries say so.
    items().menuItemGo()->trigger();
    EXPECT_EQ(app->automaticControl()->automatorTimer(), nullptr);
    EXPECT_EQ(items().menuItemState()->text(), QStringLiteral("State: OFF"));
}

TEST_F(AppStatusItems, SpeedItemsAreAppendedOnceInOrderAndWriteTheirSpeed)
{
    start(QStringLiteral("MacBookPro10,1"));
    app->toggleMenuStatusItem(); // not foreseen: nothing happens
    QStringList titles;
    QList<int> tags;
    // Collects the entries whose title starts with "Set to", with the rpm kept in each one's data.
    for (QAction* item : items().manualMenu()->actions()) {
        if (item->text().startsWith(QLatin1String("Set to"))) {
            titles << item->text();
            tags << item->data().toInt();
        }
    }
    // Four entries from 2000 to 5000 in steps of 1000, each appended only once.
    EXPECT_EQ(titles, (QStringList{"Set to 2000 RPM", "Set to 3000 RPM", "Set to 4000 RPM",
                                   "Set to 5000 RPM"}));
    EXPECT_EQ(tags, (QList<int>{2000, 3000, 4000, 5000}));
    // After the menu's own entries.
    const QList<QAction*> entries = items().manualMenu()->actions();
    // The first speed entry sits four from the end, so the four come after the menu's own entries.
    EXPECT_EQ(entries.indexOf(menuItem(items().manualMenu(), titles.first())), entries.size() - 4);

    // Authorization is given through the password panel first, so the speed entry can write.
    app->authorization()->askForPassword();
    app->ui().authpanel_user->setText(QStringLiteral("me"));
    app->ui().authpanel_pw->setText(QStringLiteral("secret"));
    app->authorizationPanel()->confirm();
    // Runs left from authorizing are dropped so that only the entry's writes are counted.
    runner.runs.clear();
    menuItem(items().manualMenu(), QStringLiteral("Set to 3000 RPM"))->trigger();
    // 3000 rpm is written to both fans' minimum keys as 2ee0 (3000 × 4 = 12000 = 0x2ee0).
    ASSERT_EQ(runner.runs.size(), 2);
    EXPECT_EQ(runner.runs[0].arguments, (QStringList{"-k", "F0Mn", "-w", "2ee0"}));
    EXPECT_EQ(runner.runs[1].arguments, (QStringList{"-k", "F1Mn", "-w", "2ee0"}));
}

// Names the widgets shown as windows of their own.
class WindowShowSpy : public QObject
{
public:
    // Object names of the top-level widgets shown, in the order they appeared.
    QStringList shown;

    // Returns false so every event still reaches its target; only Show events of widgets that are
    // windows are noted.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->isWindow())
            shown << watched->objectName();
        return false;
    }
};

TEST_F(AppStatusItems, ToolbarHoldsItsFourItems)
{
    WindowShowSpy windows;
    // Installed on the application for the start alone, so every window shown during start-up is
    // recorded.
    QCoreApplication::instance()->installEventFilter(&windows);
    start(QStringLiteral("MacBookPro10,1"));
    QCoreApplication::instance()->removeEventFilter(&windows);
    // The monitor view appears in the toolbar only, never as a window first.
    EXPECT_FALSE(windows.shown.contains(QStringLiteral("StatusBar")))
        << windows.shown.join(' ').toStdString();
    // The monitor view is on screen by the end of start-up, inside the toolbar.
    EXPECT_TRUE(app->ui().StatusBar->isVisible());
    QToolBar* toolbar = app->fToolbar()->fToolbar();
    EXPECT_EQ(toolbar->objectName(), QStringLiteral("Beta Toolbar"));
    EXPECT_FALSE(toolbar->isMovable());
    EXPECT_EQ(toolbar->toolButtonStyle(), Qt::ToolButtonIconOnly);
    QStringList identifiers;
    for (QAction* item : toolbar->actions())
        identifiers << app->fToolbar()->identifierOf(item);
    // The toolbar holds the default items in the default order.
    EXPECT_EQ(identifiers, Toolbar::toolbarDefaultItemIdentifiers());
    EXPECT_EQ(toolbarItem(QStringLiteral("Toolbar Manual"))->toolTip(),
              QStringLiteral("Swith to manual mode"));
    EXPECT_FALSE(toolbarItem(QStringLiteral("Preferences"))->icon().isNull());
    // The monitor view is placed inside the toolbar, at a fixed size.
    EXPECT_EQ(app->ui().StatusBar->parentWidget(), toolbar);
    EXPECT_EQ(app->ui().StatusBar->minimumSize(), app->ui().StatusBar->maximumSize());
    // An unknown identifier gets no item.
    EXPECT_EQ(app->fToolbar()->itemForItemIdentifier(QStringLiteral("Other")), nullptr);

    // Triggering the toolbar items runs their commands: automatic mode, then the preferences
    // window.
    toolbarItem(QStringLiteral("Toolbar Automatic"))->trigger();
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Automatic);
    toolbarItem(QStringLiteral("Preferences"))->trigger();
    EXPECT_TRUE(app->ui().prefwindow->isVisible());
}

TEST_F(AppStatusItems, ItemsOfTheSelectedModeAndOfWindowsOnScreenAreDisabled)
{
    start(QStringLiteral("MacBookPro10,1"));
    // The status menu's entries that open the main window and the preferences.
    QAction* openMonitor = menuItem(items().menuItemMenu(), QStringLiteral("Show Ventaro"));
    QAction* openPrefs = menuItem(items().menuItemMenu(), QStringLiteral("Preferences…"));
    ASSERT_NE(openMonitor, nullptr);
    ASSERT_NE(openPrefs, nullptr);
    for (const int automatic : {0, 1}) {
        SCOPED_TRACE(automatic);
        if (automatic)
            app->selectAuto();
        else
            app->selectManual();
        // Enabled states are checked after the event loop has run.
        QCoreApplication::processEvents();
        // Only the mode not in force can be chosen: in automatic mode Manual is enabled and
        // Automatic disabled, and the reverse in manual mode.
        const bool manualAllowed = automatic == 1;
        EXPECT_EQ(toolbarItem(QStringLiteral("Toolbar Manual"))->isEnabled(), manualAllowed);
        EXPECT_EQ(toolbarItem(QStringLiteral("Toolbar Automatic"))->isEnabled(), !manualAllowed);
        // Monitor and Preferences in the toolbar stay enabled in both modes.
        EXPECT_TRUE(toolbarItem(QStringLiteral("Monitor"))->isEnabled());
        EXPECT_TRUE(toolbarItem(QStringLiteral("Preferences"))->isEnabled());
        EXPECT_EQ(windowAction("actionManual")->isEnabled(), manualAllowed);
        EXPECT_EQ(windowAction("actionAutomatic")->isEnabled(), !manualAllowed);
        // allows() gives the same answer for the window's action and for the toolbar item.
        EXPECT_EQ(app->actions()->allows(windowAction("actionManual")), manualAllowed);
        EXPECT_EQ(app->actions()->allows(toolbarItem(QStringLiteral("Toolbar Manual"))),
                  manualAllowed);
    }

    // While the main window is on screen the entries that open it are disabled; preferences, not
    // open, stays enabled.
    ASSERT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_FALSE(openMonitor->isEnabled());
    EXPECT_FALSE(windowAction("actionMonitor")->isEnabled());
    EXPECT_TRUE(openPrefs->isEnabled());
    // Closing the window enables its entries; triggering the entry shows it and disables them
    // again.
    app->ui().mainwindow->close();
    EXPECT_TRUE(openMonitor->isEnabled());
    EXPECT_TRUE(windowAction("actionMonitor")->isEnabled());
    openMonitor->trigger();
    EXPECT_TRUE(app->ui().mainwindow->isVisible());
    EXPECT_FALSE(openMonitor->isEnabled());

    // The preferences entries follow the preferences window the same way.
    app->openPrefWindow();
    EXPECT_FALSE(openPrefs->isEnabled());
    EXPECT_FALSE(windowAction("actionPreferences")->isEnabled());
    app->closePrefWindow();
    EXPECT_TRUE(openPrefs->isEnabled());
}

TEST_F(AppStatusItems, EachCommandIsOneActionThatTheToolbarAndTheStatusMenuShare)
{
    start(QStringLiteral("MacBookPro10,1"));
    // The toolbar's mode buttons are the menu bar's commands, labelled without
    // the mnemonic, their images kept out of the menus.
    const struct
    {
        const char* identifier;
        const char* command;
        const char* label;
        const char* entry;
    } cases[] = {{"Toolbar Manual", "actionManual", "Manual", "Manual Mode"},
                 {"Toolbar Automatic", "actionAutomatic", "Automatic", "Automatic Mode"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifier);
        QAction* command = windowAction(c.command);
        // The toolbar item is the very QAction of the window's command, not a copy.
        EXPECT_EQ(toolbarItem(QLatin1String(c.identifier)), command);
        EXPECT_EQ(command->iconText(), QLatin1String(c.label));
        EXPECT_FALSE(command->isIconVisibleInMenu());
        // The status menu's entry keeps its own title, runs the command and
        // is enabled exactly while the command is.
        QAction* entry = menuItem(items().menuItemMenu(), QLatin1String(c.entry));
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->isEnabled(), command->isEnabled());
    }
    // The status menu's entries are looked up by their own titles.
    QAction* automatic = menuItem(items().menuItemMenu(), QStringLiteral("Automatic Mode"));
    QAction* manual = menuItem(items().menuItemMenu(), QStringLiteral("Manual Mode"));
    int runs = 0;
    QObject::connect(windowAction("actionAutomatic"), &QAction::triggered, [&runs] { ++runs; });
    // The status menu's entry triggers the window's command exactly once.
    automatic->trigger();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Automatic);
    // After the events run the mode in force is disabled and the other enabled.
    QCoreApplication::processEvents();
    EXPECT_FALSE(automatic->isEnabled());
    EXPECT_TRUE(manual->isEnabled());

    // Unlike the menus' entry, the toolbar's preferences button stays enabled
    // while the window is on screen.
    app->openPrefWindow();
    EXPECT_FALSE(windowAction("actionPreferences")->isEnabled());
    EXPECT_TRUE(toolbarItem(QStringLiteral("Preferences"))->isEnabled());
}

TEST_F(AppStatusItems, MinimisedWindowsAreBroughtBackFromTheMenu)
{
    start(QStringLiteral("MacBookPro10,1"));
    // Opened first so both windows are on screen and both entries start disabled.
    app->openPrefWindow();
    const struct
    {
        const char* title;
        QWidget* window;
    } cases[] = {{"Show Ventaro", app->ui().mainwindow}, {"Preferences…", app->ui().prefwindow}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        QAction* item = menuItem(items().menuItemMenu(), QString::fromUtf8(c.title));
        ASSERT_NE(item, nullptr);
        EXPECT_FALSE(item->isEnabled());
        // A minimised window counts as off screen, so its entry is enabled.
        c.window->setWindowState(Qt::WindowMinimized);
        EXPECT_TRUE(item->isEnabled());
        // Triggering the entry restores the window from minimised and disables the entry again.
        item->trigger();
        EXPECT_FALSE(c.window->isMinimized());
        EXPECT_TRUE(c.window->isVisible());
        EXPECT_FALSE(item->isEnabled());
    }
}

TEST_F(AppStatusItems, IconsAreDrawnAgainOnlyWhenTheirTextChanges)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("dockCheckRpm"), true}, {QStringLiteral("dockCheckTmp"), true}});
    StatusItem* rpm = items().rpmstatusitem();
    StatusItem* temp = items().tempstatusitem();
    // The steady machine reads 2000 rpm on both fans and 40 °C.
    EXPECT_EQ(rpm->toolTip(), QStringLiteral("Fan 1: 2000 rpm\nFan 2: 2000 rpm"));
    EXPECT_EQ(temp->toolTip(), QStringLiteral("CPU temperature: 40 \u00B0C"));
    // Redraws counted so far; each check below expects either no change or exactly one more.
    int renders = items().renders();

    app->monitor()->readFanData(); // the same readings
    EXPECT_EQ(items().renders(), renders);
    app->selectAuto(); // no mode text shown: the main icon stays
    EXPECT_EQ(items().renders(), renders);

    smc->keys["F0Ac"] = fanSpeed(0x2E, 0xE0); // 3000 rpm
    app->monitor()->readFanData();
    // fan 1 at 3000 rpm changes the first icon's number, so it is drawn once more.
    EXPECT_EQ(items().renders(), ++renders);
    smc->keys.erase("F1Ac"); // the second fan's speed is not in the first icon
    app->monitor()->readFanData();
    EXPECT_EQ(items().renders(), renders);
    // A missing reading shows as an em dash in the tool tip.
    EXPECT_EQ(rpm->toolTip(), QStringLiteral("Fan 1: 3000 rpm\nFan 2: \u2014 rpm"));

    smc->keys.erase("TC0D");
    app->monitor()->readFanData();
    // No temperature changes the temperature icon's text, so it is drawn again.
    EXPECT_EQ(items().renders(), ++renders);
    EXPECT_EQ(temp->toolTip(), QStringLiteral("CPU temperature: \u2014 \u00B0C"));

    app->automaticControl()->activeAutomator(); // "icon16on.png"
    EXPECT_EQ(items().renders(), ++renders);
    // Turning the mode text on changes the main icon, so it is drawn again.
    items().toggleModeStatusItem();
    EXPECT_EQ(items().renders(), ++renders);
    EXPECT_TRUE(items().statusmenu()->toolTip().contains(QStringLiteral("State: ON")));
}

TEST_F(AppStatusItems, FansAtFullSpeedForHeatAreToldInTheToolTipAndTheWindowWhileItLasts)
{
    start(QStringLiteral("MacBookPro10,1"));
    // The label is looked up afresh every time because it is deleted when the condition ends.
    auto notice = [this] {
        return app->ui().mainwindow->statusBar()->findChild<QLabel*>(
            QStringLiteral("safetyNotice"));
    };
    const QString said = QStringLiteral("Fans at full speed");
    EXPECT_EQ(notice(), nullptr);

    smc->keys["TC0D"] = temperature(99, 0);
    // Two passes at 99 °C are read before the notice is checked.
    app->monitor()->readFanData();
    app->monitor()->readFanData();
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->text().contains(said)) << notice()->text().toStdString();
    // The notice names the sensor key that read the heat.
    EXPECT_TRUE(notice()->text().contains(QStringLiteral("TC0D")));
    EXPECT_TRUE(items().statusmenu()->toolTip().contains(said));

    smc->keys["TC0D"] = temperature(60, 0);
    app->monitor()->readFanData();
    // The label goes away through deleteLater, so deferred deletions run before findChild is
    // asked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(notice(), nullptr);
    EXPECT_FALSE(items().statusmenu()->toolTip().contains(said));
}

TEST_F(AppStatusItems, AFanLeftToAnotherProgramIsSaidAndTakenBackWithTheButton)
{
    start(QStringLiteral("MacBookPro10,1"));
    authorize();
    // Fan minimums are set to 3000 and the SMC is made to agree, so the first pass sees no other
    // writer.
    app->manualControl()->applySpeed(3000);
    smc->keys["F0Mn"] = fanSpeed(0x2E, 0xE0); // 3000 rpm, as written
    smc->keys["F1Mn"] = fanSpeed(0x2E, 0xE0);
    app->monitor()->readFanData();
    // kOverridesToYield passes with fan 1's minimum changed by someone else, enough for the watch
    // to yield that fan.
    for (int pass = 0; pass < ForeignWriterWatch::kOverridesToYield; ++pass) {
        smc->keys["F0Mn"] = fanSpeed(0x27, 0x10); // 2500 rpm, another program's
        app->monitor()->readFanData();
    }
    QStatusBar* bar = app->ui().mainwindow->statusBar();
    auto* notice = bar->findChild<QLabel*>(QStringLiteral("safetyNotice"));
    auto* button = bar->findChild<QPushButton*>(QStringLiteral("safetyOffer"));
    ASSERT_NE(notice, nullptr);
    ASSERT_NE(button, nullptr);
    const QString said = QStringLiteral("Another program controls fan 1");
    EXPECT_TRUE(notice->text().contains(said)) << notice->text().toStdString();
    EXPECT_TRUE(items().statusmenu()->toolTip().contains(said));

    // Writes are counted from here so only the button's own write is checked.
    const qsizetype before = writes().size();
    button->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The button writes the applied 3000 (2ee0) back to fan 1's minimum only; fan 2 was never
    // changed.
    EXPECT_EQ(writes().mid(before), QStringList{QStringLiteral("F0Mn=2ee0")});
    EXPECT_EQ(bar->findChild<QLabel*>(QStringLiteral("safetyNotice")), nullptr);
    EXPECT_FALSE(items().statusmenu()->toolTip().contains(said));
}

TEST_F(AppStatusItems, WithoutATrayTheWindowSaysSoUntilOneAppears)
{
    start(QStringLiteral("MacBookPro10,1"));
    // The offscreen platform has no tray.
    ASSERT_FALSE(items().trayShown());
    auto notice = [this] {
        return app->ui().mainwindow->statusBar()->findChild<QLabel*>(QStringLiteral("trayNotice"));
    };
    // The notice is in the main window's status bar while no tray shows the items.
    ASSERT_NE(notice(), nullptr);
    EXPECT_TRUE(notice()->text().contains(QStringLiteral("No system tray")));

    // An XEmbed host appearing shows the tray, removes the notice and keeps the main item visible.
    trayHosts.setProtocol(TrayHosts::Protocol::XEmbed);
    EXPECT_TRUE(items().trayShown());
    EXPECT_EQ(notice(), nullptr);
    EXPECT_TRUE(items().statusmenu()->isVisible());
}

TEST_F(AppStatusItems, ItemsGoToEachTrayHostThatAppearsInItsOwnProtocol)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("dockCheckRpm"), true}, {QStringLiteral("dockCheckTmp"), true}});
    // The main item and both reading items, all switched on at start.
    const QList<StatusItem*> all = {items().statusmenu(), items().rpmstatusitem(),
                                    items().tempstatusitem()};
    // Qt settles on one tray protocol with its first tray icon: none is made
    // while no host can say which.
    auto qtTrayIcons = [this] { return app->findChildren<QSystemTrayIcon*>().size(); };
    EXPECT_EQ(qtTrayIcons(), 0);
    for (StatusItem* item : all) {
        // Before any host, no item is shown anywhere and none is exported.
        EXPECT_EQ(item->shownIn(), TrayHosts::Protocol::None);
        EXPECT_EQ(item->statusNotifierItem(), nullptr);
    }

    // A panel that shows XEmbed items turns up, then one with a
    // StatusNotifier host (a panel started later, or a desktop that offers
    // both), then the StatusNotifier host goes away.
    const TrayHosts::Protocol hosts[] = {TrayHosts::Protocol::XEmbed,
                                         TrayHosts::Protocol::StatusNotifier,
                                         TrayHosts::Protocol::XEmbed, TrayHosts::Protocol::None,
                                         TrayHosts::Protocol::StatusNotifier};
    // Each step moves every item to the new host's protocol: an export for StatusNotifier, a Qt
    // tray icon for XEmbed, neither for None.
    for (const TrayHosts::Protocol protocol : hosts) {
        SCOPED_TRACE(static_cast<int>(protocol));
        trayHosts.setProtocol(protocol);
        EXPECT_EQ(items().trayShown(), protocol != TrayHosts::Protocol::None);
        for (StatusItem* item : all) {
            EXPECT_EQ(item->shownIn(), protocol);
            EXPECT_EQ(item->statusNotifierItem() != nullptr,
                      protocol == TrayHosts::Protocol::StatusNotifier);
            EXPECT_EQ(item->xembedItem() != nullptr, protocol == TrayHosts::Protocol::XEmbed);
            if (item->xembedItem()) {
                EXPECT_FALSE(item->xembedItem()->icon().isNull()) << "an icon to show";
            }
        }
        // Three Qt tray icons, one per item, exist only under XEmbed; none remain as children
        // under any other protocol.
        EXPECT_EQ(qtTrayIcons(), protocol == TrayHosts::Protocol::XEmbed ? 3 : 0);
    }
    // An item switched on while the host is there goes straight to it.
    app->toggleRpmStatusItem();
    app->toggleRpmStatusItem();
    ASSERT_NE(items().rpmstatusitem()->statusNotifierItem(), nullptr);
    EXPECT_FALSE(items().rpmstatusitem()->statusNotifierItem()->images().isEmpty());
}

TEST_F(AppStatusItems, EachItemHasItsOwnIdAndATitleThatSaysWhatItShows)
{
    // Set before the start so that the items are exported from the outset.
    trayHosts.setProtocol(TrayHosts::Protocol::StatusNotifier);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("dockCheckRpm"), true}, {QStringLiteral("dockCheckTmp"), true}});
    const struct
    {
        StatusItem* item;
        const char* id;
        const char* title;
        const char* toolTip;
    } cases[] = {
        {items().statusmenu(), "ventaro", "Ventaro", "Ventaro\nMode: Manual\nState: OFF"},
        {items().rpmstatusitem(), "ventaro-fan-speed", "Fan speed \u2014 Ventaro",
         "Fan 1: 2000 rpm\nFan 2: 2000 rpm"},
        {items().tempstatusitem(), "ventaro-temperature", "CPU temperature \u2014 Ventaro",
         "CPU temperature: 40 \u00B0C"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        const StatusNotifierItem* exported = c.item->statusNotifierItem();
        ASSERT_NE(exported, nullptr);
        EXPECT_EQ(exported->id(), QLatin1String(c.id));
        EXPECT_EQ(exported->title(), QString::fromUtf8(c.title));
        EXPECT_EQ(exported->toolTip().title, QString::fromUtf8(c.title));
        EXPECT_EQ(exported->toolTip().description, QString::fromUtf8(c.toolTip));
        // Each exports the status menu for the host to draw.
        QStringList labels;
        // layout(0, 1) gives the root's immediate entries, among which each item's exported menu
        // must show Quit Ventaro.
        for (const DBusMenuLayout& entry : exported->menu()->layout(0, 1).children)
            labels << entry.properties.value(QStringLiteral("label")).toString();
        EXPECT_TRUE(labels.contains(QStringLiteral("Quit Ventaro")))
            << labels.join('|').toStdString();
    }
}

TEST_F(AppStatusItems, TheExportedMenuRunsItsEntriesAndTellsTheHostOfChanges)
{
    trayHosts.setProtocol(TrayHosts::Protocol::StatusNotifier);
    start(QStringLiteral("MacBookPro10,1"));
    DBusMenuExporter* menu = items().statusmenu()->statusNotifierItem()->menu();
    // Finds an entry's id by its label among the root's entries, or -1 when none has it.
    auto idOf = [menu](const QString& label) {
        for (const DBusMenuLayout& entry : menu->layout(0, -1).children) {
            if (entry.properties.value(QStringLiteral("label")) == label)
                return entry.id;
        }
        return -1;
    };
    QList<uint> updates;
    QObject::connect(menu, &DBusMenuExporter::layoutUpdated,
                     [&updates](uint revision, int) { updates << revision; });

    // A click the host reports runs the entry once the D-Bus call is over.
    ASSERT_TRUE(menu->event(idOf(QStringLiteral("Automatic Mode")), QStringLiteral("clicked")));
    // Still manual when event() returns: the click runs later, from the event loop.
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Manual);
    QCoreApplication::processEvents();
    EXPECT_EQ(app->automaticControl()->VALIDATE(), Mode::Automatic);
    // The mode switch retitled and re-enabled several entries: one new layout,
    // on the next turn of the event loop.
    QCoreApplication::processEvents();
    // Several entries changed, yet exactly one layoutUpdated is sent, carrying the current
    // revision.
    ASSERT_EQ(updates.size(), 1);
    EXPECT_EQ(updates.first(), menu->revision());
    EXPECT_GE(idOf(QStringLiteral("Mode: Automatic")), 0);

    // Nothing changes, nothing is sent: a monitor pass leaves the menu alone.
    app->monitor()->readFanData();
    QCoreApplication::processEvents();
    EXPECT_EQ(updates.size(), 1);
    EXPECT_FALSE(menu->event(9999, QStringLiteral("clicked"))) << "an id that is not there";
}

TEST_F(AppStatusItems, AClickOnAnyItemOpensTheStatusMenu)
{
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("dockCheckRpm"), true}, {QStringLiteral("dockCheckTmp"), true}});
    QMenu* menu = items().menuItemMenu();
    for (const TrayHosts::Protocol protocol :
         {TrayHosts::Protocol::StatusNotifier, TrayHosts::Protocol::XEmbed}) {
        trayHosts.setProtocol(protocol);
        for (StatusItem* item :
             {items().statusmenu(), items().rpmstatusitem(), items().tempstatusitem()}) {
            SCOPED_TRACE(item->id().toStdString() + " " +
                         std::to_string(static_cast<int>(protocol)));
            // Every item, the main one and both readings, has the shared menu as its context menu.
            EXPECT_EQ(item->contextMenu(), menu);
            // Hidden first so the check after the click shows the click opened it.
            menu->hide();
            // A StatusNotifier activation carries a position, an XEmbed one a Trigger reason.
            if (item->statusNotifierItem())
                emit item->statusNotifierItem()->activated(QPoint(40, 10));
            else
                emit item->xembedItem()->activated(QSystemTrayIcon::Trigger);
            EXPECT_TRUE(menu->isVisible());
            // A click opens the menu, never the preferences window.
            EXPECT_FALSE(app->ui().prefwindow->isVisible());
        }
    }
    menu->hide();
}

TEST_F(AppStatusItems, ReadingsShowTheirNumberAndTheToolTipTheReadingInTheUnitShown)
{
    trayHosts.setProtocol(TrayHosts::Protocol::StatusNotifier);
    start(QStringLiteral("MacBookPro10,1"),
          {{QStringLiteral("dockCheckRpm"), true}, {QStringLiteral("dockCheckTmp"), true}});
    StatusItem* temp = items().tempstatusitem();
    const int renders = items().renders();
    // Fahrenheit turns 40 °C into 104 °F (40 × 9/5 + 32 = 104), and the temperature icon is drawn
    // once more.
    app->TemperatureController()->setSelectionIndex(1);
    EXPECT_EQ(temp->toolTip(), QStringLiteral("CPU temperature: 104 \u00B0F"));
    EXPECT_EQ(items().renders(), renders + 1) << "the number changed with the unit";
    // The icon is the number alone: what it draws is what a number icon draws.
    const StatusIconPainter painter(QGuiApplication::palette().color(QPalette::WindowText));
    // Compared pixel for pixel at 24 px and scale 1; the icon's text is 104° without the unit
    // letter.
    EXPECT_EQ(temp->icon().pixmap(QSize(24, 24), 1.0).toImage(),
              painter.numberPixmap(QStringLiteral("104\u00B0"), 24, 1.0).toImage());
    // The rpm icon shows fan 1's 2000, drawn at 22 px.
    EXPECT_EQ(items().rpmstatusitem()->icon().pixmap(QSize(22, 22), 1.0).toImage(),
              painter.numberPixmap(QStringLiteral("2000"), 22, 1.0).toImage());

    // A tray that tells its panel's colours (a dark panel in a light theme)
    // gets the numbers in its text colour.
    const QColor light(0xee, 0xee, 0xee);
    trayHosts.setProtocol(TrayHosts::Protocol::XEmbed);
    // The host's text colour replaces the palette's for the icons drawn after it.
    trayHosts.setTextColor(light);
    EXPECT_EQ(items().rpmstatusitem()->icon().pixmap(QSize(22, 22), 1.0).toImage(),
              StatusIconPainter(light).numberPixmap(QStringLiteral("2000"), 22, 1.0).toImage());
}

TEST_F(AppStatusItems, TheTemperatureItemShowsTheReadingsItIsGivenInTheUnitShown)
{
    trayHosts.setProtocol(TrayHosts::Protocol::StatusNotifier);
    start(QStringLiteral("MacBookPro10,1"), {{QStringLiteral("dockCheckTmp"), true}});
    app->TemperatureController()->setSelectionIndex(1);
    // The forms' record says otherwise: the item must not read it back.
    app->temperatureRecord(1)->setValue(QStringLiteral("currentTemp"), 200.0);
    FanReadings readings;
    // 50 °C is given directly: 50 × 9/5 + 32 = 122 °F, not the record's 200.
    readings.celsius = 50;
    readings.temperatureRead = true;
    items().showReadings(readings);
    EXPECT_EQ(items().tempstatusitem()->toolTip(), QStringLiteral("CPU temperature: 122 \u00B0F"));
}

} // namespace
} // namespace ventaro::test
