// The columns of the values that an evaluation yields for each print unit, from the evaluation through the sensor to
// the automatic measurement.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace pmmeas::MeasValue {

inline constexpr vorn::Field<vorn::Str> PuId{"PuId"};
inline constexpr vorn::Field<int16_t> RegState{"RegState"};    ///< 0 no result, 1 measured, 2 not found
inline constexpr vorn::Field<vorn::Dpnt> Position{"Position"}; ///< µm, relative to the pattern
inline constexpr vorn::Field<int16_t> ImpState{"ImpState"};    ///< 0 none, 1 measured, 2 not usable
inline constexpr vorn::Field<double> StddevFt{"StddevFt"};
inline constexpr vorn::Field<double> CovrgHt1{"CovrgHt1"};
inline constexpr vorn::Field<double> CovrgHt2{"CovrgHt2"};

inline vorn::Rcrddscr descriptor() {
    return vorn::Rcrddscr({PuId, RegState, Position, ImpState, StddevFt, CovrgHt1, CovrgHt2});
}

} // namespace pmmeas::MeasValue
