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

#include "AutomaticControl.h"
#include "Binder.h"
#include "Bundle.h"
#include "Dialogs.h"
#include "Displays.h"
#include "FanMonitor.h"
#include "Interface.h"
#include "Logging.h"
#include "MachineModel.h"
#include "ManualControl.h"
#include "Notifier.h"
#include "Preferences.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"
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
    if (QAction* a = action("actionAbout"))
        connect(a, &QAction::triggered, this, &Ventaro::openAbout);
    // Mode switching and web links arrive with automatic control and the link
    // services; until then their entries are shown but not offered.
    for (const char* pending : {"actionManual", "actionAutomatic", "actionHomepage"}) {
        if (QAction* a = action(pending))
            a->setEnabled(false);
    }

    connect(m_ui.tabview, &QTabWidget::currentChanged, this,
            [this](int index) { tabViewDidSelectTabViewItem(m_ui.tabview, index); });
    if (auto* box = m_ui.prefwindow->findChild<QDialogButtonBox*>(QStringLiteral("prefButtons")))
        connect(box, &QDialogButtonBox::rejected, this, &Ventaro::closePrefWindow);
    if (auto* box = m_ui.aboutPanel->findChild<QDialogButtonBox*>(QStringLiteral("aboutButtons")))
        connect(box, &QDialogButtonBox::rejected, m_ui.aboutPanel, &QDialog::close);

    // Controls whose actions come with manual and automatic control, the
    // privileged writer and the update and donation services: present, but
    // inert until then.
    for (QWidget* pending :
         {static_cast<QWidget*>(m_ui.applybutton), static_cast<QWidget*>(m_ui.applybuttonauto),
          static_cast<QWidget*>(m_ui.UpdatePopUp)}) {
        if (pending)
            pending->setEnabled(false);
    }
    if (auto* checkNow = m_ui.prefwindow->findChild<QPushButton*>(QStringLiteral("checkNowButton")))
        checkNow->setEnabled(false);
    if (auto* donateButton =
            m_ui.donateWindow->findChild<QPushButton*>(QStringLiteral("donateButton")))
        connect(donateButton, &QPushButton::clicked, m_ui.donateWindow, &QDialog::close);
    connect(m_ui.mybelater, &QPushButton::clicked, m_ui.donateWindow, &QDialog::close);
    if (auto* box = m_ui.authpanel->findChild<QDialogButtonBox*>(QStringLiteral("authButtons")))
        connect(box, &QDialogButtonBox::rejected, m_ui.authpanel, &QDialog::reject);
    for (QDialog* warning : {m_ui.worningpanel, m_ui.worningpanelbar}) {
        if (auto* keep = warning->findChild<QPushButton*>(QStringLiteral("warningKeep")))
            connect(keep, &QPushButton::clicked, warning, &QDialog::close);
    }
}

void Ventaro::awakeFromNib()
{
    // Every way of quitting ends in applicationWillTerminate().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Ventaro::applicationWillTerminate,
            Qt::UniqueConnection);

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
}

void Ventaro::createSubsystems()
{
    const MachineProfile& profile = *m_machine;
    m_displays = new Displays(m_ui, *m_binder, autoModeRecord(), m_temperatureController, this);
    m_preferences = new Preferences(m_ui, *m_binder, m_settings, m_temperatureController, this);
    m_manual = new ManualControl(m_ui, *m_binder, m_settings, profile, this);
    m_automatic = new AutomaticControl(m_ui, m_settings, this);
    m_binder->bind(m_ui.autoIdleTemp, autoModeRecord(), QStringLiteral("idletemp"));
    m_binder->bind(m_ui.autoMaxTemp, autoModeRecord(), QStringLiteral("maxtemp"));
    if (auto* noise = m_ui.automaticV->findChild<QWidget*>(QStringLiteral("noiseSwitch")))
        m_binder->bind(noise, autoModeRecord(), QStringLiteral("noise"));

    m_monitor = new FanMonitor(
        *m_conn, profile, m_settings, autoModeRecord(), m_temperatureController,
        [this] { return m_hiddenProbe(); }, this);
    m_warning = new TemperatureWarning(m_settings, m_env.notifier, this);
    connect(m_monitor, &FanMonitor::readingsChanged, m_warning, &TemperatureWarning::passRead);
    connect(m_monitor, &FanMonitor::readingsChanged, m_displays, &Displays::showReadings);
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
    if (m_automatic)
        m_automatic->stopForQuit();
    m_conn->close();
    if (m_monitor)
        m_monitor->stop();
    requestTermination();
}

void Ventaro::applicationWillTerminate()
{
    if (m_terminated)
        return;
    m_terminated = true;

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
