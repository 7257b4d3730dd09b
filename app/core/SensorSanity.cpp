// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorSanity.h"

#include <cmath>

namespace ventaro {

namespace {

// The SMC's "no sensor" values: the whole degrees −128 and −127, whatever the
// fraction.
bool isNoSensor(double celsius)
{
    // Below −126 takes in −128.x and −127.x whatever the fraction: −127.5 is refused, −126.5 is
    // kept.
    return celsius < -126.0;
}

} // namespace

void SensorSanity::beginPass()
{
    ++m_pass;
}

void SensorSanity::interrupt()
{
    for (History& history : m_keys)
        history.lastSanePass.reset();
}

std::optional<double> SensorSanity::judge(const QByteArray& key, double celsius)
{
    if (isNoSensor(celsius) || !std::isfinite(celsius))
        return std::nullopt;
    const auto known = m_keys.find(code(key));
    const bool seen = known != m_keys.end();
    const bool nearLast = seen && std::abs(known->lastSane - celsius) <= kZeroNeighbourhood;
    // A 0 is kept only when the key's last kept reading was within 5 °C of it; a key never seen
    // before can never start with 0.
    if (celsius == 0.0 && !nearLast)
        return std::nullopt;
    // The jump check applies only when the last kept reading came in the pass just before; after a
    // gap or an interrupt any value is taken. 40 then 105 in consecutive passes is refused, 65
    // being more than 60.
    const bool lastPass = seen && known->lastSanePass && *known->lastSanePass + 1 == m_pass;
    if (lastPass && std::abs(known->lastSane - celsius) > kMaxJump)
        return std::nullopt;
    // Only kept readings update the history, so a refused spike leaves the next reading compared
    // with the last good one.
    if (seen)
        *known = {celsius, m_pass};
    else
        m_keys.insert(code(key), {celsius, m_pass});
    return celsius;
}

} // namespace ventaro
