// SPDX-License-Identifier: GPL-3.0-or-later
// Manual control: the fans' minimum speeds chosen by the user ("Minspeed1",
// "Minspeed2") and the coupling of the second fan to the first
// ("SyncSliders"), written to the SMC. The controls that
// show and edit them are the manual view's.
#pragma once

#include <QObject>

#include "MachineProfile.h"
#include "PrivilegedWriter.h"
#include "SmcWrite.h"

namespace ventaro {

class RecordController;
class Settings;

class ManualControl : public QObject
{
    Q_OBJECT

public:
    // `temperatures` holds the temperature records; its selection is the unit
    // stored with every write of the speeds.
    ManualControl(Settings& settings, MachineProfile profile, SmcWrite write,
                  RecordController* temperatures, QObject* parent = nullptr);

    const MachineProfile& profile() const { return m_profile; }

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

    // Whether the second fan follows the first fan's setting ("SyncSliders",
    // which the coupling check box stores).
    bool isSynced() const;
    // The coupling was switched: uncoupled, the second fan's own speed starts
    // from the first fan's.
    void sync_sliders(bool synced);

private:
    // Each speed outside the profile's range is skipped; the unit is stored and
    // the settings saved either way.
    void writeSpeeds(int first, int second, PrivilegedWriter::Done done = {});
    // Stores the temperature unit shown and saves the settings.
    void saveUnit();

    Settings& m_settings;
    MachineProfile m_profile;
    SmcWrite m_write;
    RecordController* m_temperatures;
};

} // namespace ventaro
