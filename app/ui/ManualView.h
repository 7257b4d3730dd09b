// SPDX-License-Identifier: GPL-3.0-or-later
// The manual view's controls: the speed sliders and fields bound to the
// manual speeds, the "same speed" check box and the Apply button, which hand
// the user's choices to manual control.
#pragma once

#include <QObject>

#include <functional>

class QCheckBox;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

namespace ventaro {

class Binder;
class ManualControl;

class ManualView : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        // Each fan's speed, as a slider and as a field.
        QSlider* slider1 = nullptr;
        QSlider* slider2 = nullptr;
        QSpinBox* field1 = nullptr;
        QSpinBox* field2 = nullptr;
        // "Same speed": the second fan follows the first.
        QCheckBox* syncSliders = nullptr;
        // The second fan's box; a form may leave it out.
        QWidget* secondFanBox = nullptr;
        QPushButton* apply = nullptr;
    };

    // `apply` is what the Apply button runs: the manual control's apply(), or
    // a call of whatever else controls the fans.
    ManualView(Widgets widgets, Binder& binder, ManualControl& manual, std::function<void()> apply,
               QObject* parent = nullptr);

    // Gives the speed controls the profile's range, binds them, and disables the
    // second fan's controls on a one-fan machine.
    void setUpSpeedControls();

    // Couples the second fan's controls to the first fan's setting, or gives
    // them their own again starting from the first fan's speed, as the check
    // box says.
    void sync_sliders();

private:
    void bindSecondFan();

    Widgets m_widgets;
    Binder& m_binder;
    ManualControl& m_manual;
};

} // namespace ventaro
