// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlCore.h"

#include "Authorization.h"
#include "AutomaticControl.h"
#include "FanMonitor.h"
#include "ForeignWriterWatch.h"
#include "HeatGuard.h"
#include "HistoryRecorder.h"
#include "Logging.h"
#include "MachineModel.h"
#include "ManualControl.h"
#include "PowerEvents.h"
#include "PowerN.h"
#include "PrivilegedRunner.h"
#include "PrivilegedWriter.h"
#include "QuitRestore.h"
#include "Record.h"
#include "SensorRanges.h"
#include "Settings.h"
#include "SettingsKeys.h"
#include "SleepWake.h"
#include "SmcConnection.h"
#include "TemperatureBands.h"
#include "TemperatureWarning.h"

namespace ventaro {

// m_settings is bound through the member m_needs rather than the moved-from parameter, which works
// because m_needs is declared first; Needs::settings is dereferenced here, so it must not be null.
ControlCore::ControlCore(Needs needs, QObject* parent)
    : QObject(parent), m_needs(std::move(needs)), m_settings(*m_needs.settings)
{
    // The connection is opened first because, when no model function is given, the model lookup
    // below asks the SMC through its handle.
    m_conn = std::make_unique<SmcConnection>();
    // The child-exit signal keeps its default disposition: the privileged writer
    // reaps its children through QProcess and needs their exit status (ignoring
    // SIGCHLD would let the kernel discard it).
    m_model = m_needs.model
                  ? m_needs.model()
                  : lookUpComputerModel(m_conn->handle(), QString::fromLatin1(kDmiProductNamePath));
    // An empty profile means the model is not in the machine list; registerDefaults then registers
    // no defaults, and createSubsystems builds nothing.
    m_machine = MachineProfile::find(m_needs.machineListPath, m_model);
    // This runs after the model and profile are known, since it logs both and takes the defaults
    // from the profile.
    registerDefaults();
    if (m_needs.powerSources)
        m_powerLog = std::make_unique<PowerN>(*m_needs.powerSources, this);
    // Both record controllers start empty; their records are added only in createSubsystems.
    m_temperatureController = std::make_unique<RecordController>(this);
    m_autoModeControll = std::make_unique<RecordController>(this);
}

ControlCore::~ControlCore() = default;

// Every setting key's type is declared, whether or not the machine is supported, while only a
// listed machine gets its profile's default values.
void ControlCore::registerDefaults()
{
    QHash<QString, QMetaType::Type> types;
    for (const SettingKey& setting : settingKeys())
        types.insert(setting.name, setting.type);
    m_settings.declareKeyTypes(types);
    // An empty model is logged as "unknown", so the line always names something.
    qCInfo(lcStartup) << "model" << (m_model.isEmpty() ? QStringLiteral("unknown") : m_model)
                      << (m_machine ? "is in the machine list" : "is not in the machine list");
    if (m_machine)
        m_settings.registerDefaults(registeredDefaults(*m_machine));
}

Record* ControlCore::autoModeRecord() const
{
    // This is the band record that buildAutoModeRecord adds as the controller's only record.
    return m_autoModeControll->at(0);
}

void ControlCore::createSubsystems()
{
    // m_authorization is set only further down, so a second call returns at once and the
    // subsystems are never built twice.
    if (!m_machine || m_authorization)
        return;
    buildTemperatureRecords();
    // The band record reads "idletemp", "maxtemp" and "noise" from the settings, so it is built
    // after the absent settings are filled in.
    fillInAbsentSettings();
    buildAutoModeRecord();

    const MachineProfile& profile = *m_machine;
    PrivilegedRunner& runner = *m_needs.runner;
    m_authorization = std::make_unique<Authorization>(m_settings, runner, *m_needs.keychain,
                                                      !runner.needsPassword(), this);
    m_writer =
        std::make_unique<PrivilegedWriter>(runner, *m_authorization, m_needs.smcToolPath,
                                           QString::fromStdString(smc::SMCServiceChoice()), this);
    m_restore = std::make_unique<QuitRestore>(m_settings, profile, *m_authorization, *m_writer);
    // Writes are layered: the controls write through HeatGuard's writes, HeatGuard through
    // ForeignWriterWatch's, and that through the privileged writer. The watch asks the writer
    // whether it refuses writes through a raw pointer, which the core keeps alive longer than the
    // watch.
    m_foreignWriters = std::make_unique<ForeignWriterWatch>(
        ForeignWriterWatch::Needs{profile, writesOf(*m_writer),
                                  [writer = m_writer.get()] { return writer->refusesWrites(); }},
        this);
    m_heatGuard = std::make_unique<HeatGuard>(
        HeatGuard::Needs{m_settings, profile, m_foreignWriters->writes(), m_needs.notifier}, this);
    m_manual = std::make_unique<ManualControl>(m_settings, profile, m_heatGuard->writes(),
                                               m_temperatureController.get(), this);
    // TemperatureBands is given the band record, which buildAutoModeRecord has just created.
    m_bands = std::make_unique<TemperatureBands>(m_settings, m_needs.powerSources, autoModeRecord(),
                                                 this);
    m_automatic = std::make_unique<AutomaticControl>(m_settings, profile, m_heatGuard->writes(),
                                                     *m_manual, m_needs.notifier, autoModeRecord(),
                                                     m_temperatureController.get(), *m_bands, this);
    // Accepting the authorization panel writes the manual speeds; in manual mode, cancelling it
    // does nothing.
    connect(m_authorization.get(), &Authorization::panelAccepted, m_manual.get(),
            [this] { m_manual->apply(); });
    connect(m_authorization.get(), &Authorization::panelCancelled, this, [this] {
        // Cancelling in automatic mode toggles the controller.
        if (m_automatic->VALIDATE() == Mode::Automatic)
            m_automatic->activeAutomator();
    });

    m_sensorRanges = std::make_unique<SensorRanges>();
    m_monitor = std::make_unique<FanMonitor>(*m_conn, profile, m_settings, m_needs.isHidden, this);
    // Qt calls a signal's slots in the order they were connected, so each pass reaches the sensor
    // ranges, warning, automatic control, heat guard, foreign-writer watch and history in that
    // order.
    connect(m_monitor.get(), &FanMonitor::readingsChanged, this,
            [ranges = m_sensorRanges.get()](const FanReadings& readings) {
                ranges->record(readings.sensors);
            });
    m_warning = std::make_unique<TemperatureWarning>(m_settings, m_needs.notifier, this);
    connect(m_monitor.get(), &FanMonitor::readingsChanged, m_warning.get(),
            &TemperatureWarning::passRead);
    connect(m_monitor.get(), &FanMonitor::readingsChanged, m_automatic.get(),
            &AutomaticControl::readingsChanged);
    connect(m_monitor.get(), &FanMonitor::readingsChanged, m_heatGuard.get(), &HeatGuard::passRead);
    connect(m_monitor.get(), &FanMonitor::readingsChanged, m_foreignWriters.get(),
            &ForeignWriterWatch::passRead);
    // The history is given the profile's fan count, its temperature key as Latin-1 bytes, and the
    // automatic control.
    m_history =
        std::make_unique<HistoryRecorder>(profile.numFans, profile.temperatureKey.toLatin1(),
                                          m_automatic.get(), HistoryRecorder::Clock{}, this);
    connect(m_monitor.get(), &FanMonitor::readingsChanged, m_history.get(),
            &HistoryRecorder::record);
    // Without power events there is no SleepWake, and sleepWake() answers nullptr.
    if (m_needs.powerEvents)
        m_sleepWake = std::make_unique<SleepWake>(*m_needs.powerEvents, *m_monitor, *m_automatic,
                                                  *m_manual, *m_authorization, this);
}

void ControlCore::buildTemperatureRecords()
{
    // Clearing first keeps a rebuild from adding the records a second time. Celsius is index 0 and
    // Fahrenheit index 1, the values the "Unit" setting selects.
    m_temperatureController->clear();
    m_temperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0C")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 100},
        {QStringLiteral("critical"), 90},
        {QStringLiteral("warning"), 75},
    });
    // These are the Celsius limits converted; for example, 90 °C × 9/5 + 32 = 194 °F, and 75 °C
    // gives 167 °F.
    m_temperatureController->addRecord(QVariantMap{
        {QStringLiteral("currentTemp"), QStringLiteral("0")},
        {QStringLiteral("unit"), QStringLiteral("\u00B0F")},
        {QStringLiteral("minValue"), 0},
        {QStringLiteral("maxValue"), 212},
        {QStringLiteral("critical"), 194},
        {QStringLiteral("warning"), 167},
    });
    // A stored index outside 0 and 1 is refused by setSelectionIndex, and the refusal is logged.
    const int unit = m_settings.integerForKey(key::Unit);
    if (!m_temperatureController->setSelectionIndex(unit))
        qCWarning(lcStartup) << "stored temperature unit" << unit << "is unknown: showing Celsius";
}

void ControlCore::fillInAbsentSettings()
{
    const QVariantMap filled = filledInDefaults();
    for (auto it = filled.begin(); it != filled.end(); ++it) {
        // Only keys with no valid stored value receive the filled-in default; a value the user
        // stored is left as it is.
        if (!m_settings.object(it.key()).isValid())
            m_settings.setObject(it.key(), it.value());
    }
}

void ControlCore::buildAutoModeRecord()
{
    m_autoModeControll->clear();
    // The band is taken from the settings, and the four fan speeds start at 0.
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

void ControlCore::registerForSleepWakeNotification()
{
    if (m_needs.powerEvents)
        m_needs.powerEvents->start();
}

void ControlCore::deregisterForSleepWakeNotification()
{
    if (m_needs.powerEvents)
        m_needs.powerEvents->stop();
}

void ControlCore::applyStartSettings()
{
    if (!m_automatic)
        return;
    // A stale running state is cleared before anything else, so neither start setting finds the
    // controller marked as running.
    m_automatic->resetStaleMode();
    if (m_settings.integerForKey(key::Autoapply) == 1)
        m_manual->apply();
    if (m_settings.integerForKey(key::AutoStartA) == 1) {
        // activeAutomator toggles, so storing Stopped first makes the call below start the
        // controller rather than stop it.
        m_settings.setObject(key::mode, stored(ControllerState::Stopped));
        m_automatic->selectAuto();
        m_automatic->activeAutomator();
    }
}

void ControlCore::stopForQuit()
{
    // While the authorization is held; the way out after it does not restore twice.
    if (m_restore)
        m_restore->restore();
    if (m_automatic)
        m_automatic->stopForQuit();
    m_conn->close();
    if (m_monitor)
        m_monitor->stop();
    deregisterForSleepWakeNotification();
    // The authorization is given up last, after the restore above has written with it.
    if (m_authorization)
        m_authorization->release();
}

bool ControlCore::reloadSettings()
{
    // If the file cannot be read, the band record keeps its values.
    if (!m_settings.reload())
        return false;
    // Only the band's three values are pushed into the record; the other settings are read when
    // they are needed.
    if (Record* band = autoModeRecord()) {
        band->setValue(QStringLiteral("idletemp"), m_settings.integerForKey(key::idletempature));
        band->setValue(QStringLiteral("maxtemp"), m_settings.integerForKey(key::maxtemperature));
        band->setValue(QStringLiteral("noise"), m_settings.boolForKey(key::noiceCtrl));
    }
    return true;
}

void ControlCore::finishForQuit()
{
    // This is written so that it still works if stopForQuit has already run.
    if (m_restore)
        m_restore->restore();
    if (m_automatic)
        m_automatic->stopForQuit();
    // On an unsupported machine the core quits before the record exists: there
    // is nothing to copy back.
    if (const Record* band = autoModeRecord()) {
        m_settings.setObject(key::idletempature, band->value(QStringLiteral("idletemp")).toInt());
        m_settings.setObject(key::maxtemperature, band->value(QStringLiteral("maxtemp")).toInt());
        m_settings.setObject(key::noiceCtrl, band->value(QStringLiteral("noise")).toBool());
    }
    // A failed save is only logged; the way out continues.
    if (!m_settings.synchronize())
        qCWarning(lcStartup) << "the settings could not be saved to" << m_settings.filePath();
}

} // namespace ventaro
