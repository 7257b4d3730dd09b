// SPDX-License-Identifier: GPL-3.0-or-later
// A bounded record of the monitor's passes, for the history graph.
//
// The storage is one ring of `capacity` samples allocated by the constructor;
// appending never allocates, and once the ring is full each new sample
// replaces the oldest. An hour at the monitor's 5-second rhythm is 720 passes.
//
// Plain C++: the monitor fills it, any view reads it. Not thread-safe; like
// the rest of the application it lives on the main thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace ventaro {

// One pass of the monitor. Values the pass could not read stay empty.
struct HistorySample
{
    // No machine in the list has more fans; extra fans are not recorded.
    static constexpr std::size_t kMaxFans = 4;

    std::int64_t msecsSinceEpoch = 0;                  // when the pass ran (wall clock)
    std::optional<float> cpuCelsius;                   // "TC0D"; empty when the read failed
    std::array<std::optional<int>, kMaxFans> fanRpm{}; // actual speeds, fan 0 first
    std::uint8_t fanCount = 0; // how many entries of fanRpm belong to the machine
    // Automatic mode only: the target of the control step and the minimum speed
    // last written for the first fan.
    std::optional<int> targetRpm;
    std::optional<int> minimumRpm;
    // The sensor automatic control follows, while it is another than the CPU's
    // ("TG0D", say), and its temperature; both empty while it follows the CPU,
    // and the temperature alone while its reading is unknown.
    std::array<char, 4> followedKey{};
    std::optional<float> followedCelsius;

    bool followsAnotherSensor() const { return followedKey[0] != 0; }
};

class History
{
public:
    // An hour of passes every 5 seconds.
    static constexpr std::size_t kDefaultCapacity = 720;

    // capacity 0 is taken as 1: a history always keeps the latest pass.
    explicit History(std::size_t capacity = kDefaultCapacity);

    // Stores a copy; the oldest sample leaves when the ring is full. Samples
    // are expected in time order; readers treat a step back in time as a gap.
    void append(const HistorySample& sample);
    void clear();

    std::size_t size() const { return m_size; }
    std::size_t capacity() const { return m_ring.size(); }
    bool empty() const { return m_size == 0; }

    // index 0 is the oldest kept sample, size() - 1 the latest. The index must
    // be below size().
    const HistorySample& at(std::size_t index) const;
    const HistorySample& latest() const { return at(m_size - 1); }

    // The index of the first sample taken at or after msecs, or size() when
    // there is none. Assumes time order (as appended).
    std::size_t firstAtOrAfter(std::int64_t msecs) const;

    // Counts every append since construction or clear(); lets a reader tell
    // whether anything changed since it last looked.
    std::uint64_t appendCount() const { return m_appendCount; }

private:
    std::vector<HistorySample> m_ring;
    std::size_t m_start = 0; // ring index of the oldest sample
    std::size_t m_size = 0;
    std::uint64_t m_appendCount = 0;
};

} // namespace ventaro
