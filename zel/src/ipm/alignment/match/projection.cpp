/*
 * Keeps the latest lines of a growing projection in a ring that is stored twice, so that a stretch
 * can be handed out as one span.
 */
#include "zel/src/ipm/alignment/match/projection.hpp"

#include "zel/src/tools/log.hpp"

#include <cassert>

namespace zel::alignment {

void GlobProjection::insert(Line first, GpSequence entries) {
    assert(first >= 0 && m_Capacity > 0);
    if (first != m_End)
        m_Begin = first;
    m_End = first + std::ssize(entries);
    // An insert longer than the capacity overwrites its own first lines.
    m_Begin = std::max(m_Begin, m_End - m_Capacity);

    Line slot = first % m_Capacity;
    for (const GpEntry& entry : entries) {
        m_Entries[slot] = m_Entries[slot + m_Capacity] = entry;
        if (++slot == m_Capacity)
            slot = 0;
    }
}

GpSequence GlobProjection::getSeq(Line start, Line stop) const {
    if (stop <= start) {
        ZEL_LOG(ERROR) << "GlobProjection::copy() startkey=" << start << " larger than stopkey=" << stop - 1;
        return {};
    }
    if (start < m_Begin || stop > m_End) {
        ZEL_LOG(ERROR) << "GlobProjection::copy() startkey=" << start << " or stopkey=" << stop - 1 << " not found";
        return {};
    }
    return GpSequence(m_Entries).subspan(start % m_Capacity, stop - start);
}

} // namespace zel::alignment
