// The records that the automatic measurement's clients see, as its interface declares them: the acquired measurement
// objects, the measurement locations, the values of a measurement, and the rows of their requests.
#pragma once

#include "ifaces/pmmeas_ifc/ipmmeas.hpp"

namespace pmmeas::records {

inline constexpr auto& MobjId = ipmmeas::Acquire::MobjId; ///< (location, print unit)
inline constexpr auto& UsgType = ipmmeas::Acquire::UsgType;
inline constexpr auto& Mode = ipmmeas::ReqmodeData::Mode;
inline constexpr auto& Print = ipmmeas::ReqsttData::Print;

inline constexpr auto& MlocId = ipmmeas::MeasLoc::MlocId;
inline constexpr auto& Location = ipmmeas::MeasLoc::Location; ///< mm
inline constexpr auto& LaneId = ipmmeas::MeasLoc::LaneId;
inline constexpr auto& Side = ipmmeas::MeasLoc::Side;
inline constexpr auto& Usage = ipmmeas::MeasLoc::Usage; ///< (feature, couple)
inline constexpr auto& Pulist = ipmmeas::MeasLoc::Pulist;
inline constexpr auto& AlignPu = ipmmeas::MeasLoc::AlignPu;

inline constexpr auto& PuId = ipmmeas::RegValue::PuId;
inline constexpr auto& TotalCnt = ipmmeas::RegValue::TotalCnt;
inline constexpr auto& SuccCnt = ipmmeas::RegValue::SuccCnt;
inline constexpr auto& Position = ipmmeas::RegValue::Position; ///< µm
inline constexpr auto& StddevFt = ipmmeas::ImpValue::StddevFt;
inline constexpr auto& CovrgHt1 = ipmmeas::ImpValue::CovrgHt1;
inline constexpr auto& CovrgHt2 = ipmmeas::ImpValue::CovrgHt2;

inline vorn::Rcrddscr acquire() {
    return ipmmeas::rdfAcquire();
}
inline vorn::Rcrddscr measloc() {
    return ipmmeas::rdfMeasLoc();
}
inline vorn::Rcrddscr regvalue() {
    return ipmmeas::rdfRegValue();
}
inline vorn::Rcrddscr impvalue() {
    return ipmmeas::rdfImpValue();
}

} // namespace pmmeas::records
