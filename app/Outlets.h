// The widgets the controller and its subsystems drive, as loaded from the
// user-interface files. The forms own them; this struct only points at them.
#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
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

    // Readings.
    QLabel* currentSpeed = nullptr;
    QLabel* currentSpeed1 = nullptr;
    QProgressBar* currentSpeedp = nullptr;
    QProgressBar* currentSpeedp1 = nullptr;
    QProgressBar* levelIndicator = nullptr;

    // Manual control.
    QSlider* slider1 = nullptr;
    QSlider* slider2 = nullptr;
    QSpinBox* field1 = nullptr;
    QSpinBox* field2 = nullptr;
    QCheckBox* syncslider = nullptr;
    QPushButton* applybutton = nullptr;

    // Automatic control.
    QPushButton* applybuttonauto = nullptr;
    QSpinBox* autoIdleTemp = nullptr;
    QSpinBox* autoMaxTemp = nullptr;
    QLabel* targetRpmF = nullptr;
    QDialog* worningpanel = nullptr;
    QDialog* worningpanelbar = nullptr;

    // Preferences, about and donation windows.
    QDialog* prefwindow = nullptr;
    QTabWidget* tabview = nullptr;
    QComboBox* UpdatePopUp = nullptr;
    QDialog* aboutPanel = nullptr;
    QLabel* programinfo = nullptr;
    QLabel* copyright = nullptr;
    QDialog* donateWindow = nullptr;
    QPushButton* mybelater = nullptr;

    // Authorization panel.
    QDialog* authpanel = nullptr;
    QLineEdit* authpanel_user = nullptr;
    QLineEdit* authpanel_pw = nullptr;
    QLabel* authpanel_invalid = nullptr;

    // Views of the toolbar's monitor item and of the status items.
    QWidget* StatusBar = nullptr;
    QWidget* rpmView = nullptr;
    QWidget* tempView = nullptr;
};

} // namespace ventaro
