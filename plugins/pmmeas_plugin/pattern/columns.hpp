// The columns of the three tables that define a print-mark pattern: mark types, marks and the role of each mark.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace pmmeas::columns {

inline constexpr vorn::Field<vorn::Str> TypId{"TypId"};
inline constexpr vorn::Field<vorn::Str> Shape{"Shape"};
inline constexpr vorn::Field<vorn::Dpnt> Extension{"Extension"};
inline constexpr vorn::Field<double> Coverage{"Coverage"};
inline constexpr vorn::Field<vorn::Str> PmId{"PmId"};
inline constexpr vorn::Field<vorn::Str> PuId{"PuId"};
inline constexpr vorn::Field<vorn::Dpnt> Position{"Position"};
inline constexpr vorn::Field<vorn::Str> Role{"Role"};

} // namespace pmmeas::columns
