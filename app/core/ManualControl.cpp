// SPDX-License-Identifier: GPL-3.0-or-later
#include "ManualControl.h"

#include <algorithm>
#include <memory>

#include "Logging.h"
#include "NumberAdditions.h"
#include "PrivilegedWriter.h"
#include "Record.h"
#include "Settings.h"
#include "SettingsKeys.h"

namespace ventaro {

namespace {

// One callback for `count` writes: `done` hears the worst outcome once all have
// ended (at once when there are none).
PrivilegedWriter::Done ended(int count, PrivilegedWriter::Done done)
{
    // Without a callback there is nothing to tally, and the writes get an empty Done.
    if (!done)
        return {};
    // With zero writes the caller hears Written at once, for example when both speeds fall outside
    // the profile's range.
    if (count == 0) {
        done(PrivilegedWriter::Outcome::Written);
        return {};
    }
    struct Tally
    {
        int left;
        PrivilegedWriter::Outcome worst = PrivilegedWriter::Outcome::Written;
        PrivilegedWriter::Done done;
    };
    // Shared, so the one callback copied into each write counts down a single tally.
    auto tally =
        std::make_shared<Tally>(Tally{count, PrivilegedWriter::Outcome::Written, std::move(done)});
    return [tally](PrivilegedWriter::Outcome outcome) {
        // Outcome is ordered from best to worst, so max keeps the worst: Written followed by
        // Failed ends as Failed.
        tally->worst = std::max(tally->worst, outcome);
        if (--tally->left == 0)
            tally->done(tally->worst);
    };
}

} // namespace

ManualControl::ManualControl(Settings& settings, MachineProfile profile, SmcWrite write,
                             RecordController* temperatures, QObject* parent)
    : QObject(parent), m_settings(settings), m_profile(std::move(profile)),
      m_write(std::move(write)), m_temperatures(temperatures)
{}

bool ManualControl::isSynced() const
{
    return m_settings.boolForKey(key::SyncSliders);
}

void ManualControl::sync_sliders(bool synced)
{
    // Uncoupling copies the first fan's stored speed to the second. Coupling stores nothing,
    // because apply() then reuses Minspeed1 for both fans.
    if (!synced)
        m_settings.setObject(key::Minspeed2, m_settings.object(key::Minspeed1));
}

void ManualControl::apply(PrivilegedWriter::Done done)
{
    const int first = m_settings.integerForKey(key::Minspeed1);
    // While coupled, the second fan gets Minspeed1 and its own stored speed is ignored.
    const int second = isSynced() ? first : m_settings.integerForKey(key::Minspeed2);
    writeSpeeds(first, second, std::move(done));
}

void ManualControl::applySpeed(int rpm, PrivilegedWriter::Done done)
{
    m_settings.setObject(key::Minspeed1, rpm);
    // Coupled, Minspeed2 is left as it was, because apply() writes Minspeed1 to both fans anyway.
    if (m_profile.hasSecondFan() && !isSynced())
        m_settings.setObject(key::Minspeed2, rpm);
    apply(std::move(done));
}

void ManualControl::applyDefault()
{
    if (m_profile.minspeed) {
        // The stored Minspeed settings are bypassed here, so the next apply() writes the user's
        // speeds again.
        writeSpeeds(*m_profile.minspeed, *m_profile.minspeed);
        return;
    }
    // Without a minimum speed in the profile there is nothing to restore; the
    // unit is kept all the same.
    qCDebug(lcSmc) << "the machine's profile has no minimum speed: nothing restored";
    saveUnit();
}

void ManualControl::applyAtValue(int rpm)
{
    writeSpeeds(rpm, rpm);
}

void ManualControl::applyAtValueIn(int rpm)
{
    writeSpeeds(rpm, rpm);
}

void ManualControl::writeSpeeds(int first, int second, PrivilegedWriter::Done done)
{
    // Out-of-range speeds are skipped, not clamped. With a range of 1200 to 6000, for example, a
    // speed of 800 writes nothing for that fan.
    const bool writesFirst = m_profile.allows(first);
    const bool writesSecond = m_profile.hasSecondFan() && m_profile.allows(second);
    if (!writesFirst)
        qCDebug(lcSmc) << "fan 1 speed" << first << "is outside the machine's range: not written";
    if (m_profile.hasSecondFan() && !writesSecond)
        qCDebug(lcSmc) << "fan 2 speed" << second << "is outside the machine's range: not written";
    // The count is the number of writes actually made, so the caller hears exactly once, after the
    // last of them.
    const PrivilegedWriter::Done each =
        ended(int(writesFirst) + int(writesSecond), std::move(done));
    if (writesFirst)
        m_write(QStringLiteral("F0Mn"), tohex(first), each);
    if (writesSecond)
        m_write(QStringLiteral("F1Mn"), tohex(second), each);
    saveUnit();
}

void ManualControl::saveUnit()
{
    // m_temperatures is dereferenced unconditionally, so it must not be null.
    m_settings.setObject(key::Unit, m_temperatures->selectionIndex());
    m_settings.synchronize();
}

} // namespace ventaro
