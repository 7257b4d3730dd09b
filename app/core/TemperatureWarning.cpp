// SPDX-License-Identifier: GPL-3.0-or-later
#include "TemperatureWarning.h"

#include "FanMonitor.h"
#include "Logging.h"
#include "Notifier.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

TemperatureWarning::TemperatureWarning(Settings& settings, Notifier* notifier, QObject* parent)
    : QObject(parent), m_settings(settings), m_notifier(notifier)
{}

// For example, the counter starts at 0 and passes 1 to 6 raise it to 6. Pass 7 finds it above 5,
// posts, and resets it to 0, and the increment leaves 1, so the next notice comes six passes
// later.
void TemperatureWarning::passRead(const FanReadings& readings)
{
    // A pass for a bus client would bring the notice early.
    if (readings.extraPass)
        return;
    const int threshold = m_settings.integerForKey(key::notifictemp);
    const auto temperature = static_cast<float>(readings.celsius);
    // A pass with warnings off or a temperature below the threshold leaves the counter where it
    // is.
    if (!m_settings.boolForKey(key::notific) || temperature < static_cast<float>(threshold))
        return;
    if (m_notice > 5) {
        m_notice = 0;
        qCInfo(lcMonitor) << "CPU at" << temperature << "°C, warning threshold" << threshold
                          << "°C";
        if (m_notifier)
            m_notifier->notify(tr("Warning Temerature"), tr("High value of temperature"),
                               QStringLiteral("Manual"), 2, false);
    }
    ++m_notice;
}

} // namespace ventaro
