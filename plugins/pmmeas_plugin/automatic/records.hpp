// The records that the automatic measurement's clients see: the acquired measurement objects, the measurement
// locations, the values of a measurement, and the rows of their requests.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace pmmeas::records {

inline constexpr vorn::Field<vorn::Strpair> MobjId{"MobjId"}; ///< (location, print unit)
inline constexpr vorn::Field<vorn::Mstr> UsgType{"UsgType"};
inline constexpr vorn::Field<int16_t> Mode{"Mode"};
inline constexpr vorn::Field<bool> Print{"Print"};

inline constexpr vorn::Field<vorn::Str> MlocId{"MlocId"};
inline constexpr vorn::Field<vorn::Dpnt> Location{"Location"}; ///< mm
inline constexpr vorn::Field<vorn::Str> LaneId{"LaneId"};
inline constexpr vorn::Field<int16_t> Side{"Side"};
inline constexpr vorn::Field<vorn::Mstrpair> Usage{"Usage"}; ///< (feature, couple)
inline constexpr vorn::Field<vorn::Mstr> Pulist{"Pulist"};
inline constexpr vorn::Field<vorn::Mstr> AlignPu{"AlignPu"};

inline constexpr vorn::Field<vorn::Str> PuId{"PuId"};
inline constexpr vorn::Field<int16_t> TotalCnt{"TotalCnt"};
inline constexpr vorn::Field<int16_t> SuccCnt{"SuccCnt"};
inline constexpr vorn::Field<vorn::Dpnt> Position{"Position"}; ///< µm
inline constexpr vorn::Field<double> StddevFt{"StddevFt"};
inline constexpr vorn::Field<double> CovrgHt1{"CovrgHt1"};
inline constexpr vorn::Field<double> CovrgHt2{"CovrgHt2"};

inline vorn::Rcrddscr acquire() {
    return {MobjId, UsgType};
}
inline vorn::Rcrddscr measloc() {
    return {MlocId, Location, LaneId, Side, Usage, Pulist, AlignPu};
}
inline vorn::Rcrddscr regvalue() {
    return {PuId, TotalCnt, SuccCnt, Position};
}
inline vorn::Rcrddscr impvalue() {
    return {PuId, TotalCnt, SuccCnt, StddevFt, CovrgHt1, CovrgHt2};
}

} // namespace pmmeas::records
