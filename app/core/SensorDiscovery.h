// SPDX-License-Identifier: GPL-3.0-or-later
// Finding every temperature sensor the SMC has: the keys that start with 'T'
// and hold a signed fixed-point value of two bytes (sp78 mostly, sp87 and spa5
// on a few machines). The emulator and, for root, the applesmc driver name
// them in their key index; the driver's temperature files name them for every
// user.
#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

#include "SMC.h"

namespace ventaro {

class SmcConnection;

class SensorDiscovery
{
public:
    // The temperature keys of `smc`, sorted, each read once to learn its type.
    static QList<QByteArray> find(SmcConnection& smc);

    // The value in degrees Celsius, to the type's precision; nothing when the
    // value is not of a temperature's type.
    static std::optional<double> celsius(const SMCVal& val);
};

} // namespace ventaro
