// Settings with which an alignment locks on to the SyntheticWeb: formats of 1000 lines, ranges of 50
// lines, frames of 512 x 100 and format images of 432 x 1000. Start it with the offset 0.0.
#pragma once

#include "zel/src/frmw/attributes.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

namespace zel::alignment::testing {

/// The layout of the one channel "ipm0".
inline vorn::Mrcrd syntheticMapping() {
    return mapping_to_mrcrd({{"ipm0", 0, -64.0}, {"ipm0", 512, 64.0}});
}

/// All but the port addresses.
inline frmw::ZelAttributes syntheticAttributes(const std::string& acqChannel) {
    return {{"Enable", "job"},
            {"IpmId", "ipm0"},
            {"IpmMapping", syntheticMapping()},
            {"ResV", 0.25},
            {"FormatLength", 250.0},
            {"FormatWidth", 100.0},
            {"AcqChannel", acqChannel},
            {"AcqLinesPerFrame", 100u},
            {"AcqMaxLinesPerFormat", 2000u},
            {"AcqLinesBuffered", 8000u},
            {"MatchRange", uint16_t{5}},
            {"SignalRange", uint16_t{5}},
            {"LengthRange", uint16_t{5}},
            {"MinGlobCorr", 0.7},
            {"MinAnchorCorr", 0.7},
            {"PeakTopThres", 0.9},
            {"WrpNofThreads", uint16_t{2}}};
}

} // namespace zel::alignment::testing
