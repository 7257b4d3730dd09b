// SPDX-License-Identifier: GPL-3.0-or-later
// The sensor automatic control follows, as the setting "ControlSensor" names
// it: "cpu", the machine profile's CPU key (the default); "hottest", the hottest
// of the CPU and GPU sensors present; or one sensor's four-character key.
#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

#include "SettingsKeys.h"

namespace ventaro {

class ControlSensor
{
public:
    enum class Kind { Cpu, Hottest, Key };

    static constexpr QLatin1String kCpu = kControlSensorDefault;
    static constexpr QLatin1String kHottest{"hottest"};

    ControlSensor() = default;

    // The setting's value taken apart; nothing for a value that is none of the
    // three (a key is four Latin-1 characters that start with 'T').
    static std::optional<ControlSensor> parse(const QString& value);

    Kind kind() const { return m_kind; }
    // The key named; empty unless kind() is Key.
    const QByteArray& key() const { return m_key; }
    // The setting's text for this choice.
    QString text() const;

    // Whether `key` is among the sensors "hottest" chooses from: the CPU's and
    // the GPU's.
    static bool isCpuOrGpu(const QByteArray& key);

    // The temperature keys a pass reads to follow this sensor, of the machine's
    // `sensors`, besides the CPU's key, which every pass reads.
    QList<QByteArray> keysToRead(const QList<QByteArray>& sensors) const;

    struct Followed
    {
        QByteArray key;
        std::optional<double> celsius;
    };
    // The sensor followed this pass and its reading: `cpu` for "cpu" (the CPU's
    // reading as automatic control has always taken it, nothing when not sane),
    // the hottest of the sane CPU and GPU readings for "hottest", the key's own
    // reading otherwise.
    Followed follow(const QByteArray& cpuKey, std::optional<double> cpu,
                    const QMap<QByteArray, std::optional<double>>& sensors) const;

private:
    Kind m_kind = Kind::Cpu;
    QByteArray m_key;
};

} // namespace ventaro
