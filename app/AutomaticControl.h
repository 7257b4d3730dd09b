// Automatic control: the selected mode, and the controller that every 20
// seconds moves both fans' minimum speed a sixth of the way from the first
// fan's speed toward a target derived from the CPU temperature.
//
// Two independent pieces of state make the mode: VALIDATE() (1 automatic mode
// selected, 0 manual) and the setting "mode" (0 the controller runs, 1 it is
// stopped).
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "FanMonitor.h"
#include "MachineProfile.h"

class QTimer;

namespace ventaro {

class ManualControl;
class Notifier;
class PrivilegedWriter;
class Record;
class RecordController;
class Settings;
class ViewSwitcher;
struct Outlets;

// One control step's arithmetic, apart from its timer and its writes.
struct ControlStep
{
    int measured = 0;   // R: the first fan's speed
    double celsius = 0; // T: the CPU temperature, whole degrees
    int idleTemp = 0;   // "idletemp"
    int maxTemp = 0;    // "maxtemp"
    bool noise = false; // "noise": noise limiting
    int minSpeed = 0;   // the profile's range
    int maxSpeed = 0;

    float target() const;
    // The move D, with the dead band applied.
    int move() const;
    // The new minimum speed V = R + D.
    int speed() const { return measured + move(); }
};

// What the status items and the menus show of the mode; kept here so that
// they only draw it.
struct ModeDisplay
{
    QString statusImage = QStringLiteral("icon16.png"); // "icon16on.png" while running
    QString modeText;                                   // "MANUAL"/"AUTO" in bold, or empty
    QString menuItemState;                              // "State: ON" / "State: OFF"
    QString menuItemGo;                                 // "Start" / "Stop"
    QString itemMonitor;                                // "Mode: Manual" / "Mode: Automatic"
    bool showsAutoMenu = false;                         // settingsItemMenu's submenu
};

class AutomaticControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 20000;

    // `fans` is the auto-mode record; `temperatures` holds the Celsius record first.
    AutomaticControl(const Outlets& outlets, Settings& settings, MachineProfile profile,
                     PrivilegedWriter& writer, ManualControl& manual, ViewSwitcher& views,
                     Notifier* notifier, Record* fans, RecordController* temperatures,
                     QObject* parent = nullptr);

    // The selected mode: 1 automatic, 0 manual.
    int VALIDATE() const { return m_validate; }
    // The repeating timer while the controller runs; nullptr otherwise.
    QTimer* automatorTimer() const { return m_automatorTimer; }
    const ModeDisplay& display() const { return m_display; }
    // The running controller's last step: the minimum speed it aimed at (what
    // targetRpmF shows) and the minimum speed it last wrote. Empty while the
    // controller is stopped, before its first step, and after a step that
    // failed to read.
    std::optional<int> lastTarget() const { return m_lastTarget; }
    std::optional<int> lastWritten() const { return m_lastWritten; }

    // One control step.
    void automator();
    // Starts a stopped controller, stops a running one.
    void activeAutomator();
    void selectAuto();
    void selectManual();
    // The warning shown when the user leaves automatic mode while it runs.
    void warningMode();
    void abortWarning();
    void stopAutomator();

    // The readings of the last monitor pass: a step after a failed read writes
    // nothing.
    void readingsChanged(const ventaro::FanReadings& readings);

    // A controller left running by an earlier process starts stopped.
    void resetStaleMode();
    // Ends a running controller without writing anything (the way out, sleep).
    void stopForQuit();
    // Ends a running controller's timer alone, keeping "mode" (before sleep).
    void suspend();
    // Creates the timer again, without a step now, while "mode" says the
    // controller runs and automatic mode is selected (after wake); false
    // otherwise.
    bool resume();

signals:
    void displayChanged();

private:
    void startTimer(bool stepNow = true);
    void endTimer();
    void setRunningDisplay(bool running);
    void setModeDisplay(bool automatic);
    void showManual();
    void notice(bool on);
    void writeSpeed(int speed);

    const Outlets& m_outlets;
    Settings& m_settings;
    MachineProfile m_profile;
    PrivilegedWriter& m_writer;
    ManualControl& m_manual;
    ViewSwitcher& m_views;
    Notifier* m_notifier;
    Record* m_fans;
    RecordController* m_temperatures;
    int m_validate = 0;
    QTimer* m_automatorTimer = nullptr;
    ModeDisplay m_display;
    FanReadings m_lastReadings;
    bool m_haveReadings = false;
    std::optional<int> m_lastTarget;
    std::optional<int> m_lastWritten;
};

} // namespace ventaro
