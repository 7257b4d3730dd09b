// SPDX-License-Identifier: GPL-3.0-or-later
// The fan monitor: every 5 seconds it reads both fans' speeds and the CPU
// temperature in-process and announces the pass's readings. It keeps no copy of
// them: whoever shows or acts on a reading takes it from readingsChanged().
#pragma once

#include <QObject>

#include <array>
#include <functional>

#include "MachineProfile.h"

class QTimer;

namespace ventaro {

class Settings;
class SmcConnection;

// What one pass read. A value that could not be read is 0 and marked unread.
struct FanReadings
{
    std::array<double, 2> rpm{};
    // Tenths of the profile's maximum speed.
    std::array<int, 2> share{};
    std::array<bool, 2> rpmRead{};
    double celsius = 0;
    bool temperatureRead = false;

    // The CPU temperature in degrees Fahrenheit, converted at float precision
    // as everything shown in Fahrenheit is.
    double fahrenheit() const;
};

class FanMonitor : public QObject
{
    Q_OBJECT

public:
    static constexpr int kIntervalMs = 5000;

    // `isHidden` tells whether no window of the application is on screen.
    FanMonitor(SmcConnection& smc, MachineProfile profile, Settings& settings,
               std::function<bool()> isHidden, QObject* parent = nullptr);

    // Starts the timer; with `passNow` the first pass runs at once, otherwise
    // when the timer first fires.
    void start(bool passNow = true);
    void stop();
    bool isRunning() const;
    // The repeating timer while the monitor runs; nullptr otherwise.
    QTimer* timer() const { return m_readTimer; }

    // One pass. Skipped, reading nothing, when "CheckMode" is 0 and the
    // application is hidden. An SMC that stops answering fails the rest of the
    // pass at once (see SmcConnection).
    void readFanData();

signals:
    void readingsChanged(const ventaro::FanReadings& readings);

private:
    SmcConnection& m_smc;
    MachineProfile m_profile;
    Settings& m_settings;
    std::function<bool()> m_isHidden;
    QTimer* m_readTimer = nullptr;
};

} // namespace ventaro
