// One sample's register and impression values of a print unit, as a mark sensor's result row gives them, and their
// sums over the samples of one measurement.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <cstdint>

namespace pmmeas {

/// Taken is 1 when the row has a register state, successful when it was measured.
struct RegSample {
    int16_t taken = 0;
    int16_t successful = 0;
    vorn::Dpnt position; ///< µm; a sum over the samples in an accumulator

    /// From `RegState`: 0 nothing, 1 measured, anything else taken and failed.
    static RegSample read(const vorn::Mrcrd& rows, size_t row);
};

struct ImpSample {
    int16_t taken = 0;
    int16_t successful = 0;
    double stddevFt = 0;
    double covrgHt1 = 0;
    double covrgHt2 = 0;

    /// From `ImpState`, as for the register.
    static ImpSample read(const vorn::Mrcrd& rows, size_t row);
};

} // namespace pmmeas
