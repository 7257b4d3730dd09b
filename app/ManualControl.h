// Manual control: the fans' minimum speeds chosen by the user, their controls
// and the coupling of the second fan to the first.
#pragma once

#include <QObject>

#include "MachineProfile.h"

namespace ventaro {

class Binder;
class Settings;
struct Outlets;

class ManualControl : public QObject
{
    Q_OBJECT

public:
    ManualControl(const Outlets& outlets, Binder& binder, Settings& settings,
                  MachineProfile profile, QObject* parent = nullptr);

    // Gives the speed controls the profile's range, binds them, and disables the
    // second fan's controls on a one-fan machine.
    void setUpSpeedControls();

    // Couples the second fan's controls to the first fan's setting, or gives
    // them their own again starting from the first fan's speed.
    void sync_sliders();

private:
    void bindSecondFan();

    const Outlets& m_outlets;
    Binder& m_binder;
    Settings& m_settings;
    MachineProfile m_profile;
};

} // namespace ventaro
