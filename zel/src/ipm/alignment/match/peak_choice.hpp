// Which of several correlation peaks is the end of a format.
#pragma once

#include "zel/src/ipm/alignment/match/correlation.hpp"

#include <optional>

namespace zel::alignment {

/// The peak nearest to `expected` and less than `range` from it, unless another is clearly better.
/// Nothing if there is none, or if two that are about equally good lie equally far on either side.
std::optional<CorrMaxData> findBestPeak(const PeakList& peaks, Line expected, Line range);

struct PeakPair {
    CorrMaxData end;
    double length;
};

/// For when the expected end cannot be trusted: finds the latest two peaks that lie `validLen` apart,
/// give or take less than `range`. Of the peaks after the earlier one, up to the later one, it picks
/// the nearest to `expected` or to the format's expected start, `fmtLen` before that.
std::optional<PeakPair> findFormatPeaks(const PeakList& peaks, double expected, double validLen, double fmtLen,
                                        double range);

} // namespace zel::alignment
