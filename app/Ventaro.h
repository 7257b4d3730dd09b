// SPDX-License-Identifier: GPL-3.0-or-later
// The application's controller. Its operations keep the names the rest of the
// application and its documentation use; each subsystem's state and logic live
// in a class of its own. The fan logic comes put together in the ControlCore
// (the SMC, the profile, the power source's log, the authorization, the
// writer, manual and automatic control, the monitor, the warning, the history,
// sleep and wake); the
// controller owns it and wires the windows to it:
//
//   Interface           the user-interface files and their outlets
//   ControlCore         the fan logic, without windows
//   Displays            the readings shown in the windows and status views
//   Preferences         the preferences' bindings and the temperature unit
//   AuthorizationPanel  the panel that asks for the administrator password
//   ManualView          the manual speeds' controls
//   AutomaticView       the mode's view and title, the target, the warning
//   ViewSwitcher        the main window's content view
//   WindowActions       opening and closing windows
//   Toolbar             the main window's toolbar
//   Actions             the commands of the menus, the toolbar and the tray, and
//                       which of them may be chosen
//   StatusItems         the status items in the system tray and their menu
//   ServiceDeference    the fans left to the system service while it runs
//   WebPages            the pages opened in the browser
//   SoftwareUpdates     update checks and what they find
//   DonationReminder    the donation window
//   HistoryWindow       the "History" window of the core's recorder
//   SensorsWindow       the "Sensors" window: every sensor, and the one followed
//
// Everything runs on the main thread.
#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "ControlCore.h"
#include "DBusInterface.h"
#include "MachineProfile.h"
#include "Outlets.h"

class QAbstractButton;
class QTabWidget;

namespace ventaro {

class Actions;
class Authorization;
class AuthorizationPanel;
class AutomaticControl;
class AutomaticView;
class Binder;
class Bundle;
class Dialogs;
class Displays;
class DonationReminder;
class FanMonitor;
class HistoryRecorder;
class HistoryWindow;
class Interface;
class KeyChain;
class ManualControl;
class ManualView;
class Notifier;
class Preferences;
class SafetyNotices;
class PowerEvents;
class PowerSources;
class PrivilegedRunner;
class PrivilegedWriter;
class Record;
class RecordController;
class Settings;
class ServiceDeference;
class SensorsWindow;
class StatusItems;
class TrayHosts;
class SoftwareUpdates;
class SystemService;
class TemperatureWarning;
class Toolbar;
class ViewSwitcher;
class WebPages;
class WindowActions;

class Ventaro : public QObject
{
    Q_OBJECT

public:
    // What the controller works with. It owns none of these.
    struct Environment
    {
        Settings* settings = nullptr;
        const Bundle* bundle = nullptr;
        Notifier* notifier = nullptr;
        Dialogs* dialogs = nullptr;
        PrivilegedRunner* runner = nullptr;
        KeyChain* keychain = nullptr;
        // Sleep and wake, and the power sources; either may be absent.
        PowerEvents* powerEvents = nullptr;
        PowerSources* powerSources = nullptr;
        // The machine list; empty: "Machines.plist" of the bundle.
        QString machineListPath;
        // The model identifier; empty: asked of the SMC, then of the firmware.
        std::function<QString()> model;
        // The login items' folder; empty: the desktop's autostart folder.
        QString autostartDir = {};
        // The clock of the donation reminder; empty: the system clock.
        std::function<QDateTime()> now = {};
        // Opens a web page; empty: the desktop's browser.
        std::function<bool(const QUrl&)> openUrl = {};
        // The appcast announcing new versions; empty: no update checks.
        QUrl updateFeed = {};
        // The desktop's tray hosts; none: watched on the session bus and the X
        // server once the status items are made.
        TrayHosts* trayHosts = nullptr;
        // The Ventaro system service; none: this instance always controls the
        // fans.
        SystemService* systemService = nullptr;
    };

    // Class initialisation (opens the SMC, finds this machine's profile, registers
    // the default settings), then loads the user-interface files.
    explicit Ventaro(Environment environment, QObject* parent = nullptr);
    ~Ventaro() override;

    // False when a user-interface file could not be loaded (damaged bundle);
    // loadError() then says which.
    bool isLoaded() const;
    QString loadError() const;

    // Brings the application up once the outlets are connected: shows the
    // window with the first readings, and has finishLaunching() run once the
    // window is drawn.
    void awakeFromNib();
    // The rest of the start: notifications, the first-launch question, the
    // status items, update checks, and the fan settings applied at start.
    // Runs once; launched() follows unless the application is quitting.
    void finishLaunching();

    // Window actions.
    void openMonitor();
    void openAbout();
    void openPrefWindow();
    void closePrefWindow();
    void tabViewDidSelectTabViewItem(QTabWidget* tabView, int index);
    void openHistory();
    void openSensors();
    bool applicationShouldHandleReopen(bool hasVisibleWindows);

    // Makes `view` the main window's content.
    void setDynamicView(QWidget* view);

    // Automatic control.
    void selectAuto();
    void selectManual();

    // The status items.
    void toggleMenuStatusItem();
    void toggleRpmStatusItem();
    void toggleTmpStatusItem();

    // Sleep and wake.
    void registerForSleepWakeNotification();
    void deregisterForSleepWakeNotification();

    // The Quit action.
    void terminate();
    // Runs once on every way out: restores the fans when asked to, stops
    // automatic control and saves its settings. Touches no widget and runs no
    // event loop, so that it may also run after the display has gone.
    void applicationWillTerminate();
    // A request to quit from outside (a termination signal, the end of the
    // session): ends the application also while a modal dialog is up.
    void quitOnRequest();
    // The application has asked to quit; an event loop started from now on
    // would never see that request.
    bool isTerminating() const { return m_terminating; }

    // Login item, updates and links.
    void lounchAtStartUp();
    void togleAutoApply(const QAbstractButton* sender);
    void checkVersion();
    void setUpdate();
    void visitHomepage();
    void visitGrowl();

    // What the notification service is told about this application.
    static QVariantMap registrationDictionaryForGrowl();

    // For tests: replaces the platform's quit request (the default queues
    // QCoreApplication::quit()).
    void setTerminationRequest(std::function<void()> request)
    {
        m_terminationRequest = std::move(request);
    }

    // State, for the subsystems' observers and for tests.
    const Outlets& ui() const { return m_ui; }
    // The fan logic without the windows.
    ControlCore& core() const { return *m_core; }
    bool supported() const { return m_core->supported(); }
    const std::optional<MachineProfile>& machine_defaults() const { return m_core->machine(); }
    RecordController* TemperatureController() const { return m_core->temperatureController(); }
    Record* autoModeRecord() const;
    Record* temperatureRecord(int index) const;
    FanMonitor* monitor() const { return m_core->monitor(); }
    TemperatureWarning* temperatureWarning() const { return m_core->temperatureWarning(); }
    AutomaticControl* automaticControl() const { return m_core->automaticControl(); }
    ManualControl* manualControl() const { return m_core->manualControl(); }
    Authorization* authorization() const { return m_core->authorization(); }
    AuthorizationPanel* authorizationPanel() const { return m_authPanel.get(); }
    PrivilegedWriter* writer() const { return m_core->writer(); }
    StatusItems* statusItems() const { return m_statusItems.get(); }
    ServiceDeference* serviceDeference() const { return m_deference.get(); }
    SafetyNotices* safetyNotices() const { return m_safetyNotices.get(); }
    Toolbar* fToolbar() const { return m_toolbar.get(); }
    Actions* actions() const { return m_actions.get(); }
    SoftwareUpdates* softwareUpdates() const { return m_updates.get(); }
    DonationReminder* donationReminder() const { return m_reminder.get(); }
    HistoryRecorder* historyRecorder() const { return m_core->historyRecorder(); }
    HistoryWindow* historyWindow() const { return m_historyWindow.get(); }
    SensorsWindow* sensorsWindow() const { return m_sensorsWindow.get(); }
    // What the session-bus object reads and drives.
    DBusInterface::Subsystems busSubsystems();

signals:
    // The start is complete: the controller takes requests from outside.
    void launched();

private:
    // How long a window the window system does not show yet may hold back the
    // rest of the start.
    static constexpr int kFirstFrameWaitMs = 300;

    void initialize();
    void connectActions();
    void createSubsystems();
    void createStatusItems();
    void showBundleInformation();
    void setUpNotifications();
    bool askLaunchAtStartUp();
    void setUpServices();
    void wireServicePreferences();
    void requestTermination();
    void tellUnsupported();
    // The SMC was not reached: why, and how to reach it, in an alert with `button`.
    void tellNoSmc(const QString& button);

    // Declared in the order of construction, so that they end in reverse: the
    // subsystems before the widgets of the forms they drive, the forms before
    // the records and the SMC connection.
    Environment m_env;
    Settings& m_settings;
    std::function<bool()> m_hiddenProbe;
    std::function<void()> m_terminationRequest;
    bool m_terminated = false;
    bool m_launchFinished = false;
    bool m_terminating = false;
    // At construction: the control core opens the SMC and holds the records
    // the forms are bound to; its subsystems come at awakeFromNib().
    std::unique_ptr<ControlCore> m_core;
    std::unique_ptr<Interface> m_interface;
    Outlets m_ui;
    std::unique_ptr<Binder> m_binder;
    std::unique_ptr<ViewSwitcher> m_views;
    std::unique_ptr<WindowActions> m_windows;
    std::unique_ptr<WebPages> m_webPages;
    // At awakeFromNib().
    std::unique_ptr<Displays> m_displays;
    std::unique_ptr<Preferences> m_preferences;
    std::unique_ptr<AuthorizationPanel> m_authPanel;
    std::unique_ptr<ManualView> m_manualView;
    std::unique_ptr<AutomaticView> m_automaticView;
    std::unique_ptr<HistoryWindow> m_historyWindow;
    std::unique_ptr<SensorsWindow> m_sensorsWindow;
    std::unique_ptr<Actions> m_actions;
    std::unique_ptr<Toolbar> m_toolbar;
    std::unique_ptr<StatusItems> m_statusItems;
    std::unique_ptr<ServiceDeference> m_deference;
    std::unique_ptr<SafetyNotices> m_safetyNotices;
    // At finishLaunching().
    std::unique_ptr<SoftwareUpdates> m_updates;
    std::unique_ptr<DonationReminder> m_reminder;
};

} // namespace ventaro
