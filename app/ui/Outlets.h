// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets the controller and its subsystems drive, as loaded from the
// user-interface files. The forms own them; this struct only points at them.
//
// The main window and the views of the status items are read at start. The
// other windows (preferences, about, donation, authorization, warnings) are
// first shown long after start-up, if ever: each is read from its form when
// first used, and what a subsystem wires in it is wired then (whenLoaded).
#pragma once

#include <vector>

#include "FormWidgets.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDialog;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QSlider;
class QSpinBox;
class QTabWidget;
class QWidget;

namespace ventaro {

struct Outlets
{
    // Main window and its two content views.
    QMainWindow* mainwindow = nullptr;
    QWidget* manualV = nullptr;
    QWidget* automaticV = nullptr;

    // The commands of the main window's menus; a form without one leaves it out.
    QAction* actionManual = nullptr;
    QAction* actionAutomatic = nullptr;
    QAction* actionMonitor = nullptr;
    QAction* actionPreferences = nullptr;
    QAction* actionHistory = nullptr;
    QAction* actionSensors = nullptr;
    QAction* actionAbout = nullptr;
    QAction* actionQuit = nullptr;
    QAction* actionHomepage = nullptr;

    // Readings.
    QLabel* currentSpeed = nullptr;
    QLabel* currentSpeed1 = nullptr;
    QProgressBar* currentSpeedp = nullptr;
    QProgressBar* currentSpeedp1 = nullptr;
    QProgressBar* levelIndicator = nullptr;
    // Every label that shows a reading, in the views and the status items'
    // views. A form may leave any of them out.
    std::vector<FanLabel> speedLabels;
    std::vector<FanLabel> shareLabels;
    std::vector<QLabel*> temperatureLabels;
    // The toolbar's view of the fans' speeds.
    QLabel* statusBarFan[2] = {};

    // Manual control.
    QSlider* slider1 = nullptr;
    QSlider* slider2 = nullptr;
    QSpinBox* field1 = nullptr;
    QSpinBox* field2 = nullptr;
    QCheckBox* syncslider = nullptr;
    QWidget* fan2Box = nullptr; // may be absent
    QPushButton* applybutton = nullptr;

    // Automatic control.
    QPushButton* applybuttonauto = nullptr;
    QSpinBox* autoIdleTemp = nullptr;
    QSpinBox* autoMaxTemp = nullptr;
    QLabel* targetRpmF = nullptr;
    QWidget* noiseSwitch = nullptr; // may be absent
    QLabel* autoBandNote = nullptr; // may be absent: the band in use, when not the AC one
    QLabel* autoFollowed = nullptr; // may be absent: the sensor followed and its reading
    Deferred<QDialog> worningpanel;
    Deferred<QDialog> worningpanelbar;
    // Each warning's buttons: stop the controller, or keep it running.
    struct WarningButtons
    {
        Deferred<QPushButton> stop;
        Deferred<QPushButton> keep;
    };
    WarningButtons worningButtons;
    WarningButtons worningbarButtons;

    // Preferences, about and donation windows.
    Deferred<QDialog> prefwindow;
    Deferred<QTabWidget> tabview;
    Deferred<QComboBox> UpdatePopUp;
    // Controls of the preferences and about windows that a form may leave out.
    Deferred<QDialogButtonBox> prefButtons;
    Deferred<QPushButton> growlButton;
    Deferred<QPushButton> checkNowButton;
    Deferred<QCheckBox> prefAtStartUp;
    Deferred<QCheckBox> prefAutoapply;
    Deferred<QCheckBox> prefAutoStartA;
    Deferred<QDialogButtonBox> aboutButtons;
    Deferred<QCheckBox> prefNotific;
    Deferred<QSpinBox> prefNotifictemp;
    Deferred<QComboBox> unitPopUp;
    // The sensor automatic control follows.
    Deferred<QComboBox> prefControlSensor;
    // The band automatic control uses on battery power (0: not set).
    Deferred<QSpinBox> prefBatteryIdleTemp;
    Deferred<QSpinBox> prefBatteryMaxTemp;
    Deferred<QPushButton> donateButton;
    Deferred<QDialog> aboutPanel;
    Deferred<QLabel> programinfo;
    Deferred<QLabel> copyright;
    Deferred<QDialog> donateWindow;
    Deferred<QPushButton> mybelater;

    // Authorization panel.
    Deferred<QDialog> authpanel;
    Deferred<QLineEdit> authpanel_user;
    Deferred<QLineEdit> authpanel_pw;
    Deferred<QLabel> authpanel_invalid;
    Deferred<QDialogButtonBox> authpanel_buttons;

    // Views of the toolbar's monitor item and of the status items.
    QWidget* StatusBar = nullptr;
    QWidget* rpmView = nullptr;
    QWidget* tempView = nullptr;
};

} // namespace ventaro
