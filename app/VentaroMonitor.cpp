// The fan monitor: every 5 seconds the fans' speeds and the CPU temperature are
// read in-process and stored in the shared records that the views show.
#include "Ventaro.h"

#include <cstring>

#include "Logging.h"
#include "MachineList.h"
#include "Notifier.h"
#include "NumberAdditions.h"
#include "Record.h"
#include "SMC.h"
#include "Settings.h"
#include "VentaroGlobals.h"

namespace ventaro {

namespace {

// A read that fails shows zeros: the value is cleared before the read and
// disregarded unless the read succeeded.
bool readKey(const QString& key)
{
    // The value and its status live in the shared globals, so each read overwrites the previous
    // key's bytes. Callers must decode a value before the next read.
    VentaroGlobals& g = globals();
    std::memset(&g.val, 0, sizeof g.val);
    const QByteArray name = key.toLatin1();
    g.result = SMCReadKey2(name.constData(), &g.val, conn);
    if (g.result != kIOReturnSuccess) {
        qCDebug(lcMonitor, "reading %s failed: %08x", name.constData(),
                static_cast<unsigned>(g.result));
        // The value is cleared again because a failed read may have left part of a value behind.
        std::memset(&g.val, 0, sizeof g.val);
        return false;
    }
    return true;
}

} // namespace

float Ventaro::readFanSpeed(int fan)
{
    // Fan numbers start at 0: fan 0 reads "F0Ac" and fan 1 reads "F1Ac".
    if (!readKey(QString::asprintf("F%dAc", fan)))
        return 0.0f;
    const VentaroGlobals& g = globals();
    // Decoding uses the size the SMC reported for this key.
    return _strtof(reinterpret_cast<const char*>(g.val.bytes), static_cast<int>(SMCValSize(g.val)),
                   2);
}

float Ventaro::readCpuTemperature()
{
    // Many later models have no "TC0D"; their profile names the key that carries
    // the CPU temperature instead.
    if (!readKey(cpuTemperatureKey(globals().machine_defaults)))
        return 0.0f;
    const VentaroGlobals& g = globals();
    // A value shorter than two bytes is shown as 0 rather than decoded.
    if (SMCValSize(g.val) < 2)
        return 0.0f;
    return SMCDecodeTemperature(g.val.bytes);
}

void Ventaro::readFanData()
{
    Settings& settings = defaults();
    const bool warn = settings.boolForKey(QStringLiteral("notific"));
    const int warnAt = settings.integerForKey(QStringLiteral("notifictemp"));
    const int checkMode = settings.integerForKey(QStringLiteral("CheckMode"));

    // With "CheckMode" 0, a pass is skipped while the probe reports that no window is shown. Any
    // other mode, or an absent probe, always reads.
    if (checkMode == 0 && m_hiddenProbe && m_hiddenProbe()) {
        qCDebug(lcMonitor) << "no window shown: pass skipped";
        return;
    }

    Record* fans = autoModeRecord();
    Record* celsius = temperatureRecord(0);
    Record* fahrenheit = temperatureRecord(1);
    // The records exist only after awakeFromNib() has built them. Before that, or on an
    // unsupported machine, a pass does nothing.
    if (!fans || !celsius || !fahrenheit)
        return;

    const float fan1 = readFanSpeed(0);
    fans->setValue(QStringLiteral("fanrpm1"), static_cast<double>(fan1));
    // The speed is truncated to a whole rpm before percent(); for example, 2456.7 becomes 2456.
    fans->setValue(QStringLiteral("pfanrpm1"), percent(static_cast<float>(static_cast<int>(fan1))));
    const float fan2 = readFanSpeed(1);
    fans->setValue(QStringLiteral("fanrpm2"), static_cast<double>(fan2));
    fans->setValue(QStringLiteral("pfanrpm2"), percent(static_cast<float>(static_cast<int>(fan2))));

    const float temperature = readCpuTemperature();
    celsius->setValue(QStringLiteral("currentTemp"), static_cast<double>(temperature));
    // Index 0 is the Celsius record and index 1 the Fahrenheit one, in the order
    // buildTemperatureRecords() adds them. Both receive the same reading: a reading of 50 is
    // stored as 50 and as its Fahrenheit conversion.
    fahrenheit->setValue(QStringLiteral("currentTemp"),
                         static_cast<double>(celsius_fahrenheit(temperature)));

    qCDebug(lcMonitor).nospace() << "fan 1 " << fan1 << " rpm ("
                                 << fans->value(QStringLiteral("pfanrpm1")).toInt()
                                 << "/10), fan 2 " << fan2 << " rpm ("
                                 << fans->value(QStringLiteral("pfanrpm2")).toInt() << "/10), CPU "
                                 << temperature << " °C";

    // When warnings are off or the reading is below the threshold, the counter is left untouched,
    // so passes at or above the threshold need not be consecutive.
    if (!warn || temperature < static_cast<float>(warnAt))
        return;
    VentaroGlobals& g = globals();
    // The counter is checked before it is incremented. Passes one to six raise it from 0 to 6; the
    // seventh pass at or above the threshold finds 6, notifies, resets the counter and then raises
    // it to 1. From then on, every sixth such pass notifies.
    if (g.t_notice > 5) {
        g.t_notice = 0;
        qCInfo(lcMonitor) << "CPU at" << temperature << "°C, warning threshold" << warnAt << "°C";
        // Without a notifier the counter still resets, so the warning is only logged.
        if (m_services.notifier)
            m_services.notifier->notify(QStringLiteral("Warning Temerature"),
                                        QStringLiteral("High value of temperature"),
                                        QStringLiteral("Manual"), 2, false);
    }
    ++g.t_notice;
}

} // namespace ventaro
