// Manual control: the fans' minimum speeds chosen by the user, their controls
// and the coupling of the second fan to the first.
#pragma once

#include <QObject>

#include "MachineProfile.h"
#include "PrivilegedWriter.h"

namespace ventaro {

class Binder;
class RecordController;
class Settings;
struct Outlets;

class ManualControl : public QObject
{
    Q_OBJECT

public:
    // `temperatures` holds the temperature records; its selection is the unit
    // stored with every write of the speeds.
    ManualControl(const Outlets& outlets, Binder& binder, Settings& settings,
                  MachineProfile profile, PrivilegedWriter& writer, RecordController* temperatures,
                  QObject* parent = nullptr);

    // Writes the user's manual speeds ("Minspeed1", and "Minspeed2" unless the
    // second fan follows the first). `done`, when given, hears the worst outcome
    // of the writes once they have all ended.
    void apply(PrivilegedWriter::Done done = {});
    // Makes `rpm` both fans' manual speed, so that the settings, sliders and
    // fields show it, and writes it as apply() does.
    void applySpeed(int rpm, PrivilegedWriter::Done done = {});
    // Writes the profile's own minimum speed to both fans; a profile without
    // one writes nothing. The unit is stored and the settings saved either way.
    void applyDefault();
    // Writes `rpm` to both fans (the status menu's "Set to ... RPM" items carry
    // it as their tag; automatic control stops with 2000).
    void applyAtValue(int rpm);
    void applyAtValueIn(int rpm);

    // Gives the speed controls the profile's range, binds them, and disables the
    // second fan's controls on a one-fan machine.
    void setUpSpeedControls();

    // Couples the second fan's controls to the first fan's setting, or gives
    // them their own again starting from the first fan's speed.
    void sync_sliders();

private:
    void bindSecondFan();
    // Each speed outside the profile's range is skipped; the unit is stored and
    // the settings saved either way.
    void writeSpeeds(int first, int second, PrivilegedWriter::Done done = {});
    // Stores the temperature unit shown and saves the settings.
    void saveUnit();

    const Outlets& m_outlets;
    Binder& m_binder;
    Settings& m_settings;
    MachineProfile m_profile;
    PrivilegedWriter& m_writer;
    RecordController* m_temperatures;
};

} // namespace ventaro
