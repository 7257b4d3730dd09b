// SPDX-License-Identifier: GPL-3.0-or-later
// PowerEvents for tests: the test sends the power messages and counts what the
// code under test answers.
#pragma once

#include "PowerEvents.h"

namespace ventaro {

class FakePowerEvents : public PowerEvents
{
public:
    using PowerEvents::PowerEvents;

    void start() override { ++starts; }
    void stop() override { ++stops; }
    void allowPowerChange() override { ++allowed; }

    void sendCanSystemSleep() { emit canSystemSleep(); }
    void sendSystemWillSleep() { emit systemWillSleep(); }
    void sendSystemHasPoweredOn() { emit systemHasPoweredOn(); }

    int starts = 0;
    int stops = 0;
    int allowed = 0;
};

} // namespace ventaro
