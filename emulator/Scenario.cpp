// SPDX-License-Identifier: GPL-3.0-or-later
#include "Scenario.h"
#include "Numbers.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace ventaro::emulator {

namespace {

// Splits on runs of spaces and tabs. The words are views into the caller's text, and a blank line
// gives none. Example: " 1:30 load 0.5" yields "1:30", "load" and "0.5".
std::vector<std::string_view> words(std::string_view line)
{
    std::vector<std::string_view> out;
    while (true) {
        const auto start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos)
            return out;
        line.remove_prefix(start);
        // The last word has no separator after it, so npos is clamped to the line's end.
        const auto end = std::min(line.find_first_of(" \t"), line.size());
        out.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
}

// Returns nullopt so a parser can write return fail(...). The message is stored only when a
// destination was given.
std::nullopt_t fail(std::string* error, std::size_t lineNo, const std::string& what)
{
    if (error)
        *error = "line " + std::to_string(lineNo) + ": " + what;
    return std::nullopt;
}

} // namespace

std::optional<double> parseDuration(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    double scale = 1;
    switch (text.back()) {
    case 's':
        scale = 1;
        break;
    case 'm':
        scale = 60;
        break;
    case 'h':
        scale = 3600;
        break;
    default:
        // Zero marks text with no unit letter, which is then read as colon-separated parts.
        scale = 0;
        break;
    }
    if (scale != 0) {
        // A bare unit such as "m" leaves empty text, which parseReal refuses. Example: "1.5m"
        // gives 1.5 × 60 = 90.
        auto value = parseReal(text.substr(0, text.size() - 1));
        if (!value || *value < 0)
            return std::nullopt;
        return *value * scale;
    }
    // [[H:]M:]S, the leading part unbounded, the others below 60.
    double total = 0;
    std::size_t parts = 0;
    while (true) {
        const auto colon = text.find(':');
        const auto part = text.substr(0, colon);
        auto value = parseReal(part);
        // The bound of 60 skips the first part, and the count refuses a fourth. Example: "1:00:00"
        // gives 1, then 60, then 3600. "1:60", "1:2:3:4" and a trailing colon, which leaves an
        // empty part, all fail.
        if (!value || *value < 0 || (parts > 0 && *value >= 60) || ++parts > 3)
            return std::nullopt;
        total = total * 60 + *value;
        if (colon == std::string_view::npos)
            return total;
        text.remove_prefix(colon + 1);
    }
}

std::optional<Scenario> Scenario::parse(std::string_view text, std::string* error)
{
    Scenario scenario;
    std::size_t lineNo = 0;
    double last = 0;
    while (!text.empty()) {
        ++lineNo;
        // Clamping keeps a last line that has no newline, and keeps eol + 1 from passing the end.
        const auto eol = std::min(text.find('\n'), text.size());
        auto line = text.substr(0, eol);
        text.remove_prefix(std::min(eol + 1, text.size()));
        line = line.substr(0, std::min(line.find('#'), line.size()));
        const auto w = words(line);
        if (w.empty())
            continue;
        // A repeat line must be the last non-blank line.
        if (scenario.period_ > 0)
            return fail(error, lineNo, "nothing may follow \"repeat\"");
        const auto at = parseDuration(w[0]);
        if (!at)
            return fail(error, lineNo,
                        "\"" + std::string(w[0]) + "\" is not a time (90, 1:30, 2m)");
        // Equal times are allowed, so steps stay in non-decreasing order. valueAt relies on this
        // when it stops at the first later step.
        if (*at < last)
            return fail(error, lineNo, "steps must be in time order");
        last = *at;
        if (w.size() == 2 && w[1] == "repeat") {
            if (*at <= 0)
                return fail(error, lineNo, "\"repeat\" needs a time after the start");
            scenario.period_ = *at;
            continue;
        }
        if (w.size() != 3)
            return fail(error, lineNo, "expected TIME load X, TIME ambient C or TIME repeat");
        const auto value = parseReal(w[2]);
        if (w[1] == "load") {
            if (!value || *value < 0 || *value > 1)
                return fail(error, lineNo, "load must be a number from 0 to 1");
            scenario.steps_.push_back({*at, Step::What::Load, *value});
        } else if (w[1] == "ambient") {
            if (!value || *value < -20 || *value > 60)
                return fail(error, lineNo, "ambient must be a temperature from -20 to 60");
            scenario.steps_.push_back({*at, Step::What::Ambient, *value});
        } else {
            return fail(error, lineNo, "unknown step \"" + std::string(w[1]) + "\"");
        }
    }
    // A text with only a repeat line also fails here, and the message names the last line read.
    if (scenario.steps_.empty())
        return fail(error, lineNo, "a scenario needs at least one step");
    return scenario;
}

// Folds t into one cycle, then keeps the last step of the kind at or before t. Example: steps at 0
// load 0.2 and 30 load 0.8, repeat at 60. Then t = 75 folds to 15 and gives 0.2.
std::optional<double> Scenario::valueAt(double t, Step::What what) const
{
    bool wrapped = false;
    if (period_ > 0 && t >= period_) {
        t = std::fmod(t, period_);
        wrapped = true;
    }
    std::optional<double> value;
    for (const auto& step : steps_) {
        if (step.at > t)
            break;
        if (step.what == what)
            value = step.value;
    }
    // Early in a later cycle, the previous cycle's last step still holds.
    if (!value && wrapped) {
        for (auto it = steps_.rbegin(); it != steps_.rend(); ++it)
            if (it->what == what && it->at < period_)
                return it->value;
    }
    return value;
}

} // namespace ventaro::emulator
