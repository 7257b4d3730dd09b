// SPDX-License-Identifier: GPL-3.0-or-later
// The two pieces of state that make the fan control's mode.
//
// The mode selected (VALIDATE()) says which view the user works in; the
// controller's state says whether automatic control is at work. They are
// independent: the controller can be stopped in automatic mode, and a
// controller left running by an earlier process is found in manual mode.
#pragma once

namespace ventaro {

// The mode selected: its values are what VALIDATE() has always returned.
enum class Mode {
    Manual = 0,
    Automatic = 1,
};

// The controller's state, as the setting "mode" stores it on disk. The values
// are the file's own: note that the running controller is the 0.
enum class ControllerState {
    Running = 0,
    Stopped = 1,
};

// The value the setting "mode" stores for `state`.
constexpr int stored(ControllerState state)
{
    return static_cast<int>(state);
}

} // namespace ventaro
