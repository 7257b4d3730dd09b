// Start-up: brings the application up once the user-interface files are loaded.
#include "Ventaro.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>

#include "Binder.h"
#include "Bundle.h"
#include "Dialogs.h"
#include "Logging.h"
#include "Notifier.h"
#include "Record.h"
#include "Settings.h"
#include "VentaroGlobals.h"

namespace ventaro {

namespace {

// This is the monitor's period. Combined with the warning counter in readFanData(), a temperature
// that stays high is notified once every six passes, about every 30 s.
constexpr int kMonitorIntervalMs = 5000;

} // namespace

void Ventaro::awakeFromNib()
{
    // Every way of quitting ends in applicationWillTerminate().
    connect(qApp, &QCoreApplication::aboutToQuit, this, &Ventaro::applicationWillTerminate,
            Qt::UniqueConnection);

    // Nothing is built for an unsupported machine: no records, no timer and no bindings. The
    // function returns right after asking to quit.
    if (!globals().supported) {
        const QString model = computerModel();
        qCWarning(lcStartup).noquote()
            << "model" << (model.isEmpty() ? QStringLiteral("unknown") : model)
            << "is not supported: quitting";
        m_services.dialogs->runAlert(nullptr,
                                     tr("You are running Ventaro on an unsupported machine!"),
                                     QString(), {tr("I will quit!")});
        // Quitting is requested rather than done here; the queued quit takes effect once the event
        // loop picks it up.
        requestTermination();
        return;
    }

    // Order matters. The ranges are set first, so values put into the sliders and fields later
    // stay within the profile's limits. The temperature records exist before the displays bind to
    // them. Absent settings are filled in before the automatic-mode record reads them.
    setUpSpeedControls();
    buildTemperatureRecords();
    fillInAbsentSettings();
    buildAutoModeRecord();
    bindDisplays();
    bindPreferences();
    bindSecondFan();
    // The window is on screen before the first monitor pass, so that a user who
    // lets monitoring pause while no window is shown still sees readings at once.
    setDynamicView(manualV);
    mainwindow->setWindowTitle(tr("Ventaro - Manual Mode"));
    mainwindow->show();
    startMonitor();
    showBundleInformation();
    levelIndicator->setEnabled(false);

    setUpNotifications();
    // Update checks at start are switched off on every start, whatever value was stored.
    defaults().setObject(QStringLiteral("SUCheckAtStartup"), false);
    resetStaleAutomaticMode();
}

void Ventaro::setUpSpeedControls()
{
    const VentaroGlobals& g = globals();
    // For example, a profile with "Minspeed" 2000 and "Maxspeed" 6000 limits both sliders and both
    // fields to 2000–6000; absent keys give a range of 0–0.
    const int low = g.machineInt(QStringLiteral("Minspeed"));
    const int high = g.machineInt(QStringLiteral("Maxspeed"));
    slider1->setRange(low, high);
    field1->setRange(low, high);
    if (g.machineInt(QStringLiteral("NumFans")) >= 2) {
        slider2->setRange(low, high);
        field2->setRange(low, high);
        return;
    }
    slider2->setEnabled(false);
    field2->setEnabled(false);
    syncslider->setEnabled(false);
    // The group box is looked up by name and skipped if the form has none.
    if (auto* box = manualV->findChild<QWidget*>(QStringLiteral("fan2Box")))
        box->setEnabled(false);
    // With a range of 0–0 the field can only hold 0, its minimum, so QSpinBox shows the special
    // text "None" instead of a number.
    field2->setRange(0, 0);
    field2->setValue(0);
    field2->setSpecialValueText(tr("None"));
}

void Ventaro::bindSecondFan()
{
    // On a single-fan machine the second fan's controls stay unbound.
    if (globals().machineInt(QStringLiteral("NumFans")) < 2)
        return;
    // The second fan's controls follow the check box's remembered state. Unlike
    // toggling the box, starting up never copies the first fan's speed over the
    // second's: the user's own second-fan speed survives a restart.
    m_binder->bind(syncslider, QStringLiteral("values.SyncSliders"));
    // The path is chosen once, from the box's state after it has been bound. When the box is
    // checked, the second fan's controls show and edit "Minspeed1", the first fan's setting;
    // otherwise they keep "Minspeed2".
    const QString path = syncslider->isChecked() ? QStringLiteral("values.Minspeed1")
                                                 : QStringLiteral("values.Minspeed2");
    m_binder->bind(field2, path);
    m_binder->bind(slider2, path);
}

void Ventaro::buildTemperatureRecords()
{
    TemperatureController->clear();
    // This is index 0, which readFanData() reads as temperatureRecord(0). Its "currentTemp" is the
    // string "0" until the first pass stores a number.
    TemperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0C")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 100},
        {QStringLiteral("critical"), 90},
        {QStringLiteral("warning"), 75},
    });
    // This is index 1. Its limits are the Celsius limits converted: 100 becomes 212, 90 becomes
    // 194 and 75 becomes 167.
    TemperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0F")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 212},
        {QStringLiteral("critical"), 194},
        {QStringLiteral("warning"), 167},
    });
    const int unit = defaults().integerForKey(QStringLiteral("Unit"));
    // The stored "Unit" is used as the record index. An index the controller refuses is only
    // logged.
    if (!TemperatureController->setSelectionIndex(unit))
        qCWarning(lcStartup) << "stored temperature unit" << unit << "is unknown: showing Celsius";
}

void Ventaro::fillInAbsentSettings()
{
    const std::pair<const char*, QVariant> filled[] = {
        {"idletempature", 40},
        {"maxtemperature", 55},
        {"noiceCtrl", false},
        {"donate", 0},
    };
    for (const auto& [key, value] : filled) {
        const QString name = QString::fromLatin1(key);
        // Only keys with no valid stored value are filled, so a stored 0 or false is kept. For
        // example, a missing "idletempature" becomes 40, while a stored 35 stays 35.
        if (!defaults().object(name).isValid())
            defaults().setObject(name, value);
    }
}

void Ventaro::buildAutoModeRecord()
{
    autoModeControll->clear();
    // This single record is what applicationWillTerminate() reads back at index 0, copying
    // "idletemp", "maxtemp" and "noise" into the settings they came from. The speeds stay at 0
    // until the first monitor pass.
    autoModeControll->addRecord(QVariantMap{
        {QStringLiteral("idletemp"), defaults().integerForKey(QStringLiteral("idletempature"))},
        {QStringLiteral("maxtemp"), defaults().integerForKey(QStringLiteral("maxtemperature"))},
        {QStringLiteral("noise"), defaults().boolForKey(QStringLiteral("noiceCtrl"))},
        {QStringLiteral("fanrpm1"), 0},
        {QStringLiteral("fanrpm2"), 0},
        {QStringLiteral("pfanrpm1"), 0},
        {QStringLiteral("pfanrpm2"), 0},
    });
}

void Ventaro::startMonitor()
{
    // Deleting the previous timer first means a second call never leaves two timers driving
    // readFanData(). Deleting a null pointer does nothing.
    delete _readTimer;
    _readTimer = new QTimer(this);
    _readTimer->setInterval(kMonitorIntervalMs);
    connect(_readTimer, &QTimer::timeout, this, &Ventaro::readFanData);
    _readTimer->start();
    // The first pass runs at once instead of after the first 5 s.
    readFanData();
}

void Ventaro::showBundleInformation()
{
    const Bundle& bundle = Bundle::main();
    // The name and version are joined without a separator.
    programinfo->setText(bundle.infoValue(QStringLiteral("CFBundleName")).toString() +
                         bundle.infoValue(QStringLiteral("CFBundleVersion")).toString());
    copyright->setText(bundle.infoValue(QStringLiteral("NSHumanReadableCopyright")).toString());
}

void Ventaro::setUpNotifications()
{
    Notifier* service = m_services.notifier;
    if (!service)
        return;
    // The application is registered even when no notification service is installed.
    service->registerApplication(registrationDictionaryForGrowl());
    if (!service->isInstalled()) {
        qCInfo(lcNotify) << "no desktop notification service: notices will not be shown";
        return;
    }
    const bool running = service->isRunning();
    // Each of the three keys is overwritten with whether the service is running now. With no
    // notifier or no service, they keep their stored values.
    for (const char* key : {"GROWL", "GROWL_M", "NAMS"})
        defaults().setObject(QString::fromLatin1(key), running);
}

void Ventaro::resetStaleAutomaticMode()
{
    // Mode 0 is the value the shutdown code also treats as automatic control running; any other
    // value leaves everything as it is.
    if (defaults().integerForKey(QStringLiteral("mode")) != 0)
        return;
    // Automatic control was running when the application last ended without
    // quitting properly; it starts stopped.
    delete automatorTimer;
    automatorTimer = nullptr;
    defaults().setObject(QStringLiteral("mode"), 1);
    applybuttonauto->setText(tr("Start"));
    // The status menu's items may be null, and are skipped when they are.
    if (menuItemState)
        menuItemState->setText(tr("State: OFF"));
    if (menuItemGo)
        menuItemGo->setText(tr("Start"));
}

void Ventaro::requestTermination()
{
    // A hook set through setTerminationRequest() replaces the platform's quit entirely.
    if (m_terminationRequest) {
        m_terminationRequest();
        return;
    }
    // Queued, so that it also works before the event loop runs.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace ventaro
