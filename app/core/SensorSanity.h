// SPDX-License-Identifier: GPL-3.0-or-later
// Whether a temperature sensor's reading is a temperature. Around a wake, and on
// keys that name no sensor on this machine, the SMC answers values that are not:
// taken at their word they would send the fans to full speed or to the floor.
#pragma once

#include <QByteArray>
#include <QHash>

#include <cstdint>
#include <optional>

#include "SensorKey.h"

namespace ventaro {

class SensorSanity
{
public:
    // The largest change of one sensor between two passes five seconds apart.
    // The fastest sensor in the machine is a CPU die going from idle to a
    // sudden full load, some 40 to 95 °C within seconds; a heat sink, the
    // battery or a palm rest move far slower. More than this is a register read
    // half-way through an update or a sensor that is not awake yet.
    static constexpr double kMaxJump = 60.0;
    // A 0 stands only right after a reading this close to it: a sensor near
    // freezing may pass through 0, one that is not ready reads 0 from anywhere.
    static constexpr double kZeroNeighbourhood = 5.0;

    // Starts a pass: a reading judged from now on is compared with the one the
    // key gave in the pass before, if it gave one.
    void beginPass();
    // The passes stopped (the machine slept): the next reading of each key is
    // compared with nothing before it.
    void interrupt();

    // `celsius` itself when it is a temperature; nothing when it is −128 or
    // −127 (the SMC's "no sensor"), 0 on a key that did not just read near 0,
    // or a jump of more than kMaxJump since the key's reading in the last pass.
    std::optional<double> judge(const QByteArray& key, double celsius);
    // Whether the key has ever read a temperature: a key that never does names
    // no sensor on this machine.
    bool everSane(const QByteArray& key) const { return m_keys.contains(code(key)); }
    // How many keys have ever read a temperature.
    qsizetype saneKeyCount() const { return m_keys.size(); }

private:
    static std::uint32_t code(const QByteArray& key) { return packedSensorKey(key); }

    struct History
    {
        double lastSane = 0;
        std::optional<std::uint64_t> lastSanePass; // nothing once the passes were interrupted
    };

    QHash<std::uint32_t, History> m_keys; // keys that read a temperature at least once
    std::uint64_t m_pass = 0;
};

} // namespace ventaro
