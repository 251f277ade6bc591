// The cameras' assignments to the channels of a multi-client port: camera id → channel name.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <algorithm>

namespace barcode {

/// Whether every assignment names one of the port's channels; a port without channels takes any.
inline bool assignsOnly(const vorn::Mstrpair& channels, const vorn::Mstrpair& assignment) {
    return channels.empty() || std::ranges::all_of(assignment, [&](const vorn::Strpair& pair) {
               return std::ranges::find(channels, pair.second, &vorn::Strpair::first) != channels.end();
           });
}

} // namespace barcode
