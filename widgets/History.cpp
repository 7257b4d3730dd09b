// SPDX-License-Identifier: GPL-3.0-or-later
#include "History.h"

#include <algorithm>
#include <cassert>

namespace ventaro {

// Capacity 0 becomes 1, so the modulo by m_ring.size() below never divides by zero; the ring is
// the only allocation.
History::History(std::size_t capacity) : m_ring(std::max<std::size_t>(capacity, 1)) {}

void History::append(const HistorySample& sample)
{
    // When the ring is full, start + size wraps onto m_start itself: with capacity 3 and start 1,
    // the sample overwrites slot 1 and start moves to 2.
    const std::size_t slot = (m_start + m_size) % m_ring.size();
    m_ring[slot] = sample;
    if (m_size < m_ring.size())
        ++m_size;
    else
        m_start = (m_start + 1) % m_ring.size();
    ++m_appendCount;
}

void History::clear()
{
    m_start = 0;
    m_size = 0;
    m_appendCount = 0;
}

const HistorySample& History::at(std::size_t index) const
{
    assert(index < m_size);
    return m_ring[(m_start + index) % m_ring.size()];
}

// Lower-bound binary search over logical indices.
std::size_t History::firstAtOrAfter(std::int64_t msecs) const
{
    std::size_t low = 0;
    std::size_t high = m_size;
    while (low < high) {
        const std::size_t mid = low + (high - low) / 2;
        if (at(mid).msecsSinceEpoch < msecs)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

} // namespace ventaro
