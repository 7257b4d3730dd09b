// SPDX-License-Identifier: GPL-3.0-or-later
// A sensor's key as the SMC packs it, four bytes in one number (a shorter key
// padded with zeros). Whatever keeps something per sensor and looks it up at
// every pass keys it by this: hashing a number costs a fraction of hashing
// text, and a pass of every sensor does it for each.
#pragma once

#include <QByteArray>

#include <cstdint>

namespace ventaro {

inline std::uint32_t packedSensorKey(const QByteArray& key)
{
    std::uint32_t packed = 0;
    for (qsizetype i = 0; i < 4; ++i)
        packed = (packed << 8) | static_cast<std::uint8_t>(i < key.size() ? key[i] : 0);
    return packed;
}

} // namespace ventaro
