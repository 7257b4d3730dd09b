// SPDX-License-Identifier: GPL-3.0-or-later
#include "NumberAdditions.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "SMCEncoding.h"

namespace ventaro {

QString tohex(int rpm)
{
    // 32-bit wrap-around on purpose: a negative speed shows its two's-complement
    // code, as the tool would read it, instead of being undefined.
    const auto encoded = smc::fpe2FromWholeRpm(static_cast<std::uint32_t>(rpm));
    return QStringLiteral("%1").arg(encoded, 4, 16, QLatin1Char('0'));
}

float celsius_fahrenheit(float celsius)
{
    return celsius * 9.0f / 5.0f + 32.0f;
}

int percent(float rpm, int maxSpeed)
{
    if (maxSpeed <= 0 || std::isnan(rpm))
        return 0;
    const float tenths = rpm * 100.0f / static_cast<float>(maxSpeed) / 10.0f;
    constexpr auto lowest = static_cast<float>(std::numeric_limits<int>::min());
    constexpr auto highest = static_cast<float>(std::numeric_limits<int>::max());
    if (tenths <= lowest)
        return std::numeric_limits<int>::min();
    if (tenths >= highest)
        return std::numeric_limits<int>::max();
    return static_cast<int>(tenths);
}

} // namespace ventaro
