// SPDX-License-Identifier: GPL-3.0-or-later
// The control core put together: everything that reads and sets the fans,
// without a window. The desktop controller and the headless service both make
// one and drive it; each subsystem keeps its own state in its own class, and
// this class only builds them in their order and wires them to each other:
//
//   SmcConnection       the SMC, read in-process
//   PowerN              the log of the power source's changes
//   MachineProfile      this machine's entry in the machine list
//   records             the temperature units and the automatic mode's band
//   Authorization       the administrator authorization
//   PrivilegedWriter    every SMC write, through the smc tool run as root
//   QuitRestore         the machine's minimum speeds written back on the way out
//   ForeignWriterWatch  a fan's minimum set by another program, written again or left to it
//   HeatGuard           full speed while the temperatures cannot be trusted or are critical
//   ManualControl       the manual speeds
//   TemperatureBands    the idle and maximum temperatures on AC and on battery
//   AutomaticControl    the selected mode and the automatic controller
//   FanMonitor          the 5-second reading pass
//   SensorRanges        each sensor's lowest and highest reading since start
//   TemperatureWarning  the warning notices
//   HistoryRecorder     the last hour of passes
//   SleepWake           stopping before the system sleeps, resuming after
//
// Two steps, as the desktop needs them: the constructor opens the SMC, finds
// the profile and registers the default settings; createSubsystems() then
// builds the records and the subsystems, on a machine of the list only. Until
// then, and on any other machine, the subsystems' accessors answer nullptr.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "MachineProfile.h"

namespace ventaro {

class Authorization;
class AutomaticControl;
class FanMonitor;
class ForeignWriterWatch;
class HeatGuard;
class HistoryRecorder;
class KeyChain;
class ManualControl;
class Notifier;
class PowerEvents;
class PowerN;
class PowerSources;
class PrivilegedRunner;
class PrivilegedWriter;
class QuitRestore;
class Record;
class RecordController;
class Settings;
class SensorRanges;
class SleepWake;
class SmcConnection;
class TemperatureBands;
class TemperatureWarning;

class ControlCore : public QObject
{
    Q_OBJECT

public:
    // What the core works with. It owns none of these.
    struct Needs
    {
        Settings* settings = nullptr;
        // Desktop notices; none: the automatic controller and the warning tell
        // nothing beyond the log.
        Notifier* notifier = nullptr;
        PrivilegedRunner* runner = nullptr;
        KeyChain* keychain = nullptr;
        // Sleep and wake; none: the core does not follow them.
        PowerEvents* powerEvents = nullptr;
        // The power sources; none: their changes are not logged.
        PowerSources* powerSources = nullptr;
        // The machine list.
        QString machineListPath;
        // The smc tool that privileged writes run.
        QString smcToolPath;
        // The model identifier; empty: asked of the SMC, then of the firmware.
        std::function<QString()> model = {};
        // Whether no window is on screen, for the monitor's pause while hidden;
        // empty: the passes never pause.
        std::function<bool()> isHidden = {};
    };

    // Opens the SMC, finds this machine's profile, registers the default
    // settings and starts logging the power source's changes.
    explicit ControlCore(Needs needs, QObject* parent = nullptr);
    ~ControlCore() override;

    // The records from the settings (filling in the settings still absent),
    // then the subsystems. Once, and only when supported().
    void createSubsystems();

    // Follows the system's sleep and wake, or stops following them.
    void registerForSleepWakeNotification();
    void deregisterForSleepWakeNotification();

    // The fan settings applied at start: a controller left running by an
    // earlier process starts stopped, then "Autoapply" writes the manual speeds
    // and "AutoStartA" starts automatic control.
    void applyStartSettings();

    // The Quit action's part in the core, while the event loop still runs:
    // restores the fans when asked to, stops automatic control, closes the SMC,
    // ends the passes and sleep's registration and gives the authorization up.
    void stopForQuit();
    // The way out: restores the fans when asked to, stops automatic control,
    // keeps the band in the settings and saves them. Touches no widget and
    // runs no event loop, so that it may run when none can.
    void finishForQuit();

    // An administrator's edit of the settings file applied while running (the
    // system service's reload): the settings are read again and the automatic
    // mode's band and noise limit follow them; the rest reads the settings as
    // it goes. False, with nothing changed, when the file cannot be read.
    bool reloadSettings();

    const Settings& settings() const { return m_settings; }
    // The model identifier found, empty when unknown.
    const QString& model() const { return m_model; }
    bool supported() const { return m_machine.has_value(); }
    const std::optional<MachineProfile>& machine() const { return m_machine; }
    SmcConnection& connection() const { return *m_conn; }
    PowerN* powerLog() const { return m_powerLog.get(); }
    // The temperature records, Celsius first; the automatic mode's band
    // ("idletemp", "maxtemp", "noise") and the fans' speeds as it shows them.
    RecordController* temperatureController() const { return m_temperatureController.get(); }
    Record* autoModeRecord() const;

    Authorization* authorization() const { return m_authorization.get(); }
    PrivilegedWriter* writer() const { return m_writer.get(); }
    QuitRestore* quitRestore() const { return m_restore.get(); }
    ForeignWriterWatch* foreignWriters() const { return m_foreignWriters.get(); }
    HeatGuard* heatGuard() const { return m_heatGuard.get(); }
    ManualControl* manualControl() const { return m_manual.get(); }
    TemperatureBands* temperatureBands() const { return m_bands.get(); }
    AutomaticControl* automaticControl() const { return m_automatic.get(); }
    FanMonitor* monitor() const { return m_monitor.get(); }
    const SensorRanges* sensorRanges() const { return m_sensorRanges.get(); }
    TemperatureWarning* temperatureWarning() const { return m_warning.get(); }
    HistoryRecorder* historyRecorder() const { return m_history.get(); }
    SleepWake* sleepWake() const { return m_sleepWake.get(); }

private:
    void registerDefaults();
    void buildTemperatureRecords();
    void fillInAbsentSettings();
    void buildAutoModeRecord();

    // Declared in the order of construction, so that they end in reverse.
    Needs m_needs;
    Settings& m_settings;
    // At construction.
    std::unique_ptr<SmcConnection> m_conn;
    QString m_model;
    std::optional<MachineProfile> m_machine;
    std::unique_ptr<PowerN> m_powerLog;
    std::unique_ptr<RecordController> m_temperatureController;
    std::unique_ptr<RecordController> m_autoModeControll;
    // At createSubsystems().
    std::unique_ptr<Authorization> m_authorization;
    std::unique_ptr<PrivilegedWriter> m_writer;
    std::unique_ptr<QuitRestore> m_restore;
    // Before the controls, whose writes go through them, in this order.
    std::unique_ptr<ForeignWriterWatch> m_foreignWriters;
    std::unique_ptr<HeatGuard> m_heatGuard;
    std::unique_ptr<ManualControl> m_manual;
    std::unique_ptr<TemperatureBands> m_bands;
    std::unique_ptr<AutomaticControl> m_automatic;
    // Before the monitor, so that it outlasts the monitor's last announcement.
    std::unique_ptr<SensorRanges> m_sensorRanges;
    std::unique_ptr<FanMonitor> m_monitor;
    std::unique_ptr<TemperatureWarning> m_warning;
    std::unique_ptr<HistoryRecorder> m_history;
    std::unique_ptr<SleepWake> m_sleepWake;
};

} // namespace ventaro
