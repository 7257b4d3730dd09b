// SPDX-License-Identifier: GPL-3.0-or-later
// Automatic control: the selected mode, and the controller that every 20
// seconds moves both fans' minimum speed a sixth of the way from the first
// fan's speed toward a target derived from the temperature of the sensor it
// follows (the CPU's unless "ControlSensor" names another; see FanMonitor).
// It never steps from an unknown temperature.
//
// Two independent pieces of state make the mode (ControlMode.h): the mode
// selected, VALIDATE(), and the controller's state, the setting "mode". The
// automatic view shows them and the warning; this class only tells it what
// changed.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

#include "ControlMode.h"
#include "FanMonitor.h"
#include "MachineProfile.h"
#include "SmcWrite.h"

class QTimer;

namespace ventaro {

class ManualControl;
class Notifier;
class Record;
class RecordController;
class Settings;
class TemperatureBands;

// One control step's arithmetic, apart from its timer and its writes.
struct ControlStep
{
    int measured = 0;   // R: the first fan's speed
    double celsius = 0; // T: the followed sensor's temperature, whole degrees
    int idleTemp = 0;   // "idletemp", or the battery band's
    int maxTemp = 0;    // "maxtemp", or the battery band's
    bool noise = false; // "noise": noise limiting
    int minSpeed = 0;   // the profile's range
    int maxSpeed = 0;

    float target() const;
    // The move D, with the dead band applied.
    int move() const;
    // The new minimum speed V = R + D.
    int speed() const { return measured + move(); }
};

// What the windows, the status items and the menus show of the mode, as
// plain texts and image names; kept here so that they only draw it.
struct ModeDisplay
{
    QString windowTitle; // "Ventaro - Manual Mode" / "... Automatic Mode"
    QString statusImage = QStringLiteral("icon16.png"); // "icon16on.png" while running
    QString modeText;                                   // "MANUAL"/"AUTO" in bold, or empty
    QString menuItemState;                              // "State: ON" / "State: OFF"
    QString menuItemGo;                                 // "Start" / "Stop", the view's button too
    QString itemMonitor;                                // "Mode: Manual" / "Mode: Automatic"
    bool showsAutoMenu = false;                         // settingsItemMenu's submenu
    QString bandNote; // "On battery: quieter band" while the battery band applies, else empty
};

class AutomaticControl : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 20000;

    // `fans` is the auto-mode record; `temperatures` holds the Celsius record first;
    // `bands` chooses the idle and maximum temperatures of each step.
    AutomaticControl(Settings& settings, MachineProfile profile, SmcWrite write,
                     ManualControl& manual, Notifier* notifier, Record* fans,
                     RecordController* temperatures, TemperatureBands& bands,
                     QObject* parent = nullptr);

    // The selected mode.
    Mode VALIDATE() const { return m_mode; }
    // Whether the controller runs, as the setting "mode" says (its timer is
    // ended while the machine sleeps).
    bool isRunning() const;
    // The repeating timer while the controller runs; nullptr otherwise.
    QTimer* automatorTimer() const { return m_automatorTimer; }
    const ModeDisplay& display() const { return m_display; }
    // The running controller's last step: the minimum speed it aimed at (what
    // targetRpmF shows) and the minimum speed it last wrote. Empty while the
    // controller is stopped, before its first step, and after a step that
    // failed to read.
    std::optional<int> lastTarget() const { return m_lastTarget; }
    std::optional<int> lastWritten() const { return m_lastWritten; }
    // The sensor the controller follows and its temperature, as the last
    // monitor pass read it: the key is empty before the first pass, and the
    // temperature nothing while it is unknown (no step is taken then).
    const QByteArray& followedSensor() const { return m_lastReadings.followedKey; }
    std::optional<double> followedCelsius() const { return m_lastReadings.followedCelsius; }

    // One control step.
    void automator();
    // Starts a stopped controller, stops a running one.
    void activeAutomator();
    void selectAuto();
    void selectManual();
    // The warning shown when the user leaves automatic mode while it runs:
    // asked for, and closed whichever form it took.
    void warningMode();
    void abortWarning();
    // Stops the controller, selects manual mode and closes the warning (the
    // warning's stop button).
    void stopAutomator();

    // The readings of the last monitor pass: a step after a failed read, or
    // while the followed sensor's temperature is unknown, writes nothing.
    void readingsChanged(const ventaro::FanReadings& readings);

    // A controller left running by an earlier process starts stopped.
    void resetStaleMode();
    // Ends a running controller without writing anything (the way out, sleep).
    void stopForQuit();
    // Ends a running controller's timer alone, keeping "mode" (before sleep).
    void suspend();
    // Creates the timer again, without a step now, while "mode" says the
    // controller runs and automatic mode is selected (after wake); false
    // otherwise. The readings from before the sleep are dropped: no step is
    // taken until a pass reads the followed sensor sanely.
    bool resume();

signals:
    // A mode was selected (after VALIDATE() took it, before displayChanged()).
    void modeSelected(ventaro::Mode mode);
    // The controller started or stopped at the user's or the program's asking
    // (not at quit, nor for sleep): isRunning() says which (before
    // displayChanged()).
    void runningChanged(bool running);
    // The texts of display() changed: a mode was selected, the controller
    // started or stopped, or the temperature band switched.
    void displayChanged();
    // The minimum speed the target field shows: the running controller's last
    // step, or nothing once the user stopped the controller.
    void targetChanged(std::optional<int> rpm);
    // The warning is to be shown, or closed.
    void warningWanted();
    void warningDismissed();

private:
    void startTimer(bool stepNow = true);
    void endTimer();
    void setRunningDisplay(bool running);
    void showBand(bool battery);
    void select(Mode mode);
    void notice(bool on);
    void writeSpeed(int speed);
    bool storedAs(ControllerState state) const;
    void store(ControllerState state);

    Settings& m_settings;
    MachineProfile m_profile;
    SmcWrite m_write;
    ManualControl& m_manual;
    Notifier* m_notifier;
    Record* m_fans;
    RecordController* m_temperatures;
    TemperatureBands& m_bands;
    Mode m_mode = Mode::Manual;
    QTimer* m_automatorTimer = nullptr;
    ModeDisplay m_display;
    FanReadings m_lastReadings;
    bool m_haveReadings = false;
    bool m_followedKnown = true; // for logging the changes alone
    std::optional<int> m_lastTarget;
    std::optional<int> m_lastWritten;
};

} // namespace ventaro
