// What every generated wrapper includes. The types have the global names here under which scripts see them in
// pointer objects and error messages.
#pragma once

#include "python/runtime/main_loop.hpp"
#include "python/runtime/ports.hpp"

using int8 = std::int8_t;
using int16 = std::int16_t;
using int32 = std::int32_t;
using int64 = long long;
using uint8 = std::uint8_t;
using uint16 = std::uint16_t;
using uint32 = std::uint32_t;
using uint64 = unsigned long long;
using bool_t = std::uint32_t;

using Commque = vorn::commque;
using Image = vorn::image;
using Mdata = vorn::mdata;
using python::Pair;
using vorn::cltpctxt, vorn::Str, vorn::Strpair, vorn::Mstr, vorn::Mstrpair, vorn::Mrcrd, vorn::Rcrddscr;
using vorn::Lpnt, vorn::Dpnt, vorn::Lrect, vorn::Drect, vorn::Spair, vorn::Lpair, vorn::Dpair;
