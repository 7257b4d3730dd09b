// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <tuple>
#include <vector>

#include "Dynamics.h"
#include "Emulator.h"
#include "TestSupport.h"

namespace ventaro::emulator {
namespace {

using test::embeddedMachine;

// A machine's key store and dynamics, without noise unless asked for.
struct Rig
{
    // Each test builds its own Rig from the embedded description. The tests treat a fresh Rig as
    // the model's settled state at that load, for example Rig(model, 1.0) as the full-load
    // reference, so the constructor has to end in settle().
    explicit Rig(const char* model, double load = 0.05, std::uint64_t seed = 1)
        : machine(embeddedMachine(model)), keys(machine.keys), dynamics(keys, machine, seed)
    {
        // Noise is switched off before settling so that readings repeat; tests that want noise
        // switch it back on afterwards.
        dynamics.setNoise(false);
        dynamics.setLoad(load);
        dynamics.settle();
    }

    // Writes a fan speed as fpe2 through the key store, as a client would, rather than through the
    // dynamics. A refused write fails the test at once.
    void write(std::string_view key, double rpm)
    {
        std::uint8_t bytes[2];
        encodeFpe2(rpm, bytes);
        ASSERT_TRUE(keys.set(packCode(key), bytes));
    }
    // Writes the two-byte force mask high byte first, with bit i standing for fan i as the tests
    // use it. For example, 0b10 forces fan 1 only and 0 hands every fan back to automatic control.
    void force(std::uint16_t mask)
    {
        const std::uint8_t bytes[2] = {static_cast<std::uint8_t>(mask >> 8),
                                       static_cast<std::uint8_t>(mask)};
        ASSERT_TRUE(keys.set(packCode("FS! "), bytes));
    }
    // The key must exist, because find's result is dereferenced without a check; the same holds
    // for celsius below.
    double rpm(std::string_view key) const
    {
        return decodeFpe2(keys.find(packCode(key))->value.data());
    }
    double celsius(std::string_view key) const
    {
        return decodeSp78(keys.find(packCode(key))->value.data());
    }

    MachineDescription machine;
    KeyStore keys;
    Dynamics dynamics;
};

TEST(EmulatorDynamics, Encodings)
{
    std::uint8_t bytes[2];
    encodeFpe2(2000, bytes);
    EXPECT_EQ(bytes[0], 0x1f);
    EXPECT_EQ(bytes[1], 0x40);
    encodeSp78(58.5, bytes);
    EXPECT_EQ(bytes[0], 0x3a);
    EXPECT_EQ(bytes[1], 0x80);
    encodeSp78(-1, bytes);
    EXPECT_EQ(decodeSp78(bytes), -1);
}

// Idle, full load at minimum fan speed, full load at maximum fan speed.
class EmulatorDynamicsFigures : public ::testing::TestWithParam<const char*>
{
};

TEST_P(EmulatorDynamicsFigures, ArePlausibleForTheModel)
{
    Rig rig(GetParam());
    // Each model names its own CPU die key, so the same checks run for every machine.
    const std::string cpu = rig.machine.cpuKey;
    EXPECT_GE(rig.celsius(cpu), 40);
    EXPECT_LE(rig.celsius(cpu), 50);

    const auto fans = rig.dynamics.fanCount();
    // Sets one bit per fan: with two fans, (1 << 2) - 1 is 0b11, which forces both.
    const std::uint16_t all = static_cast<std::uint16_t>((1u << fans) - 1);
    for (std::size_t i = 0; i < fans; ++i)
        rig.write("F" + std::to_string(i) + "Tg", rig.dynamics.fan(i).minimum);
    // A fanless model has nothing to force, so its full-load figure comes from passive cooling
    // alone.
    if (fans > 0)
        rig.force(all);
    rig.dynamics.setLoad(1);
    // Thirty simulated minutes at full load are taken as long enough to reach steady state.
    rig.dynamics.step(30 * 60);
    const double hotAtMinimum = rig.celsius(cpu);
    EXPECT_GE(hotAtMinimum, 88);
    EXPECT_LE(hotAtMinimum, 100);

    if (fans == 0)
        return;
    for (std::size_t i = 0; i < fans; ++i)
        rig.write("F" + std::to_string(i) + "Tg", rig.dynamics.fan(i).maximum);
    rig.dynamics.step(30 * 60);
    // Maximum speed has to buy at least 15 degrees against minimum speed.
    EXPECT_LT(rig.celsius(cpu), hotAtMinimum - 15);
    // Left to itself the SMC lands in between.
    rig.force(0);
    // Under automatic control the die must land 5 to 30 degrees below the minimum-speed figure.
    // Fan 0 must also run above a fifth of its range, so the curve neither idles the fan nor pins
    // it.
    rig.dynamics.step(30 * 60);
    EXPECT_GT(rig.celsius(cpu), hotAtMinimum - 30);
    EXPECT_LT(rig.celsius(cpu), hotAtMinimum - 5);
    const auto fan = rig.dynamics.fan(0);
    EXPECT_GT(fan.actual, fan.minimum + 0.2 * (fan.maximum - fan.minimum));
}

INSTANTIATE_TEST_SUITE_P(Emulator, EmulatorDynamicsFigures,
                         ::testing::Values("MacBookPro8,1", "MacBookPro10,1", "MacBookAir6,2",
                                           "iMac13,2", "iMac7,1", "Macmini7,1", "MacPro6,1",
                                           "MacBook8,1"),
                         [](const auto& param) {
                             // Parameter names may hold only letters, digits and underscores, so
                             // MacBookPro8,1 becomes MacBookPro8_1.
                             std::string name = param.param;
                             std::replace(name.begin(), name.end(), ',', '_');
                             return name;
                         });

TEST(EmulatorDynamics, FanSpeedsStayWithinTheirBoundsWhateverClientsWrite)
{
    Rig rig("MacBookPro10,1");
    // Noise is on as well, so random jitter must not carry a reading past a bound either.
    rig.dynamics.setNoise(true);
    std::mt19937 random(7);
    std::uniform_real_distribution<double> rpm(0, 8000);
    // Runs four hundred rounds of random client actions against a two-fan model. Case 4 does
    // nothing and only lets time pass.
    for (int round = 0; round < 400; ++round) {
        switch (random() % 5) {
        case 0:
            rig.write("F" + std::to_string(random() % 2) + "Mn", rpm(random));
            break;
        case 1:
            rig.write("F" + std::to_string(random() % 2) + "Tg", rpm(random));
            break;
        case 2:
            // Masks 0 to 3 cover every combination of the two fans.
            rig.force(static_cast<std::uint16_t>(random() % 4));
            break;
        case 3:
            rig.dynamics.setLoad(static_cast<double>(random() % 11) / 10.0);
            break;
        default:
            break;
        }
        // Steps run from 0 to 4.9 seconds, zero included.
        rig.dynamics.step(static_cast<double>(random() % 50) / 10.0);
        for (int fan = 0; fan < 2; ++fan) {
            const auto f = "F" + std::to_string(fan);
            // Bounds are read again from the keys each round because case 0 may have moved the
            // minimum.
            const double min = rig.rpm(f + "Mn");
            const double max = rig.rpm(f + "Mx");
            const double actual = rig.rpm(f + "Ac");
            EXPECT_LE(actual, max) << "round " << round;
            // A client may write a minimum above the maximum, and then only the maximum holds. The
            // lower bound is therefore checked only when the pair is consistent.
            if (min <= max) {
                EXPECT_GE(actual, min) << "round " << round;
            }
        }
    }
}

// Steps `seconds` in one-second steps and checks that `value` moves one way only.
template <typename Value> double monotoneRun(Rig& rig, double seconds, int direction, Value value)
{
    // Runs ceil(seconds) one-second steps, since the int counter is compared with a double. The
    // 1e-9 slack absorbs rounding in a value that has stopped moving. Returns the last value read.
    double previous = value();
    for (int t = 0; t < seconds; ++t) {
        rig.dynamics.step(1);
        const double now = value();
        EXPECT_GE((now - previous) * direction, -1e-9) << "at " << t << " s";
        previous = now;
    }
    return previous;
}

TEST(EmulatorDynamics, LoadStepGivesAMonotoneResponseThatSettles)
{
    Rig rig("MacBookPro8,1");
    const double idle = rig.dynamics.cpuCelsius();
    rig.dynamics.setLoad(1);
    // Only fan 0's rise is checked on this Rig. The second, fresh Rig measures the CPU from the
    // same idle start, because this run's history is already spent.
    monotoneRun(rig, 900, +1, [&] { return rig.dynamics.fan(0).actual; });
    Rig again("MacBookPro8,1");
    again.dynamics.setLoad(1);
    const double hot = monotoneRun(again, 900, +1, [&] { return again.dynamics.cpuCelsius(); });
    // A full-load step must lift the die more than 25 degrees within fifteen minutes.
    EXPECT_GT(hot, idle + 25);
    // Settled: another ten minutes change nothing to speak of.
    again.dynamics.step(600);
    EXPECT_NEAR(again.dynamics.cpuCelsius(), hot, 0.1);

    again.dynamics.setLoad(0.05);
    // Back at idle load the die must fall without rebound to within 0.2 degrees of its idle start,
    // and fan 0 must return to its minimum.
    const double cool = monotoneRun(again, 900, -1, [&] { return again.dynamics.cpuCelsius(); });
    EXPECT_NEAR(cool, idle, 0.2);
    EXPECT_NEAR(again.dynamics.fan(0).actual, again.dynamics.fan(0).minimum, 1);
}

TEST(EmulatorDynamics, RaisedMinimumRaisesTheFanAtOnceAndCoolsAndALoweredOneHandsBack)
{
    // The Rig is settled at full load, so fan 0 runs at whatever speed the automatic curve picks.
    Rig rig("MacBookPro8,1", 1.0);
    const double curveSpeed = rig.dynamics.fan(0).actual;
    const double hot = rig.dynamics.cpuCelsius();
    // A minimum of 5500 must lie above the curve's speed, or raising it would change nothing.
    ASSERT_LT(curveSpeed, 5500);

    rig.write("F0Mn", 5500);
    // A quarter second is enough because a raised minimum lifts the actual speed without ramping.
    rig.dynamics.step(0.25);
    EXPECT_GE(rig.rpm("F0Ac"), 5500);
    const double cooled = monotoneRun(rig, 600, -1, [&] { return rig.dynamics.cpuCelsius(); });
    EXPECT_LT(cooled, hot - 4);

    rig.write("F0Mn", 2000);
    rig.dynamics.step(2);
    EXPECT_LT(rig.dynamics.fan(0).actual, 5500); // ramping down, not dropping
    // After 2 s the bound 5500 - 2*350 - 1 = 4799 means the fan may fall no faster than 350 rpm
    // per second.
    EXPECT_GT(rig.dynamics.fan(0).actual, 5500 - 2 * 350 - 1);
    rig.dynamics.step(900);
    // Fifteen minutes later the curve owns the fan again, and its speed is back within 25 rpm of
    // where it started.
    EXPECT_NEAR(rig.dynamics.fan(0).actual, curveSpeed, 25);
}

TEST(EmulatorDynamics, ForcedFanFollowsTheWrittenTargetAtAFansPace)
{
    Rig rig("MacBookPro10,1");
    // The target is written before the mask, so the fan already has a target the moment it is
    // forced.
    rig.write("F1Tg", 4000);
    rig.force(0b10);
    const double start = rig.dynamics.fan(1).actual;
    rig.dynamics.step(1);
    // In one second the fan must gain more than 100 rpm but no more than the ramp of 350 rpm per
    // second.
    EXPECT_GT(rig.dynamics.fan(1).actual, start + 100);
    EXPECT_LE(rig.dynamics.fan(1).actual, start + 350 + 1e-6);
    rig.dynamics.step(30);
    EXPECT_NEAR(rig.rpm("F1Ac"), 4000, 1);
    EXPECT_EQ(rig.rpm("F1Tg"), 4000); // the written target stays
    EXPECT_TRUE(rig.dynamics.fan(1).forced);
    EXPECT_FALSE(rig.dynamics.fan(0).forced);
    // Fan 0 is not in the mask, so it stays under the curve, which at the Rig's idle load holds it
    // at its minimum.
    EXPECT_NEAR(rig.dynamics.fan(0).actual, rig.dynamics.fan(0).minimum, 1);

    rig.write("F1Tg", 9000); // above the maximum: the maximum holds
    rig.dynamics.step(60);
    // The actual speed must equal the maximum exactly: it is clamped to the maximum, not merely
    // approaching it.
    EXPECT_EQ(rig.rpm("F1Ac"), rig.dynamics.fan(1).maximum);

    rig.force(0); // back to the curve
    rig.dynamics.step(60);
    EXPECT_NEAR(rig.rpm("F1Ac"), rig.dynamics.fan(1).minimum, 1);
    // Once fan 1 is unforced, the curve rewrites F1Tg itself, here to the minimum, and the
    // client's 9000 is replaced.
    EXPECT_EQ(rig.rpm("F1Tg"), rig.dynamics.fan(1).minimum);
}

TEST(EmulatorDynamics, SameSeedSameNoiseAndOtherSeedOther)
{
    // Records the raw bytes of fan 0's speed and two temperatures over 50 half-second steps.
    // Vectors compare as a whole, so a single differing byte tells two seeds apart.
    auto run = [](std::uint64_t seed) {
        Rig rig("MacBookPro8,1", 0.5, seed);
        rig.dynamics.setNoise(true);
        std::vector<std::uint8_t> trace;
        for (int i = 0; i < 50; ++i) {
            rig.dynamics.step(0.5);
            for (const char* key : {"F0Ac", "TC0D", "TC0P"}) {
                const auto& value = rig.keys.find(packCode(key))->value;
                trace.insert(trace.end(), value.begin(), value.end());
            }
        }
        return trace;
    };
    EXPECT_EQ(run(42), run(42));
    EXPECT_NE(run(42), run(43));
}

TEST(EmulatorDynamics, OtherSensorsTrailTheCpu)
{
    Rig rig("MacBookPro8,1");
    const double proximityIdle = rig.celsius("TC0P");
    rig.dynamics.setLoad(1);
    rig.dynamics.step(20 * 60);
    // After twenty minutes at full load the proximity sensor must have risen more than 10 degrees,
    // yet still read below the die.
    EXPECT_GT(rig.celsius("TC0P"), proximityIdle + 10);
    EXPECT_LT(rig.celsius("TC0P"), rig.celsius("TC0D"));
}

// A discrete GPU heats with the load itself, faster than the CPU: its sensors
// are no copy of the CPU's curve lagging behind it.
TEST(EmulatorDynamics, GpuFollowsTheLoadAtItsOwnPace)
{
    for (const char* model : {"MacBookPro10,1", "iMac13,2"}) {
        SCOPED_TRACE(model);
        // A settled full-load Rig supplies each sensor's hot end point; the second Rig starts
        // idle.
        const Rig hot(model, 1.0);
        Rig rig(model);
        const double gpuIdle = rig.celsius("TG0D");
        const double cpuIdle = rig.dynamics.cpuCelsius();
        const double gpuHot = hot.celsius("TG0D");
        const double cpuHot = hot.dynamics.cpuCelsius();
        // gpuCelsius is empty for a model without a discrete GPU, as the check on MacBookPro8,1
        // below shows.
        ASSERT_TRUE(rig.dynamics.gpuCelsius());
        EXPECT_GT(gpuHot, gpuIdle + 20);
        EXPECT_LT(gpuHot, cpuHot);

        // The proximity key differs in case between models, so whichever one this model has is
        // used.
        const std::string proximity = rig.keys.find(packCode("TG0P")) ? "TG0P" : "TG0p";
        const double proximityIdle = rig.celsius(proximity);

        rig.dynamics.setLoad(1);
        rig.dynamics.step(10);
        // Gives the fraction of the way from idle to hot: a reading of 60 between 40 and 80 gives
        // 0.5.
        const auto share = [&](double now, double from, double to) {
            return (now - from) / (to - from);
        };
        const double gpuShare = share(rig.celsius("TG0D"), gpuIdle, gpuHot);
        const double cpuShare = share(rig.dynamics.cpuCelsius(), cpuIdle, cpuHot);
        // Ten seconds into full load the GPU must be at least 0.15 further along its range than
        // the CPU.
        EXPECT_GT(gpuShare, cpuShare + 0.15) << "GPU " << gpuShare << ", CPU " << cpuShare;
        // The proximity sensor trails the die.
        EXPECT_LT(share(rig.celsius(proximity), proximityIdle, hot.celsius(proximity)), gpuShare);
    }
    EXPECT_FALSE(Rig("MacBookPro8,1").dynamics.gpuCelsius()); // no discrete GPU
}

// Sensors of one kind differ as the dump says they did and each moves at its
// own pace; the figures come from the key, not from the seed.
TEST(EmulatorDynamics, EachSensorHasItsOwnShareOffsetAndPace)
{
    // Noise is off in a Rig, so these are the model's settled full-load readings.
    const Rig hot("MacBookPro10,1", 1.0);
    // Recorded at 64 and 46 degrees: the same kind of sensor, far apart.
    EXPECT_GT(hot.celsius("TH0A"), hot.celsius("TH0V") + 4);

    Rig rig("MacBookPro10,1", 0.05, 1);
    // The idle reference uses seed 99 while the heated run uses seed 1. If the per-sensor figures
    // came from the seed, the two runs would not share a baseline.
    const Rig idle("MacBookPro10,1", 0.05, 99);
    rig.dynamics.setLoad(1);
    rig.dynamics.step(60);
    // The three battery sensors: their idle readings and how far each has come.
    std::vector<std::pair<double, double>> batteries;
    for (const char* key : {"TB0T", "TB1T", "TB2T"})
        batteries.emplace_back(idle.celsius(key), (rig.celsius(key) - idle.celsius(key)) /
                                                      (hot.celsius(key) - idle.celsius(key)));
    // Each battery is compared with the next, wrapping from 2 back to 0. Every pair must therefore
    // differ both in idle reading and in progress after 60 s.
    for (std::size_t i = 0; i < batteries.size(); ++i) {
        const auto [reading, share] = batteries[i];
        EXPECT_GT(share, 0.05) << i;
        EXPECT_LT(share, 0.5) << i; // slow: a battery takes minutes
        const auto& [otherReading, otherShare] = batteries[(i + 1) % batteries.size()];
        EXPECT_GT(std::abs(reading - otherReading), 0.1) << i;
        EXPECT_GT(std::abs(share - otherShare), 0.005) << i;
    }
}

// The scripted twenty minutes of emulator/scenarios/sustained.txt, run at a
// time scale of 60 from a test clock: twenty seconds of clock.
TEST(EmulatorDynamics, SustainedScenarioEndsWhereTheModelSays)
{
    // EMULATOR_SCENARIO_DIR must expand to a string literal, because it is joined to the file name
    // by adjacent-literal concatenation.
    std::ifstream file(EMULATOR_SCENARIO_DIR "/sustained.txt");
    ASSERT_TRUE(file);
    std::stringstream text;
    text << file.rdbuf();
    auto scenario = Scenario::parse(text.str());
    ASSERT_TRUE(scenario);

    double now = 0;
    EmulatorSettings settings;
    settings.timeScale = 60;
    settings.scenario = scenario;
    const auto machine = embeddedMachine("MacBookPro8,1");
    // The emulator reads time from this lambda, so the loop drives the emulator simply by setting
    // now.
    Emulator emulator(machine, KeyStore(machine.keys), settings, [&] { return now; });
    emulator.dynamics().setNoise(false);

    // The model's own steady states, for comparison.
    Rig idle("MacBookPro8,1", 0.05);
    Rig loaded("MacBookPro8,1", 1.0);

    double peak = 0;
    double atEndOfLoad = 0;
    // 200 ticks of 0.1 s make 20 s of clock, which is 1200 simulated seconds at scale 60. Tick 120
    // falls at 720 simulated seconds, where the test expects the load to have ended.
    for (int tick = 1; tick <= 200; ++tick) {
        now = tick * 0.1;
        emulator.advance();
        peak = std::max(peak, emulator.dynamics().cpuCelsius());
        if (tick == 120)
            atEndOfLoad = emulator.dynamics().cpuCelsius();
    }
    EXPECT_NEAR(emulator.dynamics().elapsed(), 1200, 0.5);
    // The run must reach the full-load steady state to within a degree without overshooting it,
    // and then end back at the idle state.
    EXPECT_NEAR(atEndOfLoad, loaded.dynamics.cpuCelsius(), 1.0);
    EXPECT_NEAR(peak, loaded.dynamics.cpuCelsius(), 1.0);
    EXPECT_NEAR(emulator.dynamics().cpuCelsius(), idle.dynamics.cpuCelsius(), 0.5);
    EXPECT_NEAR(emulator.dynamics().fan(0).actual, emulator.dynamics().fan(0).minimum, 1);
}

// The dynamics take the same fixed steps however the requests fall: a seeded
// run asked three times reads what one asked every few milliseconds reads,
// noise and timed scenario changes included.
TEST(EmulatorDynamics, ValuesDoNotDependOnWhenTheyAreAskedFor)
{
    // Sets three timed changes: load 0.1 from the start, load 1 at 20, and ambient 30 at 50.
    const auto scenario = Scenario::parse("0 load 0.1\n20 load 1\n50 ambient 30\n");
    ASSERT_TRUE(scenario);
    const auto machine = embeddedMachine("MacBookPro8,1");
    // Each run uses the same seed and scenario; only the moments at which advance() is called
    // differ. The result bundles four keys' raw bytes with the elapsed time, load and ambient.
    auto run = [&](const std::vector<double>& askedAt) {
        double now = 0;
        EmulatorSettings settings;
        settings.seed = 7;
        settings.scenario = scenario;
        Emulator emulator(machine, KeyStore(machine.keys), settings, [&] { return now; });
        for (const double t : askedAt) {
            now = t;
            emulator.advance();
        }
        std::vector<std::uint8_t> values;
        for (const char* key : {"F0Ac", "F0Tg", "TC0D", "TC0P"}) {
            const auto& value = emulator.keys().find(packCode(key))->value;
            values.insert(values.end(), value.begin(), value.end());
        }
        return std::tuple(values, emulator.dynamics().elapsed(), emulator.dynamics().load(),
                          emulator.dynamics().ambient());
    };
    std::vector<double> often;
    // 9000 requests 7.1 ms apart end at 63.9, the same final moment at which the sparse run asks.
    for (int i = 1; i <= 9000; ++i)
        often.push_back(i * 0.0071);
    const auto seldom = run({13.3, 45.0, often.back()});
    EXPECT_EQ(run(often), seldom);
    // The final load and ambient match the scenario's last values, so both timed changes were
    // applied.
    EXPECT_EQ(std::get<2>(seldom), 1.0);
    EXPECT_EQ(std::get<3>(seldom), 30.0);
}

TEST(EmulatorDynamics, TimeScaleMultipliesTheClock)
{
    // The clock starts at 100, not 0. Elapsed time counts from construction, so 1.5 s of clock
    // gives 1.5 * 60 = 90 rather than 6090.
    double now = 100;
    EmulatorSettings settings;
    settings.timeScale = 60;
    const auto machine = embeddedMachine("MacBookPro8,1");
    Emulator emulator(machine, KeyStore(machine.keys), settings, [&] { return now; });
    now += 1.5;
    emulator.advance();
    EXPECT_NEAR(emulator.dynamics().elapsed(), 90, 1e-6);
    now += 0.0001; // below the smallest step: nothing happens
    emulator.advance();
    EXPECT_NEAR(emulator.dynamics().elapsed(), 90, 1e-6);
}

} // namespace
} // namespace ventaro::emulator
