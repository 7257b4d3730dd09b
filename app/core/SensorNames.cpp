// SPDX-License-Identifier: GPL-3.0-or-later
#include "SensorNames.h"

#include <algorithm>
#include <iterator>
#include <string_view>

namespace ventaro {

namespace {

struct SensorEntry
{
    std::string_view key;
    const char* name;
};

// The rows come from the included generated table; each key is a string_view, so comparisons and
// the sort check go byte by byte.
constexpr SensorEntry kSensors[] = {
#include "SensorNameTable.inc"
};

// The lookup halves the table, so the generator's order must be the bytes' order.
static_assert(std::is_sorted(std::begin(kSensors), std::end(kSensors),
                             [](const auto& a, const auto& b) { return a.key < b.key; }));

// A binary search in byte order; nullptr when no row has exactly this key, a key that is only a
// prefix of a row's key included.
const SensorEntry* find(const QByteArray& key)
{
    const std::string_view wanted(key.constData(), static_cast<std::size_t>(key.size()));
    const auto* it =
        std::lower_bound(std::begin(kSensors), std::end(kSensors), wanted,
                         [](const SensorEntry& e, std::string_view k) { return e.key < k; });
    return it != std::end(kSensors) && it->key == wanted ? it : nullptr;
}

} // namespace

QString sensorName(const QByteArray& key)
{
    if (const auto* entry = find(key))
        return QString::fromUtf8(entry->name);
    // An unnamed key shows its first four bytes, read as Latin-1, with trailing blanks chopped:
    // "Ta0 " shows as "Ta0".
    QByteArray shown = key.left(4);
    while (shown.endsWith(' '))
        shown.chop(1);
    return QString::fromLatin1(shown);
}

bool isKnownSensor(const QByteArray& key)
{
    return find(key) != nullptr;
}

QList<QByteArray> namedSensorKeys()
{
    QList<QByteArray> keys;
    // Keys come out in table order, which the static_assert holds to byte order.
    keys.reserve(static_cast<qsizetype>(std::size(kSensors)));
    for (const auto& entry : kSensors)
        keys.append(QByteArray(entry.key.data(), static_cast<qsizetype>(entry.key.size())));
    return keys;
}

} // namespace ventaro
