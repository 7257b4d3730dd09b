// SPDX-License-Identifier: GPL-3.0-or-later
// The virtual Mac's physics: fans that follow a target at a fan's pace, a CPU
// that heats with load and cools with airflow, and the other temperature
// sensors following one or the other, each at its own pace. Stepped with an explicit time delta, so
// tests drive it directly; the server advances it from a monotonic clock.
//
// The dynamics read the keys a client may write (F%dMn, F%dMx, F%dTg, "FS! ")
// from the key store on every step and publish what they compute (F%dAc, the
// automatic-mode F%dTg, the temperature keys) back into it, each value in its
// key's own encoding. A pinned sensor reads its pinned value, without noise,
// until it is unpinned; the model behind it runs on.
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

// A two-byte fixed-point type of the SMC: "spXY" signed, "fpXY" unsigned, with
// X integer and Y fraction bits as hex digits ("sp78", "sp87", "spa5", "fpe2").
struct FixedPoint
{
    bool isSigned = true;
    int fractionBits = 8;

    double lowest() const;
    double highest() const;
    void encode(double value, std::uint8_t* bytes) const;
    double decode(const std::uint8_t* bytes) const;
};
std::optional<FixedPoint> fixedPointType(std::uint32_t type);

// A temperature sensor: a readable two-byte fixed-point key whose name starts with T.
std::optional<FixedPoint> temperatureEncoding(const KeyRecord& record);

struct PinnedSensor
{
    std::uint32_t key;
    double celsius; // as the key's encoding holds it
};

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
    // the dynamics leave alone. A pin does not change it.
    std::optional<double> sensorCelsius(std::uint32_t key) const;
    // The discrete GPU's die, which heats with the load at its own pace;
    // nothing on machines without GPU sensors.
    std::optional<double> gpuCelsius() const;

    // Holds a temperature sensor (see temperatureEncoding) at a value, written
    // at once in the key's encoding (clamped to its range); false for any other key.
    bool pin(KeyRecord& record, double celsius);
    // Hands the sensor back to the model (or to its own value, for keys the
    // dynamics leave alone); false when it was not pinned.
    bool unpin(std::uint32_t key);
    std::vector<PinnedSensor> pins() const;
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
    enum class Source { Cpu, Gpu };
    struct Sensor
    {
        KeyRecord* key;
        Source source;
        double weight; // share of its source's rise above ambient it sees
        double offset;
        double tau; // seconds
        double celsius;
    };
    struct Pin
    {
        KeyRecord* key;
        FixedPoint encoding;
        std::vector<std::uint8_t> value;    // the pinned value, encoded
        std::vector<std::uint8_t> original; // what an unmodelled key goes back to
        bool originalKnown;
    };

    void addSensors(KeyStore& keys, const MachineDescription& machine);
    void substep(double h);
    void publish();
    void writePins();
    double sourceCelsius(Source source) const;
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
    bool hasGpu_ = false;
    double gpuIdleRise_ = 0;
    double gpuLoadRise_ = 0;
    double load_ = 0;
    double ambient_ = kReferenceAmbient;
    double cpu_ = kReferenceAmbient;
    double gpu_ = kReferenceAmbient;
    double elapsed_ = 0;
    std::optional<Scenario> scenario_;
    bool noise_ = true;
    std::mt19937_64 rng_;
    std::vector<Pin> pins_;
};

// Value encodings of the SMC: fpe2 (unsigned, 2 fraction bits) for fan speeds,
// sp78 (signed, 8 fraction bits) for temperatures; both two bytes, big endian.
double decodeFpe2(const std::uint8_t* bytes);
void encodeFpe2(double rpm, std::uint8_t* bytes);
double decodeSp78(const std::uint8_t* bytes);
void encodeSp78(double celsius, std::uint8_t* bytes);

} // namespace ventaro::emulator
