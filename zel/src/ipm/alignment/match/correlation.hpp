// One-dimensional correlation: a reference slides along a projection, the results go into a ring
// addressed by position, and the ring's peaks are where the reference occurs.
#pragma once

#include "zel/src/ipm/alignment/match/projection.hpp"

#include "platform/pixkit/row_pool.hpp"

#include <array>
#include <iosfwd>

namespace zel::alignment {

struct CorrSumData {
    std::array<int64_t, 3> channels{}; ///< red, green, blue
    int64_t squares = 0;               ///< of all three
};

/// A pattern cut out of a projection.
struct Reference {
    enum class State {
        None,        ///< never cut, or the last cut failed
        Provisional, ///< cut at an assumed format end
        Confirmed,   ///< cut at a format end that was found
        Valid,       ///< cut on command
    };

    GpDataArray entries;
    CorrSumData sums;
    State state = State::None;
    uint32_t formatId = 0; ///< of the format that it was cut from
    Line end = 0;          ///< one past its last line

    /// Takes the entries; the state is left to the caller.
    void fill(GpSequence sequence, uint32_t id = 0);
    /// Cuts the lines `start` to `stop` - 1. If they are not held, the state becomes None.
    bool fill(const GlobProjection& projection, Line start, Line stop, uint32_t id);

    Line size() const { return std::ssize(entries); }
};

/// A copy of a stretch of results, for display.
struct CorrSequence {
    Line start = 0;
    std::vector<double> values;
};

/// The latest results, as squared correlation coefficients.
class CorrResultRing {
public:
    explicit CorrResultRing(size_t capacity = 1) : m_Values(capacity) {}

    double operator[](Line position) const { return position < 0 ? 0.0 : m_Values[position % capacity()]; }
    void store(Line position, double value);
    void clear();

    Line capacity() const { return std::ssize(m_Values); }
    /// The position stored last; 0 in an empty ring.
    Line lastPosition() const { return m_Last; }
    CorrSequence copy(Line start, Line end) const;

private:
    std::vector<double> m_Values;
    Line m_Last = 0;
};

/// A peak of the results.
struct CorrMaxData {
    double quality = 0.0; ///< the coefficient itself, not its square
    double precisePos = 0.0;
    Line peakPos = 0;
};

using PeakList = std::vector<CorrMaxData>;

std::ostream& operator<<(std::ostream& os, const CorrMaxData& peak);
std::ostream& operator<<(std::ostream& os, const PeakList& peaks);

/// What counts as a peak, and as its top.
struct PeakCriteria {
    double minCorr;
    double topThres; ///< the top is what lies above this share of the peak's quality ...
    int topRange;    ///< ... and no further from the peak than this
};

/// The positions `start` to `start` + `count` - 1 of a ring.
struct CorrWindow {
    const CorrResultRing& ring;
    Line start;
    Line count;
};

namespace Correlate {

CorrSumData buildSum(GpSequence sequence);

/// Correlates the reference with every window of `test`, and stores the results from `startPos` on.
/// A flat or an inverted window gives 0. Returns the number of windows. With a pool, its workers share the windows'
/// products with the reference, which are exact, so that the results are the same.
Line process(GpSequence test, const Reference& reference, Line startPos, CorrResultRing& ring,
             ::pixkit::RowPool* pool = nullptr);

/// The first of the highest results, however low; all zero if there is none above 0.
CorrMaxData searchBest(const CorrWindow& window);
/// The highest result of every run that reaches `minCorr`, in ascending position.
PeakList searchPeaksSimple(const CorrWindow& window, double minCorr);
/// Moves the precise position to the centroid of the peak's top.
void processPeakDetail(const CorrWindow& window, const PeakCriteria& criteria, CorrMaxData& peak);
/// The simple peaks with their precise positions.
PeakList calcPrecisePeaks(const CorrWindow& window, const PeakCriteria& criteria);

} // namespace Correlate
} // namespace zel::alignment
