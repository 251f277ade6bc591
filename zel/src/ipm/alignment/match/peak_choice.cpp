/*
 * Chooses a format's end among correlation peaks, in two ways. One looks around a known expected
 * end and weighs nearness against quality. The other looks for two peaks a valid length apart and
 * needs the peaks in ascending order of position. Neither keeps any state, and both return nothing
 * rather than guess.
 */
#include "zel/src/ipm/alignment/match/peak_choice.hpp"

#include "zel/src/ipm/alignment/match/match_log.hpp"

#include <ranges>

namespace zel::alignment {
namespace {

/// Qualities that differ by no more than this share of the better one count as equal.
constexpr double qualTolerance = 0.05;

bool clearlyDiffer(const CorrMaxData& a, const CorrMaxData& b) {
    return std::abs(a.quality - b.quality) > qualTolerance * std::max(a.quality, b.quality);
}

} // namespace

std::optional<CorrMaxData> findBestPeak(const PeakList& peaks, Line expected, Line range) {
    MATCH_LOG(INFO) << "GlobCorrMatcher::findBestPeak() minmatch=" << expected - range
                    << " maxmatch=" << expected + range;
    const CorrMaxData* left = nullptr;
    const CorrMaxData* right = nullptr;
    const CorrMaxData* best = nullptr;
    // A distance equal to the range means that no peak was found on that side.
    Line distLeft = range;
    Line distRight = range;
    for (const CorrMaxData& peak : peaks) {
        const Line early = expected - nearestLine(peak.precisePos);
        if (std::abs(early) >= range)
            continue;
        // A peak exactly at the expected line counts for both sides, with distance 0, which is why
        // the tie check below leaves out 0.
        if (early >= 0 && early < distLeft) {
            left = &peak;
            distLeft = early;
        }
        if (early <= 0 && -early < distRight) {
            right = &peak;
            distRight = -early;
        }
        if (!best || peak.quality > best->quality)
            best = &peak;
    }
    if (!best) {
        MATCH_LOG(WARNING) << "GlobCorrMatcher::findBestPeak favlist empty - peaklist:" << peaks;
        return std::nullopt;
    }

    const CorrMaxData* nearest = distRight < distLeft ? right : left;
    // Some peak is in range here, so equal distances mean that both pointers are set.
    if (distLeft == distRight && distLeft != 0) {
        if (!clearlyDiffer(*left, *right)) {
            MATCH_LOG(WARNING) << "GlobCorrMatcher::findBestPeak NOT DECIDABLE leftq=" << left->quality
                               << " rightq=" << right->quality;
            return std::nullopt;
        }
        nearest = left->quality > right->quality ? left : right;
    }
    // With 8000 expected, a peak at 7995 of quality 0.80 wins over one at 8020 of 0.83, but loses
    // if that one has 0.90.
    if (!clearlyDiffer(*best, *nearest))
        return *nearest;
    MATCH_LOG(WARNING) << "GlobCorrMatcher::findBestPeak QUALMATCH BEFORE DISTMATCH qmq=" << best->quality
                       << " dmq=" << nearest->quality;
    return *best;
}

std::optional<PeakPair> findFormatPeaks(const PeakList& peaks, double expected, double validLen, double fmtLen,
                                        double range) {
    MATCH_LOG(INFO) << "GlobCorrMatcher::findFormatPeaks() minlen=" << validLen - range
                    << " maxlen=" << validLen + range;
    const auto distance = [&](const CorrMaxData& peak) {
        return std::min(std::abs(expected - peak.precisePos), std::abs(expected - fmtLen - peak.precisePos));
    };
    for (auto later = peaks.rbegin(); later != peaks.rend(); ++later) {
        auto partner = peaks.rend();
        for (auto earlier = later + 1; earlier != peaks.rend(); ++earlier) {
            const double length = later->precisePos - earlier->precisePos;
            // Going back, the lengths only grow, so no earlier peak can fit any more.
            if (length >= validLen + range)
                break;
            if (length > validLen - range)
                partner = earlier;
        }
        if (partner != peaks.rend())
            return PeakPair{*std::ranges::min_element(later, partner, {}, distance),
                            later->precisePos - partner->precisePos};
    }
    return std::nullopt;
}

} // namespace zel::alignment
