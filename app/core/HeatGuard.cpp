// SPDX-License-Identifier: GPL-3.0-or-later
#include "HeatGuard.h"

#include <optional>

#include "ControlSensor.h"
#include "Logging.h"
#include "Notifier.h"
#include "NumberAdditions.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

namespace {

// True only for the fan minimum-speed keys this guard holds back: exactly four characters, 'F'
// first and "Mn" last. So "F0Mn" and "F1Mn" match, and every other key passes through writes()
// untouched.
bool isFanMinimum(const QString& key)
{
    return key.size() == 4 && key.startsWith(QLatin1Char('F')) && key.endsWith(QLatin1String("Mn"));
}

} // namespace

HeatGuard::HeatGuard(Needs needs, QObject* parent)
    : QObject(parent), m_settings(needs.settings), m_profile(std::move(needs.profile)),
      m_write(std::move(needs.write)), m_notifier(needs.notifier)
{}

int HeatGuard::criticalCelsius() const
{
    if (m_settings.hasStoredValue(key::CriticalTemp))
        return m_settings.integerForKey(key::CriticalTemp);
    return m_profile.criticalTemp.value_or(kDefaultCriticalCelsius);
}

SmcWrite HeatGuard::writes()
{
    // The returned writer captures this guard, so it may only be called while the guard exists.
    // Keys that are not fan minimums go straight to m_write, whether or not the fans are raised.
    return [this](const QString& key, const QString& value, PrivilegedWriter::Done done) {
        if (!isFanMinimum(key)) {
            m_write(key, value, std::move(done));
            return;
        }
        // Recorded even when it is sent at once, so that release() restores the newest value asked
        // for rather than the profile's minimum.
        m_wanted.insert(key, value);
        if (!m_raised) {
            m_write(key, value, std::move(done));
            return;
        }
        // Kept for when the heat is gone: the fans stay at full speed meanwhile.
        qCInfo(lcSmc).noquote() << key << value << "kept while the fans run at full speed";
        // The caller hears Written although nothing reached the SMC, so manual and automatic
        // control carry on as if their value were applied.
        if (done)
            done(PrivilegedWriter::Outcome::Written);
    };
}

void HeatGuard::passRead(const FanReadings& readings)
{
    // Extra passes change neither counter, so only the monitor's own passes count toward
    // kUnknownPasses and kHotPasses.
    if (readings.extraPass)
        return;
    // Read again at every pass, so a changed CriticalTemp setting takes effect at the next pass.
    const int critical = criticalCelsius();
    // Any temperature from the followed sensor resets the count. For example, three passes in a
    // row without one bring it to 3, which reaches kUnknownPasses.
    m_unknownPasses = readings.followedCelsius ? 0 : m_unknownPasses + 1;
    std::optional<std::pair<QByteArray, double>> hottest;
    // Keeps the hottest CPU or GPU sensor above the critical temperature and skips sensors with no
    // reading. With a critical of 95, sensors at 97 and 99 leave the 99 one.
    for (auto it = readings.sensors.cbegin(); it != readings.sensors.cend(); ++it) {
        if (it.value() && *it.value() > critical && ControlSensor::isCpuOrGpu(it.key()) &&
            (!hottest || *it.value() > hottest->second))
            hottest = std::pair{it.key(), *it.value()};
    }
    // Counts consecutive hot passes; one pass without a hot sensor resets it to 0, so with
    // kHotPasses at 2, two hot passes in a row are needed.
    m_hotPasses = hottest ? m_hotPasses + 1 : 0;

    // While raised, the counters keep running but nothing is raised again. A pass with no followed
    // temperature, or with a hot sensor, keeps the fans at full speed.
    if (m_raised) {
        // Only a temperature of the followed sensor, and none too hot, lets go.
        if (readings.followedCelsius && !hottest)
            release();
        return;
    }
    // Checked before heat, so when both hold the message names the silent followed sensor. After
    // three passes it reports 3 × kIntervalMs / 1000 seconds.
    if (m_unknownPasses >= kUnknownPasses) {
        raise(tr("%1 has read no temperature for %2 seconds")
                  .arg(QString::fromLatin1(readings.followedKey))
                  .arg(m_unknownPasses * FanMonitor::kIntervalMs / 1000));
    } else if (m_hotPasses >= kHotPasses) {
        raise(tr("%1 is at %2 °C, above the critical %3 °C")
                  .arg(QString::fromLatin1(hottest->first))
                  .arg(qRound(hottest->second))
                  .arg(critical));
    }
}

QList<QString> HeatGuard::fanKeys() const
{
    // F1Mn is added only with a second fan, the same keys ManualControl writes.
    QList<QString> keys{QStringLiteral("F0Mn")};
    if (m_profile.hasSecondFan())
        keys.append(QStringLiteral("F1Mn"));
    return keys;
}

void HeatGuard::raise(const QString& reason)
{
    // From here on, writes() keeps minimum-speed requests instead of sending them.
    m_raised = true;
    const QString text = tr("Fans at full speed: %1.").arg(reason);
    qCWarning(lcMonitor).noquote() << text;
    setStatusText(text);
    if (m_notifier)
        m_notifier->notify(tr("Fans at full speed"), reason, QStringLiteral("Manual"), 2, false);
    for (const QString& key : fanKeys()) {
        // The full speed bypasses the hold in writes() by going straight to m_write. A failed
        // write is only logged, and the guard stays raised.
        m_write(key, tohex(m_profile.maxspeed), [key](PrivilegedWriter::Outcome outcome) {
            if (outcome != PrivilegedWriter::Outcome::Written)
                qCWarning(lcSmc).noquote() << "the full speed of" << key << "was not written";
        });
    }
}

void HeatGuard::release()
{
    m_raised = false;
    qCInfo(lcMonitor) << "temperatures are sane and below the critical temperature again:"
                      << "the fans' speeds come back";
    setStatusText({});
    if (m_notifier)
        m_notifier->notify(tr("Fans back to their speed"),
                           tr("The temperatures are sane and below the critical temperature."),
                           QStringLiteral("Manual"), 0, false);
    for (const QString& key : fanKeys()) {
        // Nothing asked for since the start: the machine's own minimum.
        QString value = m_wanted.value(key);
        if (value.isEmpty() && m_profile.minspeed)
            value = tohex(*m_profile.minspeed);
        // With neither a wanted value nor a profile minimum, nothing is written for that key. The
        // restore writes pass no callback.
        if (!value.isEmpty())
            m_write(key, value, {});
    }
}

void HeatGuard::setStatusText(const QString& text)
{
    // Emits only on a real change of the text.
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged(m_statusText);
}

} // namespace ventaro
