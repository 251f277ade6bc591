// Projections: an image reduced to one mean colour per line, or per column, and the stores for them.
#pragma once

#include "zel/src/ipm/alignment/match/line.hpp"

#include <span>
#include <vector>

namespace zel::alignment {

/// One mean colour. It carries no key, so that a run of entries is a run of bytes to correlate over.
struct GpEntry {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;

    bool operator==(const GpEntry&) const = default;
};
static_assert(sizeof(GpEntry) == 3);

/// Consecutive entries of a projection.
using GpDataArray = std::vector<GpEntry>;
using GpSequence = std::span<const GpEntry>;

/// The latest stretch of a projection that grows without end, addressed by line.
class GlobProjection {
public:
    explicit GlobProjection(size_t capacity = 0) : m_Capacity(static_cast<Line>(capacity)), m_Entries(2 * capacity) {}

    /// Appends the entries of the lines from `first` on. After a gap, the older lines are forgotten.
    void insert(Line first, GpSequence entries);

    /// The lines `start` to `stop` - 1, valid until the next insert. Empty, with an error in the log,
    /// unless all are held.
    GpSequence getSeq(Line start, Line stop) const;

    Line oldest() const { return m_Begin; }

private:
    Line m_Capacity;
    GpDataArray m_Entries; ///< the ring twice over, so that no stretch is split by its end
    Line m_Begin = 0;
    Line m_End = 0;
};

} // namespace zel::alignment
