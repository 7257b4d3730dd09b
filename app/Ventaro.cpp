// SPDX-License-Identifier: GPL-3.0-or-later
#include "Ventaro.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "Actions.h"
#include "Authorization.h"
#include "AuthorizationPanel.h"
#include "AutomaticControl.h"
#include "AutomaticView.h"
#include "Binder.h"
#include "Bundle.h"
#include "Dialogs.h"
#include "Displays.h"
#include "DonationReminder.h"
#include "EmulatorProtocol.h"
#include "FanMonitor.h"
#include "FirstFrame.h"
#include "HistoryRecorder.h"
#include "HistoryWindow.h"
#include "IOService.h"
#include "Interface.h"
#include "Logging.h"
#include "LoginItems.h"
#include "ManualControl.h"
#include "ManualView.h"
#include "Notifier.h"
#include "PowerEvents.h"
#include "Preferences.h"
#include "Record.h"
#include "SafetyNotices.h"
#include "SensorsWindow.h"
#include "ServiceDeference.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SmcConnection.h"
#include "SoftwareUpdates.h"
#include "StatusItems.h"
#include "Toolbar.h"
#include "ViewSwitcher.h"
#include "WebPages.h"
#include "WindowActions.h"

namespace ventaro {

// The core is made first, then the forms. If the forms fail to load, the constructor stops after
// the Binder, leaving m_ui, m_views, m_windows and m_webPages unset and no action connected;
// isLoaded() reports that case and loadError() gives the text.
Ventaro::Ventaro(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_settings(*m_env.settings),
      m_hiddenProbe(&WindowActions::isApplicationHidden)
{
    initialize();
    // A window read later from a damaged form: say so, then end the usual way,
    // so that the fans are left as the user wants them.
    m_interface = std::make_unique<Interface>(*m_env.bundle, [this](const QString& error) {
        m_env.dialogs->runAlert(m_ui.mainwindow,
                                tr("Ventaro cannot go on because its installation is damaged."),
                                error, {tr("Quit")});
        terminate();
    });
    // After the forms, so that the bindings to their widgets end before them.
    m_binder = std::make_unique<Binder>(&m_settings, this);
    if (!m_interface->isLoaded())
        return;
    m_ui = m_interface->outlets();
    // The view switcher and the window actions take widgets from the outlets, so they can only be
    // made after m_ui is filled.
    m_views = std::make_unique<ViewSwitcher>(m_ui.mainwindow, m_interface->viewShelf());
    m_windows = std::make_unique<WindowActions>(WindowActions::Widgets{
        .mainWindow = m_ui.mainwindow,
        .about = m_ui.aboutPanel,
        .preferences = m_ui.prefwindow,
        .apply = m_ui.applybutton,
    });
    m_webPages = std::make_unique<WebPages>(*m_env.bundle, *m_env.dialogs, m_env.openUrl);
    // Last, because the homepage action is handed to m_webPages.
    connectActions();
}

Ventaro::~Ventaro() = default;

// Always answerable, because m_interface is made on every path through the constructor.
bool Ventaro::isLoaded() const
{
    return m_interface->isLoaded();
}

QString Ventaro::loadError() const
{
    return m_interface->error();
}

// Class initialisation: the SMC connection, this machine's profile and the
// registered defaults, in the control core.
void Ventaro::initialize()
{
    // An empty machineListPath falls back to the bundle's Machines.plist resource.
    const QString listPath =
        m_env.machineListPath.isEmpty()
            ? m_env.bundle->pathForResource(QStringLiteral("Machines"), QStringLiteral("plist"))
            : m_env.machineListPath;
    // The core asks whether the application is hidden through a lambda that reads m_hiddenProbe at
    // each call, so a probe assigned later takes effect without rebuilding the core.
    m_core = std::make_unique<ControlCore>(
        ControlCore::Needs{&m_settings, m_env.notifier, m_env.runner, m_env.keychain,
                           m_env.powerEvents, m_env.powerSources, listPath,
                           m_env.bundle->smcToolPath(), m_env.model,
                           [this] { return m_hiddenProbe(); }},
        this);
}

void Ventaro::connectActions()
{
    // Each menu action is paired with the slot it triggers. Outlets missing from the form are null
    // and are skipped below.
    const std::pair<QAction*, void (Ventaro::*)()> commands[] = {
        {m_ui.actionQuit, &Ventaro::terminate},
        {m_ui.actionPreferences, &Ventaro::openPrefWindow},
        {m_ui.actionMonitor, &Ventaro::openMonitor},
        {m_ui.actionHistory, &Ventaro::openHistory},
        {m_ui.actionSensors, &Ventaro::openSensors},
        {m_ui.actionAbout, &Ventaro::openAbout},
        {m_ui.actionManual, &Ventaro::selectManual},
        {m_ui.actionAutomatic, &Ventaro::selectAuto},
    };
    for (const auto& [command, operation] : commands) {
        if (command)
            connect(command, &QAction::triggered, this, operation);
    }
    if (QAction* a = m_ui.actionHomepage) {
        connect(a, &QAction::triggered, this, &Ventaro::visitHomepage);
        m_webPages->offerHomepage(a);
    }

    // The preferences form may load after the main window, so its tab view and buttons are wired
    // only once it is there.
    m_ui.prefwindow.whenLoaded(this, [this](QDialog*) {
        connect(m_ui.tabview, &QTabWidget::currentChanged, this,
                [this](int index) { tabViewDidSelectTabViewItem(m_ui.tabview, index); });
        if (QDialogButtonBox* box = m_ui.prefButtons)
            connect(box, &QDialogButtonBox::rejected, this, &Ventaro::closePrefWindow);
        if (QPushButton* growl = m_ui.growlButton)
            connect(growl, &QPushButton::clicked, this, &Ventaro::visitGrowl);
    });
    // The about panel's rejected signal closes the dialog directly, not through WindowActions.
    m_ui.aboutPanel.whenLoaded(this, [this](QDialog* about) {
        if (QDialogButtonBox* box = m_ui.aboutButtons)
            connect(box, &QDialogButtonBox::rejected, about, &QDialog::close);
    });
}

// Runs the launch in a fixed order: the SMC and model checks, the sleep registration, the
// subsystems, the toolbar and status items, the window and the monitor. The rest follows after the
// first frame in finishLaunching().
void Ventaro::awakeFromNib()
{
    // Every way of quitting ends in applicationWillTerminate().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Ventaro::applicationWillTerminate,
            Qt::UniqueConnection);

    // An unsupported model ends here, with the message chosen by whether the SMC answered. Nothing
    // below is created, so the views, tray items and services never exist on this path.
    if (!m_core->supported()) {
        // Not registered for sleep first: nothing would answer the system while
        // the alert is up, and a suspend would wait for it.
        if (m_core->connection().isOpen())
            tellUnsupported();
        else
            tellNoSmc(tr("Quit"));
        requestTermination();
        return;
    }
    // A listed model without its SMC shows no readings and writes nothing: say
    // why, then go on. Before the sleep registration, as above.
    if (!m_core->connection().isOpen()) {
        tellNoSmc(tr("OK"));
        // Set when a quit request arrived while the alert was up; launch stops before anything is
        // registered.
        if (m_terminating)
            return;
    }
    registerForSleepWakeNotification();

    // createSubsystems() makes m_manualView, which the next line uses. fitToFans() then adapts the
    // forms to the machine's fan count.
    createSubsystems();
    m_manualView->setUpSpeedControls();
    m_interface->fitToFans(m_core->machine()->numFans);
    // The toolbar, before the window gets its view and title.
    createStatusItems();
    // The window is on screen before the first monitor pass, so that a user who
    // lets monitoring pause while no window is shown still sees readings at once.
    setDynamicView(m_ui.manualV);
    m_ui.mainwindow->setWindowTitle(tr("Ventaro - Manual Mode"));
    m_ui.mainwindow->show();
    m_core->monitor()->start();
    showBundleInformation();
    m_ui.levelIndicator->setEnabled(false);
    // The tray icons and the questions to desktop services take longer than
    // everything above: the window is drawn first.
    afterFirstFrame(m_ui.mainwindow, this, kFirstFrameWaitMs, [this] { finishLaunching(); });
}

// Logs the model, or unknown when the core has none, then shows a one-button alert without a
// parent, since no window is shown yet.
void Ventaro::tellUnsupported()
{
    qCWarning(lcStartup).noquote()
        << "model" << (m_core->model().isEmpty() ? QStringLiteral("unknown") : m_core->model())
        << "is not supported: quitting";
    m_env.dialogs->runAlert(nullptr, tr("You are running Ventaro on an unsupported machine!"),
                            QString(), {tr("I will quit!")});
}

// Without an SMC the model may not be known either (an emulated Mac tells its
// own), so an unlisted model is not called unsupported: what the user needs is
// the way to reach the SMC.
void Ventaro::tellNoSmc(const QString& button)
{
    // diagnoseMissingSmc() gives one cause and the place it looked. The switch turns that into
    // instructions naming the place; for example, NoAppleSmc puts the device directory into %1.
    const SmcAbsence absence = diagnoseMissingSmc();
    const QString readme = tr("The README tells more.");
    QString why;
    switch (absence.cause) {
    case SmcAbsence::UnknownChoice:
        why = tr("VENTARO_SMC is set to \"%1\", which names no SMC.\n\nUse applesmc, "
                 "applesmc:DIR, emulator or emulator:NAME, or unset it, and start Ventaro again.")
                  .arg(absence.choice);
        break;
    case SmcAbsence::NothingFound:
        why =
            tr("There is no applesmc device in %1, and no SMC emulator listens on the socket "
               "\"%2\".\n\nOn a Mac, load the driver with \"sudo modprobe applesmc\" and "
               "start Ventaro again. Without a Mac, start smc-emulator first, or name its "
               "socket with VENTARO_SMC=emulator:NAME.")
                .arg(absence.location, QString::fromLatin1(emulator_protocol::kDefaultSocketName));
        break;
    case SmcAbsence::NoAppleSmc:
        why = tr("VENTARO_SMC names the applesmc device in %1, but there is none.\n\nLoad the "
                 "driver with \"sudo modprobe applesmc\", or correct VENTARO_SMC, and start "
                 "Ventaro again.")
                  .arg(absence.location);
        break;
    case SmcAbsence::NoEmulator:
        why = tr("VENTARO_SMC names the SMC emulator on the socket \"%1\", but none listens "
                 "there.\n\nStart it with \"smc-emulator --model MODEL --socket %1\", or "
                 "correct VENTARO_SMC, and start Ventaro again.")
                  .arg(absence.location);
        break;
    case SmcAbsence::NoPermission:
        why = tr("The SMC at %1 is there, but this user may not use it.\n\nThe applesmc "
                 "driver's files are readable by every user unless the system was changed: "
                 "check their permissions, then start Ventaro again.")
                  .arg(absence.location);
        break;
    case SmcAbsence::NotAnswering:
        why = tr("The SMC at %1 is there, but it did not answer.\n\nStart Ventaro again; "
                 "should it still not answer, restart the emulator or reload the driver with "
                 "\"sudo modprobe -r applesmc\" and \"sudo modprobe applesmc\".")
                  .arg(absence.location);
        break;
    }
    // Writes one log line: the paragraph break becomes a space, and the tail says whether launch
    // goes on. That follows supported(), just as the caller's choice between Quit and OK does.
    qCWarning(lcStartup).noquote()
        << "no SMC reached, model"
        << (m_core->model().isEmpty() ? QStringLiteral("unknown") : m_core->model())
        << (m_core->supported() ? "- going on without readings:" : "- quitting:")
        << QString(why).replace(QStringLiteral("\n\n"), QStringLiteral(" "));
    // The README pointer is appended after the reason, and the single button is the one the caller
    // passed.
    m_env.dialogs->runAlert(nullptr,
                            tr("Ventaro cannot reach the SMC, which reads and sets the fans."),
                            why + QStringLiteral("\n\n") + readme, {button});
}

void Ventaro::finishLaunching()
{
    // Does nothing after the first run, while quitting, or when no monitor exists.
    if (m_launchFinished || m_terminating || !m_core->monitor())
        return;
    // Set before the dialogs below, which run nested event loops, so a repeated call during them
    // returns at once.
    m_launchFinished = true;
    setUpNotifications();
    // A quit during the first-launch question stops here, so no login entry, tray items or
    // services are set up.
    if (!askLaunchAtStartUp())
        return;
    // Writes or removes the login entry according to the answer just stored.
    lounchAtStartUp();
    // The main tray item is always created; the readings items are created only when the user kept
    // them on.
    toggleMenuStatusItem();
    if (m_settings.boolForKey(key::dockCheckTmp))
        toggleTmpStatusItem();
    if (m_settings.boolForKey(key::dockCheckRpm))
        toggleRpmStatusItem();
    // Creates m_updates and m_reminder, which the following lines use.
    setUpServices();
    m_settings.setObject(key::SUCheckAtStartup, false);
    m_updates->start(m_env.bundle->infoValue(QLatin1String(UpdateChecker::kIntervalKey)));
    // Unless the system service controls the fans.
    m_deference->startOwnControl();
    m_reminder->remindIfDue();
    // Emitted only on the full path; every earlier return leaves it unsent.
    emit launched();
}

// The first-launch question, once per user. False when the application is
// quitting instead: nothing was answered, so nothing is stored.
bool Ventaro::askLaunchAtStartUp()
{
    // Any stored answer, yes or no, means the question was asked before, so it returns true
    // without a dialog.
    if (m_settings.object(key::AtStartUp).isValid())
        return true;
    const int answer = m_env.dialogs->runAlert(
        nullptr, tr("Launch at Startup!"),
        tr("This is the first launch of Ventaro, would you that it will lounch at start time?"),
        {tr("Yes"), tr("No")});
    // If the alert was interrupted or quitting began meanwhile, nothing is stored, and the
    // question comes again at the next launch.
    if (answer == Dialogs::kInterrupted || m_terminating)
        return false;
    // Button 0 is Yes, so Yes stores true and No stores false.
    m_settings.setObject(key::AtStartUp, answer == 0);
    return true;
}

// The update checks, the donation reminder and the preferences that drive them
// and the login item.
void Ventaro::setUpServices()
{
    m_updates = std::make_unique<SoftwareUpdates>(
        m_settings, *m_env.dialogs, m_env.notifier, *m_webPages, m_env.updateFeed,
        m_env.bundle->infoValue(QStringLiteral("CFBundleVersion")).toString(),
        m_env.bundle->networkModulePath(), this);
    m_reminder = std::make_unique<DonationReminder>(
        DonationReminder::Widgets{
            .window = m_ui.donateWindow,
            .later = m_ui.mybelater,
            .donate = m_ui.donateButton,
        },
        m_settings, *m_webPages, m_env.now, this);
    // The update and startup controls are wired once the preferences form is loaded.
    m_ui.prefwindow.whenLoaded(this, [this](QDialog*) { wireServicePreferences(); });
}

void Ventaro::wireServicePreferences()
{
    // The pop-up shows the stored interval, else the bundle's default, else 0. With no stored
    // setting, for example, the bundle's value chooses the index.
    if (m_ui.UpdatePopUp) {
        const QVariant stored = m_settings.object(key::SUScheduledCheckInterval);
        const QVariant interval =
            stored.isValid() ? stored
                             : m_env.bundle->infoValue(QLatin1String(UpdateChecker::kIntervalKey));
        m_ui.UpdatePopUp->setCurrentIndex(
            SoftwareUpdates::indexOfInterval(interval.isValid() ? interval.toLongLong() : 0));
        // activated fires only on a user's choice, not on the setCurrentIndex() above, so showing
        // the stored value writes nothing back.
        connect(m_ui.UpdatePopUp, &QComboBox::activated, this, &Ventaro::setUpdate);
    }
    QPushButton* checkNow = m_ui.checkNowButton;
    if (checkNow)
        connect(checkNow, &QPushButton::clicked, this, &Ventaro::checkVersion);
    // Either control may be null when the form lacks it; both pointers are passed as they are.
    m_updates->offerControls({m_ui.UpdatePopUp.get(), checkNow});
    // The check boxes write their settings themselves; clicked comes after that.
    if (QCheckBox* atStartUp = m_ui.prefAtStartUp)
        connect(atStartUp, &QCheckBox::clicked, this, &Ventaro::lounchAtStartUp);
    // Both boxes share one slot, and togleAutoApply() tells them apart by their tag property, so
    // the lambda passes the box itself.
    for (QCheckBox* box : {m_ui.prefAutoapply.get(), m_ui.prefAutoStartA.get()}) {
        if (box)
            connect(box, &QCheckBox::clicked, this, [this, box] { togleAutoApply(box); });
    }
}

void Ventaro::createSubsystems()
{
    // The core's subsystems come first, because everything below dereferences their pointers.
    m_core->createSubsystems();
    m_displays = std::make_unique<Displays>(
        Displays::Widgets{
            .speedLabels = m_ui.speedLabels,
            .shareLabels = m_ui.shareLabels,
            .temperatureLabels = m_ui.temperatureLabels,
            .toolbarSpeeds = {m_ui.statusBarFan[0], m_ui.statusBarFan[1]},
            .shareBars = {m_ui.currentSpeedp, m_ui.currentSpeedp1},
            .levelIndicator = m_ui.levelIndicator,
        },
        *m_binder, m_core->autoModeRecord(), m_core->temperatureController(), this);
    m_preferences = std::make_unique<Preferences>(
        Preferences::Widgets{
            .preferences = m_ui.prefwindow,
            .warningSheet = m_ui.worningpanel,
            .warningWindow = m_ui.worningpanelbar,
            .warnings = m_ui.prefNotific,
            .warningThreshold = m_ui.prefNotifictemp,
            .unit = m_ui.unitPopUp,
            .batteryIdle = m_ui.prefBatteryIdleTemp,
            .batteryMax = m_ui.prefBatteryMaxTemp,
            .controlSensor = m_ui.prefControlSensor,
        },
        *m_binder, m_settings, m_core->temperatureController(), *m_core->monitor(), this);
    m_authPanel = std::make_unique<AuthorizationPanel>(
        *m_core->authorization(),
        AuthorizationPanel::Widgets{m_ui.mainwindow, m_ui.authpanel, m_ui.authpanel_user,
                                    m_ui.authpanel_pw, m_ui.authpanel_invalid,
                                    m_ui.authpanel_buttons},
        [this] { openMonitor(); }, this);
    // The apply callback reads m_deference only when called; m_deference is made in
    // createStatusItems(), which awakeFromNib() runs after this.
    m_manualView = std::make_unique<ManualView>(
        ManualView::Widgets{
            .slider1 = m_ui.slider1,
            .slider2 = m_ui.slider2,
            .field1 = m_ui.field1,
            .field2 = m_ui.field2,
            .syncSliders = m_ui.syncslider,
            .secondFanBox = m_ui.fan2Box,
            .apply = m_ui.applybutton,
        },
        *m_binder, *m_core->manualControl(), [this] { m_deference->apply(); });
    m_automaticView = std::make_unique<AutomaticView>(
        AutomaticView::Widgets{
            .mainWindow = m_ui.mainwindow,
            .manualView = m_ui.manualV,
            .automaticView = m_ui.automaticV,
            .apply = m_ui.applybuttonauto,
            .target = m_ui.targetRpmF,
            .bandNote = m_ui.autoBandNote,
            .followed = m_ui.autoFollowed,
            .sheet = {m_ui.worningpanel, m_ui.worningButtons.stop, m_ui.worningButtons.keep},
            .window = {m_ui.worningpanelbar, m_ui.worningbarButtons.stop,
                       m_ui.worningbarButtons.keep},
        },
        *m_views, *m_core->automaticControl(), [this] { m_deference->startStop(); });
    // The auto-mode widgets bind straight to the record's keys; the noise switch is bound only
    // when the form has one.
    m_binder->bind(m_ui.autoIdleTemp, m_core->autoModeRecord(), QStringLiteral("idletemp"));
    m_binder->bind(m_ui.autoMaxTemp, m_core->autoModeRecord(), QStringLiteral("maxtemp"));
    if (m_ui.noiseSwitch)
        m_binder->bind(m_ui.noiseSwitch, m_core->autoModeRecord(), QStringLiteral("noise"));
    // Slots on one signal run in connection order: first the displays, then the automatic view,
    // then the status items connected in createStatusItems().
    connect(m_core->monitor(), &FanMonitor::readingsChanged, m_displays.get(),
            &Displays::showReadings);
    connect(m_core->monitor(), &FanMonitor::readingsChanged, m_automaticView.get(),
            [this](const FanReadings& readings) {
                m_automaticView->showFollowed(readings, *m_core->temperatureController());
            });
    m_historyWindow = std::make_unique<HistoryWindow>(
        *m_core->historyRecorder(), m_settings, *m_core->automaticControl(),
        *m_core->temperatureBands(), m_core->temperatureController(), m_ui.mainwindow);
}

// The commands' enabling, the toolbar, and the status items as the settings
// left them.
void Ventaro::createStatusItems()
{
    m_actions = std::make_unique<Actions>(
        Actions::Commands{m_ui.actionManual, m_ui.actionAutomatic, m_ui.actionMonitor,
                          m_ui.actionPreferences, m_ui.actionAbout, m_ui.actionQuit,
                          m_ui.actionSensors},
        *m_core->automaticControl(), m_ui.mainwindow, m_ui.prefwindow, this);
    m_toolbar = std::make_unique<Toolbar>(
        m_ui.mainwindow, m_ui.StatusBar, *m_env.bundle, *m_actions, [this] { openPrefWindow(); },
        this);

    // The tray menu's commands go through m_deference, which is made below from *m_statusItems.
    // The lambdas therefore read it only when triggered, not now.
    StatusItems::Commands commands{
        [this] { m_deference->apply(); },
        [this](int rpm) { m_deference->applyAtValue(rpm); },
        [this] { m_deference->startStop(); },
    };
    m_statusItems = std::make_unique<StatusItems>(
        m_ui.mainwindow, m_settings, *m_env.bundle, *m_core->automaticControl(),
        *m_core->temperatureController(), m_core->machine()->numFans, *m_actions,
        std::move(commands), m_env.trayHosts, this);
    // Connected after the displays and the automatic view, so for each reading the tray icons are
    // drawn last.
    connect(m_core->monitor(), &FanMonitor::readingsChanged, m_statusItems.get(),
            &StatusItems::showReadings);
    connect(m_core->temperatureController(), &RecordController::selectionChanged,
            m_statusItems.get(), &StatusItems::showTemperatureUnit);
    // Needs *m_statusItems and both controls, so it comes after them.
    m_deference = std::make_unique<ServiceDeference>(
        m_env.systemService,
        ServiceDeference::Controls{m_settings, *m_core->writer(), *m_core->automaticControl(),
                                   *m_core->manualControl(), *m_statusItems, m_ui.mainwindow},
        [this] { m_core->applyStartSettings(); }, this);
    // SafetyNotices reports what the heat guard and the foreign-writer watch find, through the
    // status items and the main window.
    m_safetyNotices = std::make_unique<SafetyNotices>(*m_statusItems, m_ui.mainwindow, this);
    m_safetyNotices->follow(*m_core->heatGuard(), *m_core->foreignWriters());
}

void Ventaro::toggleMenuStatusItem()
{
    m_statusItems->toggleMenuStatusItem();
}

void Ventaro::toggleRpmStatusItem()
{
    m_statusItems->toggleRpmStatusItem();
}

void Ventaro::toggleTmpStatusItem()
{
    m_statusItems->toggleTmpStatusItem();
}

void Ventaro::showBundleInformation()
{
    m_ui.aboutPanel.whenLoaded(this, [this](QDialog*) {
        const Bundle& bundle = *m_env.bundle;
        m_ui.programinfo->setText(
            tr("%1 %2", "the application's name and version")
                .arg(bundle.infoValue(QStringLiteral("CFBundleName")).toString(),
                     bundle.infoValue(QStringLiteral("CFBundleVersion")).toString()));
        m_ui.copyright->setText(
            bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")).toString());
    });
}

void Ventaro::setUpNotifications()
{
    Notifier* service = m_env.notifier;
    // Without a notifier in the environment, nothing is registered and the three notification
    // settings stay as they were.
    if (!service)
        return;
    // Registration happens even when no service is installed; only the settings below depend on
    // one being there.
    service->registerApplication(registrationDictionaryForGrowl());
    if (!service->isInstalled()) {
        qCInfo(lcNotify) << "no desktop notification service: notices will not be shown";
        return;
    }
    // All three notification settings follow whether the service is running now, and they
    // overwrite the stored values at each launch.
    const bool running = service->isRunning();
    for (const QLatin1String& name : {key::GROWL, key::GROWL_M, key::NAMS})
        m_settings.setObject(name, running);
}

QVariantMap Ventaro::registrationDictionaryForGrowl()
{
    // The same three names serve as both all and default notifications, so each is on from the
    // start.
    const QStringList names{QStringLiteral("Automatic"), QStringLiteral("Manual"),
                            QStringLiteral("Update")};
    return {
        {QStringLiteral("ApplicationName"), QStringLiteral("Ventaro")},
        {QStringLiteral("AllNotifications"), names},
        {QStringLiteral("DefaultNotifications"), names},
    };
}

DBusInterface::Subsystems Ventaro::busSubsystems()
{
    // A second start asks for the main window: as a reopen, it changes nothing
    // while a window is on screen.
    auto reopen = [this] { applicationShouldHandleReopen(WindowActions::hasVisibleWindows()); };
    // The machine is null on an unsupported model, and the seventh entry is always null here.
    return {m_core->supported() ? &*m_core->machine() : nullptr,
            m_core->monitor(),
            m_core->authorization(),
            m_core->automaticControl(),
            m_core->manualControl(),
            std::move(reopen),
            nullptr,
            &m_settings};
}

void Ventaro::openMonitor()
{
    m_windows->openMonitor();
}

void Ventaro::openHistory()
{
    // Nothing is shown before createSubsystems() has made the window.
    if (!m_historyWindow)
        return;
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
}

void Ventaro::openSensors()
{
    // Without a monitor there is nothing for the sensors window to show, so the request is
    // dropped.
    if (!m_core->monitor())
        return;
    // Made when first asked for: a window most users never open costs the
    // others nothing.
    if (!m_sensorsWindow)
        m_sensorsWindow =
            std::make_unique<SensorsWindow>(*m_core->monitor(), *m_core->sensorRanges(), m_settings,
                                            *m_core->temperatureController(), m_ui.mainwindow);
    m_sensorsWindow->show();
    m_sensorsWindow->raise();
    m_sensorsWindow->activateWindow();
}

void Ventaro::openAbout()
{
    m_windows->openAbout();
}

void Ventaro::openPrefWindow()
{
    m_windows->openPrefWindow();
}

void Ventaro::closePrefWindow()
{
    m_windows->closePrefWindow();
}

void Ventaro::tabViewDidSelectTabViewItem(QTabWidget* tabView, int index)
{
    m_windows->tabViewDidSelectTabViewItem(tabView, index);
}

bool Ventaro::applicationShouldHandleReopen(bool hasVisibleWindows)
{
    return m_windows->applicationShouldHandleReopen(hasVisibleWindows);
}

void Ventaro::setDynamicView(QWidget* view)
{
    m_views->setDynamicView(view);
}

void Ventaro::selectAuto()
{
    m_core->automaticControl()->selectAuto();
}

void Ventaro::selectManual()
{
    m_core->automaticControl()->selectManual();
}

Record* Ventaro::autoModeRecord() const
{
    return m_core->autoModeRecord();
}

Record* Ventaro::temperatureRecord(int index) const
{
    return m_core->temperatureController()->at(index);
}

void Ventaro::terminate()
{
    // The core stops first, then the quit is requested; the core's final step follows in
    // applicationWillTerminate().
    m_core->stopForQuit();
    requestTermination();
}

void Ventaro::applicationWillTerminate()
{
    // m_terminated makes any second call return, so finishForQuit() runs only once.
    if (m_terminated)
        return;
    m_terminated = true;
    m_core->finishForQuit();
}

void Ventaro::lounchAtStartUp()
{
    // An empty autostartDir uses the default directory of LoginItems.
    LoginItems items(m_env.autostartDir.isEmpty() ? LoginItems::defaultDirectory()
                                                  : m_env.autostartDir);
    // The entry starts the executable inside the bundle, wherever the bundle is,
    // or what the installed desktop entry starts.
    items.update(m_settings.boolForKey(key::AtStartUp), m_env.bundle->launchCommand());
    // A failed save is only logged; the login entry has already been written by then.
    if (!m_settings.synchronize())
        qCWarning(lcStartup) << "the settings could not be saved to" << m_settings.filePath();
}

void Ventaro::togleAutoApply(const QAbstractButton* sender)
{
    // Checking the box tagged 1 sets AutoStartA to 0, and checking the box tagged 2 sets Autoapply
    // to 0. Unchecking changes nothing but the save. Each box has already written its own setting
    // before clicked arrives.
    const int tag = sender->property("tag").toInt();
    if (tag == 1 && sender->isChecked())
        m_settings.setObject(key::AutoStartA, 0);
    if (tag == 2 && sender->isChecked())
        m_settings.setObject(key::Autoapply, 0);
    if (!m_settings.synchronize())
        qCWarning(lcStartup) << "the settings could not be saved to" << m_settings.filePath();
}

void Ventaro::checkVersion()
{
    // m_updates exists only after finishLaunching() has reached setUpServices(); before that the
    // request is dropped.
    if (m_updates)
        m_updates->checkVersion();
}

void Ventaro::setUpdate()
{
    // Passes the index the pop-up shows now, after the user's choice.
    if (m_updates && m_ui.UpdatePopUp)
        m_updates->setUpdate(m_ui.UpdatePopUp->currentIndex());
}

void Ventaro::visitHomepage()
{
    m_webPages->open(m_webPages->homepage());
}

void Ventaro::visitGrowl()
{
    m_webPages->open(QUrl(QLatin1String(WebPages::kNotificationSpecification)));
}

void Ventaro::registerForSleepWakeNotification()
{
    m_core->registerForSleepWakeNotification();
}

void Ventaro::deregisterForSleepWakeNotification()
{
    m_core->deregisterForSleepWakeNotification();
}

void Ventaro::quitOnRequest()
{
    // A modal dialog runs an event loop of its own, which does not end with the
    // application's: close them, so that their callers return and stop.
    m_env.dialogs->interrupt();
    closeModalWindows();
    requestTermination();
}

void Ventaro::requestTermination()
{
    // Set first, so code returning from a dialog sees the quit; askLaunchAtStartUp(),
    // awakeFromNib() and finishLaunching() all check this flag.
    m_terminating = true;
    // An installed request callback replaces the default exit entirely.
    if (m_terminationRequest) {
        m_terminationRequest();
        return;
    }
    // Queued, so that it also works before the event loop runs. exit() rather
    // than quit(): no window may veto the end.
    QMetaObject::invokeMethod(
        qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

} // namespace ventaro
