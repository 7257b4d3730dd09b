// SPDX-License-Identifier: GPL-3.0-or-later
#include "ControlSensor.h"

#include <algorithm>

namespace ventaro {

std::optional<ControlSensor> ControlSensor::parse(const QString& value)
{
    ControlSensor sensor;
    if (value == kCpu)
        return sensor;
    if (value == kHottest) {
        sensor.m_kind = Kind::Hottest;
        return sensor;
    }
    // Every character must be printable ASCII, from 0x21 to 0x7e, so the toLatin1() below loses
    // nothing. "TC0P" passes, while "T 0P" fails on the space and "TC0Pa" fails on its size.
    const bool latin1 = std::all_of(value.cbegin(), value.cend(), [](QChar c) {
        return c.unicode() > 0x20 && c.unicode() < 0x7f;
    });
    if (value.size() != 4 || !latin1 || !value.startsWith(QLatin1Char('T')))
        return std::nullopt;
    sensor.m_kind = Kind::Key;
    sensor.m_key = value.toLatin1();
    return sensor;
}

QString ControlSensor::text() const
{
    // Each kind gives back the text parse() accepts for it, so a parsed choice written back reads
    // the same.
    switch (m_kind) {
    case Kind::Cpu:
        return kCpu;
    case Kind::Hottest:
        return kHottest;
    case Kind::Key:
        return QString::fromLatin1(m_key);
    }
    return kCpu;
}

bool ControlSensor::isCpuOrGpu(const QByteArray& key)
{
    // Matches by prefix alone, so any key starting "TC" or "TG" counts, whatever follows.
    return key.startsWith("TC") || key.startsWith("TG");
}

QList<QByteArray> ControlSensor::keysToRead(const QList<QByteArray>& sensors) const
{
    switch (m_kind) {
    case Kind::Cpu:
        return {};
    case Kind::Hottest: {
        QList<QByteArray> keys;
        for (const QByteArray& key : sensors) {
            if (isCpuOrGpu(key))
                keys.append(key);
        }
        return keys;
    }
    case Kind::Key:
        return {m_key};
    }
    return {};
}

ControlSensor::Followed
ControlSensor::follow(const QByteArray& cpuKey, std::optional<double> cpu,
                      const QMap<QByteArray, std::optional<double>>& sensors) const
{
    switch (m_kind) {
    case Kind::Cpu:
        return {cpuKey, cpu};
    case Kind::Hottest: {
        // The CPU's reading is the starting point. A sensor replaces it only when sane and
        // strictly hotter, so a tie keeps the earlier one. For example, CPU 60 and "TG0P" 62 give
        // "TG0P". With no CPU reading, the first sane CPU or GPU key in map order is taken.
        Followed hottest{cpuKey, cpu};
        for (auto it = sensors.cbegin(); it != sensors.cend(); ++it) {
            if (isCpuOrGpu(it.key()) && it.value() &&
                (!hottest.celsius || *it.value() > *hottest.celsius))
                hottest = {it.key(), it.value()};
        }
        return hottest;
    }
    case Kind::Key:
        // A key missing from `sensors` gives an empty optional, so nothing is followed this pass.
        return {m_key, sensors.value(m_key)};
    }
    return {cpuKey, cpu};
}

} // namespace ventaro
