// SPDX-License-Identifier: GPL-3.0-or-later
// The status items in the system tray and the status menu.
//
// The main item, `statusmenu`, shows the application's icon (with a badge of
// the mode when the user wants the mode shown); `rpmstatusitem` and
// `tempstatusitem` show the first fan's speed and the CPU temperature while the
// user keeps them on. A tray icon is a small square that holds an image and a
// tool tip and nothing else, so the icons show the numbers alone, as large as
// the square allows, and the tool tips carry the full readings with their
// units. An icon is drawn again only when its number changes. A click on any
// of the three opens the status menu.
//
// The items go into whatever tray the desktop has, in its own protocol, and
// follow the tray hosts as they come and go (StatusItem). Without a host the
// items cannot be seen: the main window says so in its status bar.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

#include "FanMonitor.h"
#include "StatusIconPainter.h"

class QAction;
class QLabel;
class QMainWindow;
class QMenu;

namespace ventaro {

class Actions;
class AutomaticControl;
class Bundle;
class RecordController;
class Settings;
class StatusItem;
class TrayHosts;

class StatusItems : public QObject
{
    Q_OBJECT

public:
    static constexpr int kSpeedItemCount = 4;

    // What the entries of the submenus run that no menu of the main window has.
    struct Commands
    {
        std::function<void()> apply;
        std::function<void(int rpm)> applyAtValue;
        std::function<void()> activeAutomator;
    };

    // `actions`: the application's commands, whose entries the status menu
    // holds. `temperatures` holds the temperature records, the selected one in
    // the unit shown. `mainWindow` tells when there is no tray. `hosts`: the
    // tray hosts; none: the desktop's, looked for when the main item is made.
    StatusItems(QMainWindow* mainWindow, Settings& settings, const Bundle& bundle,
                const AutomaticControl& automatic, const RecordController& temperatures,
                int numFans, const Actions& actions, Commands commands, TrayHosts* hosts = nullptr,
                QObject* parent = nullptr);
    ~StatusItems() override;

    // Creates the main item and fills the status menu; runs once.
    void toggleMenuStatusItem();
    void toggleRpmStatusItem();
    void toggleTmpStatusItem();
    void toggleModeStatusItem();

    // Takes a monitor pass's readings; the reading items are drawn again where
    // their numbers changed.
    void showReadings(const ventaro::FanReadings& readings);
    // The temperature is shown in another unit.
    void showTemperatureUnit();
    // A last line of the main item's tool tip, such as who controls the fans;
    // empty: none.
    void setControlNotice(const QString& notice);
    // Lines after it: what the fail-safe does with the fans; empty: none.
    void setSafetyNotice(const QString& notice);

    // Whether a tray host shows the items; the status bar's notice says when not.
    bool trayShown() const { return m_trayShown; }

    StatusItem* statusmenu() const { return m_statusmenu; }
    StatusItem* rpmstatusitem() const { return m_rpmstatusitem; }
    StatusItem* tempstatusitem() const { return m_tempstatusitem; }
    // The mode text of the main item; empty when it shows none.
    QString title() const { return m_title; }
    QMenu* menuItemMenu() const { return m_menuItemMenu; }
    QMenu* manualMenu() const { return m_manualMenu; }
    QMenu* autoMenu() const { return m_autoMenu; }
    QAction* settingsItemMenu() const { return m_settingsItemMenu; }
    QAction* itemMonitor() const { return m_itemMonitor; }
    QAction* itemRpm() const { return m_itemRpm; }
    QAction* itemTmp() const { return m_itemTmp; }
    QAction* itemMode() const { return m_itemMode; }
    QAction* menuItemState() const { return m_menuItemState; }
    QAction* menuItemGo() const { return m_menuItemGo; }

    // How many icon images were drawn so far.
    int renders() const { return m_renders; }

private:
    struct Drawn
    {
        QString key;
        QString toolTip;
    };

    void buildMenus();
    QAction* addEntry(QMenu* menu, QAction* command, const QString& title);
    StatusItem* createItem(const QString& id, const QString& title);
    void showDisplay();
    void drawMain();
    void drawReadings();
    void drawReading(StatusItem* item, Drawn& drawn, const QString& number, const QString& toolTip);
    bool followPalette();
    QString modeText() const;
    QString rpmToolTip() const;
    void setTitle(const QString& title);
    void trayHostsChanged();
    void followTrayHosts();
    void showTrayNotice(bool show);

    QMainWindow* m_mainWindow;
    Settings& m_settings;
    const Bundle& m_bundle;
    const AutomaticControl& m_automatic;
    const RecordController& m_temperatures;
    int m_numFans;
    const Actions& m_actions;
    Commands m_commands;
    StatusIconPainter m_painter;
    FanReadings m_readings;

    TrayHosts* m_hosts;
    std::unique_ptr<TrayHosts> m_desktopHosts;
    StatusItem* m_statusmenu = nullptr;
    StatusItem* m_rpmstatusitem = nullptr;
    StatusItem* m_tempstatusitem = nullptr;
    QString m_title;
    QString m_controlNotice;
    QString m_safetyNotice;
    Drawn m_mainDrawn, m_rpmDrawn, m_tempDrawn;
    int m_renders = 0;

    QMenu* m_menuItemMenu = nullptr;
    QMenu* m_manualMenu = nullptr;
    QMenu* m_autoMenu = nullptr;
    QAction* m_settingsItemMenu = nullptr;
    QAction* m_itemMonitor = nullptr;
    QAction* m_itemRpm = nullptr;
    QAction* m_itemTmp = nullptr;
    QAction* m_itemMode = nullptr;
    QAction* m_menuItemState = nullptr;
    QAction* m_menuItemGo = nullptr;

    QLabel* m_trayNotice = nullptr;
    bool m_trayShown = true;
};

} // namespace ventaro
