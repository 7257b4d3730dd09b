// SPDX-License-Identifier: GPL-3.0-or-later
// Conversions between the SMC's fan and temperature units and what the
// application writes and shows.
#pragma once

#include <QString>

namespace ventaro {

// A fan speed in rpm as the `smc` tool's hexadecimal write value: the speed with
// two fraction bits (× 4), lower-case, at least four digits ("1f40" for 2000).
QString tohex(int rpm);

// Degrees Celsius to Fahrenheit, in single precision (× 9 ÷ 5 + 32).
float celsius_fahrenheit(float celsius);

// A fan speed in tenths of `maxSpeed` (10 = full scale), truncated toward zero.
// Without a usable maximum (0, negative) the answer is 0 rather than a division
// by zero; results beyond the int range saturate.
int percent(float rpm, int maxSpeed);

} // namespace ventaro
