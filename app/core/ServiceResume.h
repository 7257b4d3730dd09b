// SPDX-License-Identifier: GPL-3.0-or-later
// What the system service resumes when it starts again: the automatic control
// its user left running.
//
// A service is stopped and started by others (a restart, an upgrade, a crash
// that systemd answers, a reboot), not by its user: what the user chose over
// the bus is kept in the start setting "AutoStartA", set while automatic
// control runs in automatic mode and cleared once the user stops it or
// selects manual mode. The way out (which stops the controller without the
// user asking) and sleep leave it as it is. "Autoapply", the manual speeds at
// start, is the user's own and left alone: both start settings may be on,
// the manual speeds are then written first and automatic control follows.
//
// The desktop application keeps these keys as its preferences' check boxes:
// only the system service, which has no such boxes, has one of these.
#pragma once

#include <QObject>

namespace ventaro {

class AutomaticControl;
class Settings;

class ServiceResume : public QObject
{
    Q_OBJECT

public:
    // Made after the start settings were applied: from then on every change
    // of `automatic` is kept in `settings`.
    ServiceResume(Settings& settings, AutomaticControl& automatic, QObject* parent = nullptr);

private:
    void keep();

    Settings& m_settings;
    AutomaticControl& m_automatic;
};

} // namespace ventaro
