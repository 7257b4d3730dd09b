// SPDX-License-Identifier: GPL-3.0-or-later
// The widgets the controller and its subsystems drive, as loaded from the
// user-interface files. The forms own them; this struct only points at them.
//
// The main window and the views of the status items are read at start. The
// other windows (preferences, about, donation, authorization, warnings) are
// first shown long after start-up, if ever: each is read from its form when
// first used, and what a subsystem wires in it is wired then (whenLoaded).
#pragma once

#include <QPointer>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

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

// A widget of a form read when it is first used. Copies share the widget.
template <typename T> class Deferred
{
public:
    Deferred() = default;
    explicit Deferred(std::function<T*()> load) : m_state(std::make_shared<State>())
    {
        m_state->load = std::move(load);
    }
    // A widget that is there already.
    Deferred(T* widget) : m_state(std::make_shared<State>()) { m_state->widget = widget; }

    // Reads the form the first time; the widget from then on.
    T* get() const
    {
        if (!m_state)
            return nullptr;
        if (!m_state->widget && m_state->load) {
            // Reading a control reads its form, whose wiring may ask for the
            // control again: that inner call then finishes the job.
            const auto load = m_state->load;
            T* widget = load();
            if (!m_state->widget)
                finish(widget);
        }
        return m_state->widget;
    }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }
    bool isLoaded() const { return m_state && m_state->widget; }

    // Runs `wire` with the widget once it is read (now, if it is), unless
    // `context` is gone by then.
    void whenLoaded(const QObject* context, std::function<void(T*)> wire) const
    {
        if (isLoaded())
            wire(m_state->widget);
        else if (m_state)
            m_state->wiring.emplace_back(context, std::move(wire));
    }

private:
    void finish(T* widget) const
    {
        m_state->widget = widget;
        m_state->load = {};
        for (auto& [context, wire] : std::exchange(m_state->wiring, {})) {
            if (context)
                wire(widget);
        }
    }

    struct State
    {
        std::function<T*()> load;
        T* widget = nullptr;
        std::vector<std::pair<QPointer<const QObject>, std::function<void(T*)>>> wiring;
    };
    std::shared_ptr<State> m_state;
};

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
    // views, with the fan (0 or 1) a speed or share shows. A form may leave
    // any of them out.
    struct FanLabel
    {
        QLabel* label = nullptr;
        int fan = 0;
    };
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
