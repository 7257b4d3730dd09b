// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorDiscovery.h"

#include <algorithm>
#include <cstring>

#include "Logging.h"
#include "SmcConnection.h"

namespace ventaro {

namespace {

// The fraction bits of a signed fixed-point type "spIF": I integer bits with
// the sign, F fraction bits, both hexadecimal digits, sixteen bits in all.
std::optional<int> fractionBits(const SMCVal& val)
{
    // Only a two-byte value whose type begins "sp" qualifies; "sp78", for example, gives integer 7
    // and fraction 8.
    if (SMCValSize(val) != 2 || val.dataType[0] != 's' || val.dataType[1] != 'p')
        return std::nullopt;
    const auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    };
    const int integer = digit(val.dataType[2]);
    const int fraction = digit(val.dataType[3]);
    // Only lowercase hexadecimal digits count, and the two must add to 15 so that, with the sign
    // bit, they fill sixteen bits: "spa5" is 10 + 5 and passes, "sp77" does not.
    if (integer < 0 || fraction < 0 || integer + fraction != 15)
        return std::nullopt;
    return fraction;
}

} // namespace

std::optional<double> SensorDiscovery::celsius(const SMCVal& val)
{
    const std::optional<int> fraction = fractionBits(val);
    if (!fraction)
        return std::nullopt;
    // The high byte comes first, and the cast to a signed 16-bit value makes patterns above 0x7FFF
    // negative; sp78 bytes 0x2A 0x80 give 10880 / 256 = 42.5 °C.
    const auto raw = static_cast<std::int16_t>((val.bytes[0] << 8) | val.bytes[1]);
    return static_cast<double>(raw) / static_cast<double>(1 << *fraction);
}

QList<QByteArray> SensorDiscovery::find(SmcConnection& smc)
{
    // The two sources overlap, so sorting and then std::unique drop the repeats and give the
    // sorted order the result keeps.
    QList<QByteArray> candidates = smc.listedTemperatureKeys();
    for (const QByteArray& key : smc.keyIndex()) {
        if (key.startsWith('T'))
            candidates.append(key);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());

    // One batch read for every candidate; vals runs parallel to candidates, and a key that fails
    // to read or holds no temperature type is left out.
    const QList<std::optional<SMCVal>> vals = smc.read(candidates);
    QList<QByteArray> keys;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        if (vals[i] && celsius(*vals[i]))
            keys.append(candidates[i]);
    }
    qCInfo(lcMonitor).noquote() << keys.size() << "temperature keys:" << keys.join(' ');
    return keys;
}

} // namespace ventaro
