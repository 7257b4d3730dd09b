// SPDX-License-Identifier: GPL-3.0-or-later
#include "ForeignWriterWatch.h"

#include <algorithm>
#include <chrono>

#include "Logging.h"

namespace ventaro {

namespace {

// The speed a minimum-speed value (fpe2 as hexadecimal text) stands for.
std::optional<int> rpmOf(const QString& value)
{
    bool ok = false;
    const uint encoded = value.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // fpe2 keeps two fraction bits, and the shift drops them. For example, "2ee0" is 12000, which
    // gives 3000 rpm.
    return static_cast<int>(encoded >> 2);
}

} // namespace

ForeignWriterWatch::ForeignWriterWatch(Needs needs, QObject* parent)
    : QObject(parent), m_write(std::move(needs.write)),
      m_writesRefused(std::move(needs.writesRefused)), m_clock(std::move(needs.clock))
{
    // The fans are kept in "F0Mn", "F1Mn" order, so index i here matches readings.minimum[i] in
    // passRead() and the fan index hasYielded() takes.
    Fan first;
    first.key = QStringLiteral("F0Mn");
    m_fans.append(first);
    if (needs.profile.hasSecondFan()) {
        Fan second;
        second.key = QStringLiteral("F1Mn");
        second.number = 2;
        m_fans.append(second);
    }
}

std::int64_t ForeignWriterWatch::now() const
{
    // An injected clock takes precedence. Otherwise steady_clock milliseconds are used, which
    // never run backwards, so window differences stay non-negative.
    if (m_clock)
        return m_clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ForeignWriterWatch::Fan* ForeignWriterWatch::fanOf(const QString& key)
{
    for (Fan& fan : m_fans) {
        if (fan.key == key)
            return &fan;
    }
    return nullptr;
}

SmcWrite ForeignWriterWatch::writes()
{
    return [this](const QString& key, const QString& value, PrivilegedWriter::Done done) {
        Fan* fan = fanOf(key);
        if (!fan) {
            // Keys other than a fan's minimum go straight to the writer, unwatched.
            m_write(key, value, std::move(done));
            return;
        }
        // The value is recorded even when the fan is yielded, so takeBack() writes the latest one
        // asked for.
        fan->value = value;
        if (fan->yielded) {
            qCDebug(lcSmc).noquote() << key << value << "not written: another program controls it";
            if (done)
                done(PrivilegedWriter::Outcome::Failed);
            return;
        }
        writeFan(*fan, std::move(done));
    };
}

void ForeignWriterWatch::writeFan(Fan& fan, PrivilegedWriter::Done done)
{
    // Until this write ends, passRead() compares nothing for this fan, since a pass may still read
    // the previous value.
    ++fan.inFlight;
    fan.written.reset();
    const QString key = fan.key;
    const QString value = fan.value;
    m_write(key, value, [this, key, value, done = std::move(done)](auto outcome) {
        // The fan is found again by key when the write ends, rather than through the reference
        // passed in.
        if (Fan* ended = fanOf(key)) {
            --ended->inFlight;
            // A newer value may have been asked for meanwhile: its write tells.
            if (outcome == PrivilegedWriter::Outcome::Written && ended->value == value)
                ended->written = rpmOf(value);
        }
        if (done)
            done(outcome);
    });
}

void ForeignWriterWatch::passRead(const FanReadings& readings)
{
    if (m_writesRefused && m_writesRefused()) {
        // Someone else's values are expected meanwhile: they are not compared
        // with Ventaro's from before.
        for (Fan& fan : m_fans)
            fan.written.reset();
        return;
    }
    const std::int64_t at = now();
    for (qsizetype i = 0; i < m_fans.size(); ++i) {
        Fan& fan = m_fans[i];
        const std::optional<int> found = readings.minimum[static_cast<std::size_t>(i)];
        // A fan is skipped when it is left to another program, has a write pending, has nothing
        // confirmed written, or has no reading this pass. It is also skipped when the reading
        // matches what was written.
        if (fan.yielded || fan.inFlight > 0 || !fan.written || !found || *found == *fan.written)
            continue;
        overridden(fan, *found, at);
    }
    // Zero means no override is being shown. The rewrite message clears once a full window passes
    // with no new override, unless some fan is yielded, whose message stays.
    if (m_lastOverride != 0 && at - m_lastOverride > kYieldWindowMs && !hasYieldedAny()) {
        m_lastOverride = 0;
        setStatusText({});
    }
}

void ForeignWriterWatch::overridden(Fan& fan, int found, std::int64_t at)
{
    // Overrides older than the window are dropped before this one counts. Overrides at 0, 20000
    // and 50000 ms yield on the third. A third at 70000 drops the one at 0, leaving two, so the
    // fan is written again instead.
    fan.overrides.removeIf([at](std::int64_t when) { return at - when > kYieldWindowMs; });
    fan.overrides.append(at);
    const int ours = *fan.written;
    if (fan.overrides.size() >= kOverridesToYield) {
        fan.yielded = true;
        qCWarning(lcSmc).noquote().nospace()
            << fan.key << " reads " << found << " rpm, not the " << ours
            << " rpm Ventaro wrote, overridden " << fan.overrides.size()
            << " times within a minute: another program controls fan " << fan.number
            << ", Ventaro stops writing it";
        setStatusText(tr("Another program controls fan %1: Ventaro no longer sets its speed.")
                          .arg(fan.number));
        emit yieldedChanged(true);
        return;
    }
    qCWarning(lcSmc).noquote().nospace() << fan.key << " reads " << found << " rpm, not the "
                                         << ours << " rpm Ventaro wrote: written again";
    m_lastOverride = at;
    if (!hasYieldedAny())
        setStatusText(tr("Another program set fan %1 to %2 rpm; Ventaro set its %3 rpm again.")
                          .arg(fan.number)
                          .arg(found)
                          .arg(ours));
    // Written again with no callback, since no caller waits on it.
    writeFan(fan, {});
}

bool ForeignWriterWatch::hasYielded(int fan) const
{
    // Out-of-range indices are false, so fan 1 on a one-fan machine reports not yielded.
    return fan >= 0 && fan < m_fans.size() && m_fans[fan].yielded;
}

bool ForeignWriterWatch::hasYieldedAny() const
{
    return std::any_of(m_fans.cbegin(), m_fans.cend(), [](const Fan& fan) { return fan.yielded; });
}

void ForeignWriterWatch::takeBack()
{
    if (!hasYieldedAny())
        return;
    qCInfo(lcSmc) << "Ventaro takes the fans back from the other program";
    for (Fan& fan : m_fans) {
        if (!fan.yielded)
            continue;
        fan.yielded = false;
        fan.overrides.clear();
        // A fan never asked for a value has nothing to write back.
        if (!fan.value.isEmpty())
            writeFan(fan, {});
    }
    m_lastOverride = 0;
    setStatusText({});
    emit yieldedChanged(false);
}

void ForeignWriterWatch::setStatusText(const QString& text)
{
    if (text == m_statusText)
        return;
    m_statusText = text;
    emit statusTextChanged(m_statusText);
}

} // namespace ventaro
