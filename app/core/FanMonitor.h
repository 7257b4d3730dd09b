// SPDX-License-Identifier: GPL-3.0-or-later
// The fan monitor: every 5 seconds it reads both fans' speeds and minimum
// speeds, the CPU
// temperature and the sensor automatic control follows in-process, and
// announces the pass's readings. Every pass reads the CPU and GPU sensors
// too, which the heat guard watches. While something shows every temperature
// sensor (a window, a bus client) a pass reads them all, in the same exchange
// with the SMC. It keeps no copy of the readings: whoever shows or acts on a
// reading takes it from readingsChanged().
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QList>
#include <QMap>
#include <QObject>

#include <array>
#include <functional>
#include <optional>

#include "ControlSensor.h"
#include "MachineProfile.h"
#include "SMC.h"
#include "SensorSanity.h"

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
    // Each fan's minimum speed ("F0Mn", "F1Mn") as the SMC holds it, in whole
    // rpm; nothing when unread.
    std::array<std::optional<int>, 2> minimum{};
    // The CPU's temperature (the profile's key) in whole degrees, as read: the
    // warning, the status item and the command line show it.
    double celsius = 0;
    bool temperatureRead = false;

    // The temperature sensors read this pass that are present (see
    // FanMonitor::presentSensors()), by key: degrees Celsius to the sensor's
    // precision, or nothing (unknown) when the reading failed or was not a
    // temperature (SensorSanity). Every present sensor when allSensors is set;
    // otherwise the CPU and GPU sensors and those automatic control follows.
    QMap<QByteArray, std::optional<double>> sensors;
    bool allSensors = false;
    // A pass run for a reader (a bus client) between the monitor's own: the
    // readings are as fresh, but the pass is not one of the 5-second rhythm
    // that the warning counts.
    bool extraPass = false;
    // The sensor automatic control follows (with "hottest", the hottest this
    // pass) and its temperature, nothing (unknown) when its reading failed or
    // was not sane: automatic control takes no step from it then. Following the
    // CPU, the temperature is `celsius`.
    QByteArray followedKey;
    std::optional<double> followedCelsius;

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

    // Whether a window that shows every sensor is open: while it is, every
    // pass reads them all.
    void setAllSensorsWanted(bool wanted);
    // A reader outside the windows (a bus client) wants every sensor: the
    // passes of the next kAllSensorsRequestMs read them all. When the last pass
    // did not, one runs now, so that readingsChanged() has brought every sensor
    // by the time this returns; its readings are marked as an extra pass.
    // False while the monitor is stopped (the machine sleeps): nothing fresh
    // can be had. With `passAnyway` the pass runs even when the last one read
    // them all, for a reader that came after it.
    bool requestAllSensors(bool passAnyway = false);
    static constexpr int kAllSensorsRequestMs = 60000;

    // Every temperature key the SMC has, sorted, found at the first pass.
    const QList<QByteArray>& temperatureKeys() const { return m_temperatureKeys; }
    // The sensors worth showing: the temperature keys that have read a sane
    // temperature at least once, sorted.
    QList<QByteArray> presentSensors() const;
    // The sensor the setting "ControlSensor" names, "cpu" when it names none
    // or a key this machine lacks.
    ControlSensor controlSensor();

signals:
    void readingsChanged(const ventaro::FanReadings& readings);
    // presentSensors() grew.
    void presentSensorsChanged();

private:
    void pass(bool extra = false);
    void discover();
    ControlSensor chosenSensor();
    bool wantsAllSensors() const;
    // The temperature keys a pass of not every sensor reads besides the CPU's.
    QList<QByteArray> keysToFollow(const ControlSensor& followed) const;
    // The keys a pass reads: both fans' speeds and minimums, the CPU, then
    // `temperatures`.
    static QList<QByteArray> passKeys(const QByteArray& cpuKey,
                                      const QList<QByteArray>& temperatures);
    void readSensors(const QList<QByteArray>& keys, const QList<std::optional<SMCVal>>& vals,
                     FanReadings& readings);

    SmcConnection& m_smc;
    MachineProfile m_profile;
    Settings& m_settings;
    std::function<bool()> m_isHidden;
    QTimer* m_readTimer = nullptr;
    SensorSanity m_sanity;
    QList<QByteArray> m_temperatureKeys;
    QList<QByteArray> m_allSensorPassKeys; // passKeys() of every sensor, once needed
    QList<QByteArray> m_cpuGpuKeys;        // of m_temperatureKeys, read at every pass
    bool m_discovered = false;
    qsizetype m_presentCount = 0;
    bool m_allSensorsWanted = false;
    QDeadlineTimer m_allSensorsRequested; // expired until a request
    bool m_lastPassReadAll = false;
    std::optional<ControlSensor> m_controlSensor; // the setting taken apart, until it changes
    QString m_refusedSetting; // the last "ControlSensor" value that was not followed, once logged
};

} // namespace ventaro
