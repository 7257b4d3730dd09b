// SPDX-License-Identifier: GPL-3.0-or-later
// The manual view's controls: the speed sliders and fields bound to the
// manual speeds, the "same speed" check box and the Apply button, which hand
// the user's choices to manual control.
#pragma once

#include <QObject>

namespace ventaro {

class Binder;
class ManualControl;
struct Outlets;

class ManualView : public QObject
{
    Q_OBJECT

public:
    ManualView(const Outlets& outlets, Binder& binder, ManualControl& manual,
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

    const Outlets& m_outlets;
    Binder& m_binder;
    ManualControl& m_manual;
};

} // namespace ventaro
