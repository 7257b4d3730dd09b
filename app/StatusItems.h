// The status items in the system tray and the status menu.
//
// The main item, `statusmenu`, shows the application's icon (with the mode
// text when the user wants it) and carries the status menu; `rpmstatusitem`
// and `tempstatusitem` show the first fan's speed and the CPU temperature
// while the user keeps them on. A tray icon holds an image and a tool tip and
// nothing else, so what the views rpmView and tempView show is drawn into the
// icons, and the tool tips carry the full readings. An icon is drawn again
// only when its text changes.
//
// Without a system tray the items cannot be seen: the main window says so in
// its status bar, and the items appear once a tray turns up.
#pragma once

#include <QObject>
#include <QString>

#include <functional>

#include "StatusIconPainter.h"

class QAction;
class QLabel;
class QMenu;
class QSystemTrayIcon;
class QTimer;

namespace ventaro {

class AutomaticControl;
class Bundle;
class ItemValidation;
class Settings;
class Ventaro;
struct Outlets;

class StatusItems : public QObject
{
    Q_OBJECT

public:
    // How often the tray is looked for while there is none.
    static constexpr int kTrayPollMs = 10000;
    static constexpr int kSpeedItemCount = 4;

    StatusItems(const Outlets& outlets, Settings& settings, const Bundle& bundle,
                const AutomaticControl& automatic, int numFans, Ventaro& controller,
                ItemValidation& validation, QObject* parent = nullptr);
    ~StatusItems() override;

    // Creates the main item and fills the status menu; runs once.
    void toggleMenuStatusItem();
    void toggleRpmStatusItem();
    void toggleTmpStatusItem();
    void toggleModeStatusItem();

    // Draws the reading items again where the views' texts changed.
    void showReadings();

    // Looks for a system tray (by `probe` from now on, when given); the
    // status bar's notice follows the answer.
    void checkTray(std::function<bool()> probe = {});
    bool trayShown() const { return m_trayShown; }

    QSystemTrayIcon* statusmenu() const { return m_statusmenu; }
    QSystemTrayIcon* rpmstatusitem() const { return m_rpmstatusitem; }
    QSystemTrayIcon* tempstatusitem() const { return m_tempstatusitem; }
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
    QAction* addItem(QMenu* menu, const QString& title, void (Ventaro::*operation)(),
                     const char* rule = nullptr);
    QSystemTrayIcon* createItem();
    void showDisplay();
    void drawMain();
    void drawReading(QSystemTrayIcon* item, Drawn& drawn, const QLabel* view,
                     const QString& toolTip);
    QString modeText() const;
    QString rpmToolTip() const;
    void setTitle(const QString& title);
    void showTrayNotice(bool show);

    const Outlets& m_outlets;
    Settings& m_settings;
    const Bundle& m_bundle;
    const AutomaticControl& m_automatic;
    int m_numFans;
    Ventaro& m_controller;
    ItemValidation& m_validation;
    StatusIconPainter m_painter;

    QSystemTrayIcon* m_statusmenu = nullptr;
    QSystemTrayIcon* m_rpmstatusitem = nullptr;
    QSystemTrayIcon* m_tempstatusitem = nullptr;
    QString m_title;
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

    std::function<bool()> m_trayProbe;
    QTimer* m_trayPoll = nullptr;
    QLabel* m_trayNotice = nullptr;
    bool m_trayShown = true;
};

} // namespace ventaro
