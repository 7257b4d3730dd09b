// SPDX-License-Identifier: GPL-3.0-or-later
// One controller at a time: while the Ventaro system service runs, this
// desktop instance leaves the fans to it. It goes on reading and showing the
// readings (reading the SMC changes nothing), but its own automatic controller
// does not run and its writer refuses every write; the window's foot and the
// tray's tool tip say that the service controls the fans; and the user's
// commands (Start/Stop, the mode, Apply, the status menu's speeds, the sensor
// automatic control follows) become calls of the service, which asks polkit as
// it does for every caller.
//
// The choice of the followed sensor ("ControlSensor") shows the service's: its
// value stands in this instance's setting while the service runs, a choice
// made here is sent to the service, and this instance's own choice comes back
// when the service ends (or this instance quits).
//
// When the service appears while this instance's controller runs, the
// controller stops without writing: the service owns the fans from then on.
// When the service ends, this instance takes the fans back as it does at
// start: the fan settings applied at start ("Autoapply", "AutoStartA") are
// applied again.
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

#include "ControlMode.h"

class QLabel;
class QMainWindow;

namespace ventaro {

class AutomaticControl;
class ManualControl;
class PrivilegedWriter;
class Settings;
class StatusItems;
class SystemService;

class ServiceDeference : public QObject
{
    Q_OBJECT

public:
    // What is handed to the service, or refused, while it runs.
    struct Controls
    {
        Settings& settings;
        PrivilegedWriter& writer;
        AutomaticControl& automatic;
        ManualControl& manual;
        StatusItems& statusItems;
        QMainWindow* mainWindow = nullptr;
    };

    // `service` may be null: no service is looked for, and this instance
    // always controls the fans. `applyStartSettings` applies the fan settings
    // of the start.
    ServiceDeference(SystemService* service, Controls controls,
                     std::function<void()> applyStartSettings, QObject* parent = nullptr);
    // Gives this instance's followed sensor back to the settings.
    ~ServiceDeference() override;

    // Whether the service controls the fans now.
    bool defers() const;

    // The end of the start: the fan settings of the start are applied once the
    // bus has said that no service runs, and again whenever the service ends.
    void startOwnControl();

    // The user's commands, to this instance's control or to the service.
    // Start/Stop of automatic control.
    void startStop();
    // Apply of the manual view and of the status menu: the manual speeds.
    void apply();
    // The status menu's "Set to ... RPM".
    void applyAtValue(int rpm);

    // The text of the notices.
    static QString controlledByService();

    // The window's notice while the service runs; null otherwise.
    QLabel* notice() const { return m_notice; }

private:
    void serviceRunning(bool running);
    void modeSelected(ventaro::Mode mode);
    // A call of the service ended: its error, if any, shows under the notice.
    void answered(const QString& error);
    // "ControlSensor" changed: a choice made here goes to the service.
    void controlSensorChanged();
    // Reads the service's followed sensor into the setting, for the choice boxes.
    void showServiceControlSensor();
    // Sets "ControlSensor" without sending it to the service.
    void putControlSensor(const QVariant& sensor);
    void restoreOwnControlSensor();

    SystemService* m_service;
    Controls m_controls;
    std::function<void()> m_applyStartSettings;
    bool m_startAsked = false;
    QPointer<QLabel> m_notice;
    // While the service runs: this instance's stored "ControlSensor" (invalid
    // when none was stored), which the service's value stands in for.
    std::optional<QVariant> m_ownControlSensor;
    // The setting changes to show the service's value, not by a choice.
    bool m_showingService = false;
};

} // namespace ventaro
