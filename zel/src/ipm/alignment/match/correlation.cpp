/*
 * Finds where a reference occurs in a projection by normalised correlation. `Reference::fill`
 * stores the pattern with its sums, and `Correlate::process` slides it along the test lines and
 * stores one squared coefficient per window in the ring. The searches then scan a window of that
 * ring and take the root only for the peaks they return, and `processPeakDetail` refines such a
 * peak to a fraction of a line. Thresholds are given as plain coefficients, so they are squared
 * before they are compared with the ring.
 */
#include "zel/src/ipm/alignment/match/correlation.hpp"

#include "platform/pixkit/sums.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"

#include <vector>

namespace zel::alignment {
namespace {

/// A refinement that moves a peak further than this many lines is worth a warning.
constexpr Line suspiciousRefinement = 5;

// The sign is 1 for an entry that enters a window and -1 for one that leaves it. All sums are
// integers, so adding and removing leaves no rounding error behind.
void add(CorrSumData& sums, const GpEntry& entry, int sign) {
    sums.channels[0] += sign * entry.red;
    sums.channels[1] += sign * entry.green;
    sums.channels[2] += sign * entry.blue;
    sums.squares += sign * (entry.red * entry.red + entry.green * entry.green + entry.blue * entry.blue);
}

/// `count` times the covariance of two sequences, each channel taken about its own mean.
double covariance(int64_t products, const CorrSumData& a, const CorrSumData& b, Line count) {
    // For one channel with the values 1, 2, 3 against itself, the products are 14 and the means
    // term is 6 * 6 / 3 = 12, which leaves 2, three times the variance of 2/3.
    const int64_t means = a.channels[0] * b.channels[0] + a.channels[1] * b.channels[1] + a.channels[2] * b.channels[2];
    return static_cast<double>(products) - static_cast<double>(means) / static_cast<double>(count);
}

// `process` reads 3 bytes for each entry through this, so an entry must consist of its three
// channel bytes without padding.
const uint8_t* bytesOf(const GpEntry* entries) {
    return reinterpret_cast<const uint8_t*>(entries);
}

CorrMaxData peakAt(Line position, double squared) {
    return {std::sqrt(squared), static_cast<double>(position), position};
}

} // namespace

void Reference::fill(GpSequence sequence, uint32_t id) {
    entries.assign(sequence.begin(), sequence.end());
    sums = Correlate::buildSum(entries);
    formatId = id;
}

// On failure the old entries and sums stay, so a caller must go by the state and not by the size.
// On success the state is still the caller's to set.
bool Reference::fill(const GlobProjection& projection, Line start, Line stop, uint32_t id) {
    const GpSequence sequence = projection.getSeq(start, stop);
    if (sequence.empty()) {
        MATCH_LOG(ERROR) << "Reference::fill() FAILED for start=" << start << " end=" << stop;
        state = State::None;
        return false;
    }
    fill(sequence, id);
    end = stop;
    return true;
}

void CorrResultRing::store(Line position, double value) {
    // The position must not be negative here, unlike in the reading operator. A slot does not
    // record its position, so one that is a whole capacity older reads as the newer value.
    m_Values[position % capacity()] = value;
    m_Last = position;
}

void CorrResultRing::clear() {
    std::ranges::fill(m_Values, 0.0);
    m_Last = 0;
}

CorrSequence CorrResultRing::copy(Line start, Line end) const {
    CorrSequence sequence{start};
    for (Line position = start; position < end; ++position)
        sequence.values.push_back((*this)[position]);
    return sequence;
}

std::ostream& operator<<(std::ostream& os, const CorrMaxData& peak) {
    return os << "peakpos=" << peak.peakPos << " precpos=" << peak.precisePos << " qual=" << peak.quality;
}

std::ostream& operator<<(std::ostream& os, const PeakList& peaks) {
    for (const CorrMaxData& peak : peaks)
        os << " [" << peak << "]";
    return os;
}

CorrSumData Correlate::buildSum(GpSequence sequence) {
    CorrSumData sums;
    for (const GpEntry& entry : sequence)
        add(sums, entry, 1);
    return sums;
}

Line Correlate::process(GpSequence test, const Reference& reference, Line startPos, CorrResultRing& ring,
                        ::pixkit::RowPool* pool) {
    const Line n = reference.size();
    // An empty reference has to be caught as well, because `n - 1` is used as a length below.
    if (n == 0 || std::ssize(test) < n) {
        MATCH_LOG(ERROR) << "Correlate::process FAILURE: testcnt=" << test.size() << " refcnt=" << n;
        return 0;
    }
    // 1000 test lines and a reference of 200 give 801 windows.
    const Line loops = std::ssize(test) - n + 1;
    MATCH_LOG(INFO) << "correlate testcnt=" << test.size() << " loops=" << loops;

    // Nearly all the time goes into the products, each a pass over the reference.
    const auto productAt = [&](Line k) {
        return ::pixkit::sum_products(bytesOf(&test[k]), bytesOf(reference.entries.data()), 3 * n);
    };
    constexpr Line fewWindows = 8, windowsPerJob = 16;
    std::vector<uint64_t> shared;
    if (pool && loops >= fewWindows) {
        shared.resize(loops);
        // Each index is written by one job alone, so the workers need no lock.
        pool->run(int(loops), windowsPerJob, [&](int top, int bottom, int) {
            for (int k = top; k < bottom; ++k)
                shared[k] = productAt(k);
        });
    }

    const double varRef = covariance(reference.sums.squares, reference.sums, reference.sums, n);
    // Starts one entry short. Each pass adds the window's last entry, uses the sums and removes
    // its first one, so their cost does not grow with the reference.
    CorrSumData window = buildSum(test.first(n - 1));
    for (Line k = 0; k < loops; ++k) {
        add(window, test[k + n - 1], 1);
        const uint64_t products = shared.empty() ? productAt(k) : shared[k];
        const double varTest = covariance(window.squares, window, window, n);
        const double cov = covariance(static_cast<int64_t>(products), window, reference.sums, n);
        // Without the check of `cov`, squaring would turn an inverted window into a match, and a
        // flat one would divide by zero. A covariance of 3 with variances of 2 and 8 stores 9 /
        // 16, a coefficient of 0.75.
        ring.store(startPos + k, varTest > 0 && varRef > 0 && cov > 0 ? cov * cov / (varTest * varRef) : 0.0);
        add(window, test[k], -1);
    }
    return loops;
}

CorrMaxData Correlate::searchBest(const CorrWindow& window) {
    double best = 0.0;
    Line bestPos = 0;
    for (Line position = window.start; position < window.start + window.count; ++position) {
        // The strict comparison keeps the first of equal results.
        if (window.ring[position] > best) {
            best = window.ring[position];
            bestPos = position;
        }
    }
    return peakAt(bestPos, best);
}

// With a `minCorr` of 0.5 the limit is 0.25, so 0.3, 0.49, 0.2, 0.36 give two peaks, of quality
// 0.7 and 0.6. Two maxima without a result below the limit between them count as one peak.
PeakList Correlate::searchPeaksSimple(const CorrWindow& window, double minCorr) {
    PeakList peaks;
    double top = 0.0; // of the run that the scan is in
    for (Line position = window.start; position < window.start + window.count; ++position) {
        const double value = window.ring[position];
        if (value < minCorr * minCorr) {
            top = 0.0;
        } else if (value > top) {
            if (top == 0.0)
                peaks.emplace_back();
            peaks.back() = peakAt(position, value);
            top = value;
        }
    }
    return peaks;
}

// The peak must lie within the window, since its index there starts both scans. With qualities
// 0.80, 0.90, 0.85 and a `topThres` of 0.9 the level is 0.81, the top is the last two points, and
// the offset is 0.04 / (0.09 + 0.04), about 0.31 lines.
void Correlate::processPeakDetail(const CorrWindow& window, const PeakCriteria& criteria, CorrMaxData& peak) {
    const auto q = [&](Line index) { return std::sqrt(window.ring[window.start + index]); };
    const Line index = peak.peakPos - window.start;
    const Line last = window.count - 1;
    double level = criteria.topThres * peak.quality;

    // The outermost points above the level. If not even the peak is, the top is the whole window.
    Line left = std::max<Line>(0, index - criteria.topRange);
    while (left <= index && q(left) <= level)
        ++left;
    Line right = std::min(index + criteria.topRange, last);
    while (right >= index && q(right) <= level)
        --right;
    left = left > index ? 0 : left;
    right = right < index ? last : right;

    level = std::min(level, 1.0);
    // The scans stop at the outermost points, so results between them may dip below the level.
    // Lowering it to the smallest keeps every weight from going negative.
    for (Line i = left; i <= right; ++i)
        level = std::min(level, q(i));

    double weight = 0.0;
    double moment = 0.0;
    for (Line i = left; i <= right; ++i) {
        weight += q(i) - level;
        moment += (q(i) - level) * static_cast<double>(i - index);
    }
    // Taken about the peak, so that a top of one point gives a whole line without rounding noise.
    const double offset = weight > 0 ? moment / weight : 0.0;
    peak.precisePos = static_cast<double>(peak.peakPos) + offset;

    MATCH_LOG(INFO) << "processPeakDetail startpos=" << window.start << " index=" << index << " qual=" << peak.quality
                    << " worklvl=" << level << " idxleft=" << left << " idxright=" << right
                    << " newpos=" << peak.precisePos;
    if (nearestLine(std::abs(offset)) > suspiciousRefinement)
        MATCH_LOG(WARNING) << "processPeakDetail oldpos=" << peak.peakPos << " newpos=" << peak.precisePos
                           << " idxleft=" << window.start + left << " idxright=" << window.start + right;
}

PeakList Correlate::calcPrecisePeaks(const CorrWindow& window, const PeakCriteria& criteria) {
    PeakList peaks = searchPeaksSimple(window, criteria.minCorr);
    for (CorrMaxData& peak : peaks)
        processPeakDetail(window, criteria, peak);
    return peaks;
}

} // namespace zel::alignment
