// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual Mac's physics: fans that follow a target at a fan's pace, a CPU
// that heats with load and cools with airflow, and the other temperature
// sensors trailing behind it. Stepped with an explicit time delta, so tests
// drive it directly; the server advances it from a monotonic clock.
//
// The dynamics read the keys a client may write (F%dMn, F%dMx, F%dTg, "FS! ")
// from the key store on every step and publish what they compute (F%dAc, the
// automatic-mode F%dTg, the temperature keys) back into it, each value in its
// key's own encoding.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <vector>

#include "KeyStore.h"
#include "Machine.h"
#include "Scenario.h"

namespace ventaro::emulator {

struct FanState
{
    double minimum = 0;
    double maximum = 0;
    double target = 0;
    double actual = 0; // without the measurement noise
    bool forced = false;
};

class Dynamics
{
public:
    // The temperature the machine figures of a description are given at.
    static constexpr double kReferenceAmbient = 22;
    // Longest step taken at once; longer deltas are cut into steps this long.
    static constexpr double kMaxStep = 0.25;

    Dynamics(KeyStore& keys, const MachineDescription& machine, std::uint64_t seed);

    // Brings the machine to its steady state at the current load and ambient
    // (as if it had been running a while), then restarts the clock at 0.
    void settle();
    void step(double seconds);

    void setLoad(double load);
    void setAmbient(double celsius);
    // A scenario sets load and ambient as emulated time passes; nothing ends it.
    void setScenario(std::optional<Scenario> scenario);
    // Measurement noise on the published values (on by default).
    void setNoise(bool on) { noise_ = on; }

    double elapsed() const { return elapsed_; }
    double load() const { return load_; }
    double ambient() const { return ambient_; }
    const Scenario* scenario() const { return scenario_ ? &*scenario_ : nullptr; }
    double cpuCelsius() const { return cpu_; }
    // The modelled value of a temperature key, without noise; nothing for keys
    // the dynamics leave alone.
    std::optional<double> sensorCelsius(std::uint32_t key) const;
    std::size_t fanCount() const { return fans_.size(); }
    FanState fan(std::size_t index) const;

private:
    struct Fan
    {
        KeyRecord* actualKey;
        KeyRecord* minKey;
        KeyRecord* maxKey;
        KeyRecord* targetKey;
        double referenceMinimum; // the machine's own minimum: airflow counts from here
        double actual;
        double target;
    };
    struct Sensor
    {
        KeyRecord* key;
        double weight; // share of the CPU's rise above ambient it sees
        double offset;
        double tau; // seconds
        double celsius;
    };

    void substep(double h);
    void publish();
    double coolingFactor() const;
    std::uint16_t forcedMask() const;
    double curveTarget(double minimum, double maximum) const;

    KeyRecord* modeKey_ = nullptr;
    std::vector<Fan> fans_;
    std::vector<Sensor> sensors_;
    double idleRise_;
    double loadRise_;
    double curveStart_;
    double curveEnd_;
    double load_ = 0;
    double ambient_ = kReferenceAmbient;
    double cpu_ = kReferenceAmbient;
    double elapsed_ = 0;
    std::optional<Scenario> scenario_;
    bool noise_ = true;
    std::mt19937_64 rng_;
};

// Value encodings of the SMC: fpe2 (unsigned, 2 fraction bits) for fan speeds,
// sp78 (signed, 8 fraction bits) for temperatures; both two bytes, big endian.
double decodeFpe2(const std::uint8_t* bytes);
void encodeFpe2(double rpm, std::uint8_t* bytes);
double decodeSp78(const std::uint8_t* bytes);
void encodeSp78(double celsius, std::uint8_t* bytes);

} // namespace ventaro::emulator
