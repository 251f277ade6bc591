// The record and image forms in which the format matching's results travel through ports.
#pragma once

#include "platform/vorn/values/record.hpp"
#include "zel/src/ipm/alignment/match/format_match_if.hpp"

#include <optional>

namespace zel::alignment {

// The records of `ialgsync`.
vorn::Mrcrd toMrcrd(const SyncFmt& format);
vorn::Mrcrd toMrcrd(const SignalData& signal);
vorn::Mrcrd toMrcrd(const AnchorData& anchor);
vorn::Mrcrd toMrcrd(const SyncCmd& command);
/// `Record` is one of those four, and `source` the peer that sent the row.
template <class Record>
Record fromMrcrd(vorn::Mrcrd::ConstRow row, const std::string& source);

/// The FormatInfo of `izelformat`.
vorn::Mrcrd toMrcrd(const BalancedFmt& format);
/// The Refdata of `ialgctrl`.
vorn::Mrcrd toMrcrd(const ReferenceData& reference);

/// One row of pixels with the entries' colours, and back from the first row of a colour image.
vorn::image writeToImage(const GpDataArray& projection);
std::optional<GpDataArray> readFromImage(const vorn::image& image);
/// One row of pixels, each holding a value in millionths with the high byte in blue.
vorn::image writeToImage(const CorrSequence& curve);

} // namespace zel::alignment
