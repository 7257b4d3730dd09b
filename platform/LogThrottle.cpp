// SPDX-License-Identifier: GPL-3.0-or-later
#include "LogThrottle.h"

namespace ventaro {

namespace {

// Past this many keys the ended silences are forgotten, so that callers
// that come and go do not grow the table.
constexpr qsizetype kKeysKept = 256;

} // namespace

std::optional<int> LogThrottle::admit(const QString& key)
{
    const auto found = m_silences.find(key);
    if (found != m_silences.end() && !found->until.hasExpired()) {
        ++found->unlogged;
        return std::nullopt;
    }
    const int unlogged = found != m_silences.end() ? found->unlogged : 0;
    if (found == m_silences.end() && m_silences.size() >= kKeysKept)
        m_silences.removeIf([](const auto& silence) { return silence->until.hasExpired(); });
    m_silences.insert(key, {QDeadlineTimer(m_intervalMs), 0});
    return unlogged;
}

} // namespace ventaro
