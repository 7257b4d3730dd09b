#include "Ventaro.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

#include "Authorization.h"
#include "AutomaticControl.h"
#include "Binder.h"
#include "Bundle.h"
#include "Dialogs.h"
#include "Displays.h"
#include "FanMonitor.h"
#include "HistoryRecorder.h"
#include "HistoryWindow.h"
#include "IOService.h"
#include "Interface.h"
#include "Logging.h"
#include "MachineModel.h"
#include "ManualControl.h"
#include "Notifier.h"
#include "PowerEvents.h"
#include "PowerN.h"
#include "Preferences.h"
#include "PrivilegedRunner.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SleepWake.h"
#include "SmcConnection.h"
#include "TemperatureWarning.h"
#include "ViewSwitcher.h"
#include "WindowActions.h"

namespace ventaro {

Ventaro::Ventaro(Environment environment, QObject* parent)
    : QObject(parent), m_env(std::move(environment)), m_settings(*m_env.settings),
      m_hiddenProbe(&Ventaro::isApplicationHidden)
{
    initialize();
    m_temperatureController = new RecordController(this);
    m_autoModeControll = new RecordController(this);
    m_binder = new Binder(&m_settings, this);
    m_interface = std::make_unique<Interface>(*m_env.bundle);
    if (!m_interface->isLoaded())
        return;
    m_ui = m_interface->outlets();
    m_views = std::make_unique<ViewSwitcher>(m_ui.mainwindow, m_interface->viewShelf());
    m_windows = std::make_unique<WindowActions>(m_ui);
    connectActions();
}

Ventaro::~Ventaro()
{
    // Bindings and subsystems refer to widgets of the forms: end them first.
    delete m_binder;
    delete m_displays;
    delete m_preferences;
    delete m_manual;
    delete m_automatic;
    delete m_writer;
    delete m_authorization;
    delete m_sleepWake;
    delete m_monitor;
    m_views.reset();
    m_interface.reset();
}

bool Ventaro::isLoaded() const
{
    return m_interface->isLoaded();
}

QString Ventaro::loadError() const
{
    return m_interface->error();
}

// Class initialisation: the SMC connection, this machine's profile and the
// registered defaults.
void Ventaro::initialize()
{
    m_conn = std::make_unique<SmcConnection>();
    // The child-exit signal keeps its default disposition: the privileged writer
    // reaps its children through QProcess and needs their exit status (ignoring
    // SIGCHLD would let the kernel discard it).

    const QString listPath =
        m_env.machineListPath.isEmpty()
            ? m_env.bundle->pathForResource(QStringLiteral("Machines"), QStringLiteral("plist"))
            : m_env.machineListPath;
    m_model = m_env.model
                  ? m_env.model()
                  : lookUpComputerModel(m_conn->handle(), QString::fromLatin1(kDmiProductNamePath));
    m_machine = MachineProfile::find(listPath, m_model);
    qCInfo(lcStartup) << "model" << (m_model.isEmpty() ? QStringLiteral("unknown") : m_model)
                      << (m_machine ? "is in the machine list" : "is not in the machine list");
    if (m_machine)
        m_settings.registerDefaults(registeredDefaults(*m_machine));
}

void Ventaro::connectActions()
{
    auto action = [this](const char* name) {
        return m_ui.mainwindow->findChild<QAction*>(QLatin1String(name));
    };
    if (QAction* a = action("actionQuit"))
        connect(a, &QAction::triggered, this, &Ventaro::terminate);
    if (QAction* a = action("actionPreferences"))
        connect(a, &QAction::triggered, this, &Ventaro::openPrefWindow);
    if (QAction* a = action("actionMonitor"))
        connect(a, &QAction::triggered, this, &Ventaro::openMonitor);
    if (QAction* a = action("actionHistory"))
        connect(a, &QAction::triggered, this, &Ventaro::openHistory);
    if (QAction* a = action("actionAbout"))
        connect(a, &QAction::triggered, this, &Ventaro::openAbout);
    if (QAction* a = action("actionManual"))
        connect(a, &QAction::triggered, this, &Ventaro::selectManual);
    if (QAction* a = action("actionAutomatic"))
        connect(a, &QAction::triggered, this, &Ventaro::selectAuto);
    // Web links arrive with the link services; until then the entry is shown
    // but not offered.
    if (QAction* a = action("actionHomepage"))
        a->setEnabled(false);

    connect(m_ui.tabview, &QTabWidget::currentChanged, this,
            [this](int index) { tabViewDidSelectTabViewItem(m_ui.tabview, index); });
    if (auto* box = m_ui.prefwindow->findChild<QDialogButtonBox*>(QStringLiteral("prefButtons")))
        connect(box, &QDialogButtonBox::rejected, this, &Ventaro::closePrefWindow);
    if (auto* box = m_ui.aboutPanel->findChild<QDialogButtonBox*>(QStringLiteral("aboutButtons")))
        connect(box, &QDialogButtonBox::rejected, m_ui.aboutPanel, &QDialog::close);

    // Controls whose actions come with the update service: present, but inert
    // until then.
    if (m_ui.UpdatePopUp)
        m_ui.UpdatePopUp->setEnabled(false);
    if (auto* checkNow = m_ui.prefwindow->findChild<QPushButton*>(QStringLiteral("checkNowButton")))
        checkNow->setEnabled(false);
    if (auto* donateButton =
            m_ui.donateWindow->findChild<QPushButton*>(QStringLiteral("donateButton")))
        connect(donateButton, &QPushButton::clicked, m_ui.donateWindow, &QDialog::close);
    connect(m_ui.mybelater, &QPushButton::clicked, m_ui.donateWindow, &QDialog::close);
}

void Ventaro::awakeFromNib()
{
    // Every way of quitting ends in applicationWillTerminate().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Ventaro::applicationWillTerminate,
            Qt::UniqueConnection);
    if (m_env.powerSources)
        m_powerLog = new PowerN(*m_env.powerSources, this);
    registerForSleepWakeNotification();

    if (!m_machine) {
        qCWarning(lcStartup).noquote()
            << "model" << (m_model.isEmpty() ? QStringLiteral("unknown") : m_model)
            << "is not supported: quitting";
        m_env.dialogs->runAlert(nullptr, tr("You are running Ventaro on an unsupported machine!"),
                                QString(), {tr("I will quit!")});
        requestTermination();
        return;
    }

    buildTemperatureRecords();
    fillInAbsentSettings();
    buildAutoModeRecord();
    createSubsystems();
    m_manual->setUpSpeedControls();
    // The window is on screen before the first monitor pass, so that a user who
    // lets monitoring pause while no window is shown still sees readings at once.
    setDynamicView(m_ui.manualV);
    m_ui.mainwindow->setWindowTitle(tr("Ventaro - Manual Mode"));
    m_ui.mainwindow->show();
    m_monitor->start();
    showBundleInformation();
    m_ui.levelIndicator->setEnabled(false);

    setUpNotifications();
    m_settings.setObject(key::SUCheckAtStartup, false);
    m_automatic->resetStaleMode();
    if (m_settings.integerForKey(key::Autoapply) == 1)
        m_manual->apply();
    if (m_settings.integerForKey(key::AutoStartA) == 1) {
        m_settings.setObject(key::mode, 1);
        m_automatic->selectAuto();
        m_automatic->activeAutomator();
    }
}

void Ventaro::createSubsystems()
{
    const MachineProfile& profile = *m_machine;
    m_displays = new Displays(m_ui, *m_binder, autoModeRecord(), m_temperatureController, this);
    m_preferences = new Preferences(m_ui, *m_binder, m_settings, m_temperatureController, this);
    m_authorization = new Authorization(
        m_ui, m_settings, *m_env.runner, *m_env.keychain, [this] { openMonitor(); },
        !m_env.runner->needsPassword(), this);
    m_writer = new PrivilegedWriter(*m_env.runner, *m_authorization,
                                    m_env.bundle->pathForResource(QStringLiteral("smc")),
                                    QString::fromStdString(smc::SMCServiceSpec()), this);
    m_manual = new ManualControl(m_ui, *m_binder, m_settings, profile, *m_writer,
                                 m_temperatureController, this);
    m_automatic =
        new AutomaticControl(m_ui, m_settings, profile, *m_writer, *m_manual, *m_views,
                             m_env.notifier, autoModeRecord(), m_temperatureController, this);
    connect(m_authorization, &Authorization::panelAccepted, m_manual, &ManualControl::apply);
    connect(m_authorization, &Authorization::panelCancelled, this, [this] {
        // Cancelling in automatic mode toggles the controller.
        if (m_automatic->VALIDATE() == 1)
            m_automatic->activeAutomator();
    });
    m_binder->bind(m_ui.autoIdleTemp, autoModeRecord(), QStringLiteral("idletemp"));
    m_binder->bind(m_ui.autoMaxTemp, autoModeRecord(), QStringLiteral("maxtemp"));
    if (auto* noise = m_ui.automaticV->findChild<QWidget*>(QStringLiteral("noiseSwitch")))
        m_binder->bind(noise, autoModeRecord(), QStringLiteral("noise"));

    m_monitor = new FanMonitor(
        *m_conn, profile, m_settings, autoModeRecord(), m_temperatureController,
        [this] { return m_hiddenProbe(); }, this);
    m_warning = new TemperatureWarning(m_settings, m_env.notifier, this);
    connect(m_monitor, &FanMonitor::readingsChanged, m_warning, &TemperatureWarning::passRead);
    connect(m_monitor, &FanMonitor::readingsChanged, m_automatic,
            &AutomaticControl::readingsChanged);
    connect(m_monitor, &FanMonitor::readingsChanged, m_displays, &Displays::showReadings);
    m_history = new HistoryRecorder(profile.numFans, m_automatic, {}, this);
    connect(m_monitor, &FanMonitor::readingsChanged, m_history, &HistoryRecorder::record);
    m_historyWindow = new HistoryWindow(*m_history, m_settings, *m_automatic, autoModeRecord(),
                                        m_temperatureController, m_ui.mainwindow);
    if (m_env.powerEvents)
        m_sleepWake = new SleepWake(*m_env.powerEvents, *m_monitor, *m_automatic, *m_manual,
                                    *m_authorization, this);
}

void Ventaro::buildTemperatureRecords()
{
    m_temperatureController->clear();
    m_temperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0C")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 100},
        {QStringLiteral("critical"), 90},
        {QStringLiteral("warning"), 75},
    });
    m_temperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0F")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 212},
        {QStringLiteral("critical"), 194},
        {QStringLiteral("warning"), 167},
    });
    const int unit = m_settings.integerForKey(key::Unit);
    if (!m_temperatureController->setSelectionIndex(unit))
        qCWarning(lcStartup) << "stored temperature unit" << unit << "is unknown: showing Celsius";
}

void Ventaro::fillInAbsentSettings()
{
    const QVariantMap filled = filledInDefaults();
    for (auto it = filled.begin(); it != filled.end(); ++it) {
        if (!m_settings.object(it.key()).isValid())
            m_settings.setObject(it.key(), it.value());
    }
}

void Ventaro::buildAutoModeRecord()
{
    m_autoModeControll->clear();
    m_autoModeControll->addRecord(QVariantMap{
        {QStringLiteral("idletemp"), m_settings.integerForKey(key::idletempature)},
        {QStringLiteral("maxtemp"), m_settings.integerForKey(key::maxtemperature)},
        {QStringLiteral("noise"), m_settings.boolForKey(key::noiceCtrl)},
        {QStringLiteral("fanrpm1"), 0},
        {QStringLiteral("fanrpm2"), 0},
        {QStringLiteral("pfanrpm1"), 0},
        {QStringLiteral("pfanrpm2"), 0},
    });
}

void Ventaro::showBundleInformation()
{
    const Bundle& bundle = *m_env.bundle;
    m_ui.programinfo->setText(bundle.infoValue(QStringLiteral("CFBundleName")).toString() +
                              bundle.infoValue(QStringLiteral("CFBundleVersion")).toString());
    m_ui.copyright->setText(
        bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")).toString());
}

void Ventaro::setUpNotifications()
{
    Notifier* service = m_env.notifier;
    if (!service)
        return;
    service->registerApplication(registrationDictionaryForGrowl());
    if (!service->isInstalled()) {
        qCInfo(lcNotify) << "no desktop notification service: notices will not be shown";
        return;
    }
    const bool running = service->isRunning();
    for (const QLatin1String& name : {key::GROWL, key::GROWL_M, key::NAMS})
        m_settings.setObject(name, running);
}

QVariantMap Ventaro::registrationDictionaryForGrowl()
{
    const QStringList names{QStringLiteral("Automatic"), QStringLiteral("Manual"),
                            QStringLiteral("Update")};
    return {
        {QStringLiteral("ApplicationName"), QStringLiteral("Ventaro")},
        {QStringLiteral("AllNotifications"), names},
        {QStringLiteral("DefaultNotifications"), names},
    };
}

void Ventaro::readFanData()
{
    if (m_monitor)
        m_monitor->readFanData();
}

void Ventaro::openMonitor()
{
    m_windows->openMonitor();
}

void Ventaro::openHistory()
{
    if (!m_historyWindow)
        return;
    m_historyWindow->show();
    m_historyWindow->raise();
    m_historyWindow->activateWindow();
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

bool Ventaro::isApplicationHidden()
{
    return WindowActions::isApplicationHidden();
}

void Ventaro::setDynamicView(QWidget* view)
{
    m_views->setDynamicView(view);
}

void Ventaro::sync_sliders()
{
    if (m_manual)
        m_manual->sync_sliders();
}

void Ventaro::apply()
{
    m_manual->apply();
}

void Ventaro::applyDefault()
{
    m_manual->applyDefault();
}

void Ventaro::applyAtValue(int rpm)
{
    m_manual->applyAtValue(rpm);
}

void Ventaro::applyAtValueIn(int rpm)
{
    m_manual->applyAtValueIn(rpm);
}

void Ventaro::automator()
{
    m_automatic->automator();
}

void Ventaro::activeAutomator()
{
    m_automatic->activeAutomator();
}

void Ventaro::selectAuto()
{
    m_automatic->selectAuto();
}

void Ventaro::selectManual()
{
    m_automatic->selectManual();
}

void Ventaro::warningMode()
{
    m_automatic->warningMode();
}

void Ventaro::abortWarning()
{
    m_automatic->abortWarning();
}

void Ventaro::stopAutomator()
{
    m_automatic->stopAutomator();
}

void Ventaro::setKey_external(const QString& key, const QString& value)
{
    m_writer->setKey_external(key, value);
}

void Ventaro::preauth()
{
    m_authorization->preauth();
}

void Ventaro::authWindow()
{
    m_authorization->authWindow();
}

void Ventaro::authpanel_ok()
{
    m_authorization->authpanel_ok();
}

void Ventaro::authpanel_abort()
{
    m_authorization->authpanel_abort();
}

Record* Ventaro::autoModeRecord() const
{
    return m_autoModeControll->at(0);
}

Record* Ventaro::temperatureRecord(int index) const
{
    return m_temperatureController->at(index);
}

void Ventaro::terminate()
{
    if (m_manual && m_settings.integerForKey(key::resetD) == 1)
        m_manual->applyDefault();
    if (m_automatic)
        m_automatic->stopForQuit();
    m_conn->close();
    if (m_monitor)
        m_monitor->stop();
    deregisterForSleepWakeNotification();
    if (m_authorization)
        m_authorization->release();
    requestTermination();
}

void Ventaro::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;

    if (m_manual && m_settings.integerForKey(key::resetD) == 1)
        m_manual->applyDefault();
    if (m_automatic)
        m_automatic->stopForQuit();
    // On an unsupported machine the application quits before the record exists:
    // there is nothing to copy back.
    if (const Record* band = autoModeRecord()) {
        m_settings.setObject(key::idletempature, band->value(QStringLiteral("idletemp")).toInt());
        m_settings.setObject(key::maxtemperature, band->value(QStringLiteral("maxtemp")).toInt());
        m_settings.setObject(key::noiceCtrl, band->value(QStringLiteral("noise")).toBool());
    }
    if (!m_settings.synchronize())
        qCWarning(lcStartup) << "the settings could not be saved to" << m_settings.filePath();
}

void Ventaro::registerForSleepWakeNotification()
{
    if (m_env.powerEvents)
        m_env.powerEvents->start();
}

void Ventaro::deregisterForSleepWakeNotification()
{
    if (m_env.powerEvents)
        m_env.powerEvents->stop();
}

void Ventaro::requestTermination()
{
    if (m_terminationRequest) {
        m_terminationRequest();
        return;
    }
    // Queued, so that it also works before the event loop runs.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace ventaro
