// SPDX-License-Identifier: GPL-3.0-or-later
// A load scenario: timed steps of CPU load and ambient temperature, read from
// a small text format (see emulator/README.md). Times are emulated seconds
// since the emulator started.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ventaro::emulator {

class Scenario
{
public:
    struct Step
    {
        double at = 0;
        enum class What { Load, Ambient } what = What::Load;
        double value = 0;
    };

    // Nothing and a message naming the line when the text is not a scenario.
    static std::optional<Scenario> parse(std::string_view text, std::string* error = nullptr);

    // The load and ambient in force at time t; nothing for a quantity that no
    // step has set yet.
    std::optional<double> loadAt(double t) const { return valueAt(t, Step::What::Load); }
    std::optional<double> ambientAt(double t) const { return valueAt(t, Step::What::Ambient); }

    // Length of one cycle when the scenario repeats, else 0.
    double period() const { return period_; }
    const std::vector<Step>& steps() const { return steps_; }

    std::string name;

private:
    std::optional<double> valueAt(double t, Step::What what) const;

    std::vector<Step> steps_; // ordered by time
    double period_ = 0;
};

// "90", "1:30", "1:00:00", "90s", "1.5m", "2h" as seconds; nothing if malformed.
std::optional<double> parseDuration(std::string_view text);

} // namespace ventaro::emulator
