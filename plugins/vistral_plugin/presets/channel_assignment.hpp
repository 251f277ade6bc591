// The channels of a camera: an assignment pairs each camera's source key with the name of a channel of a multiple
// client port (`CamMonAss` with the monitors, `CamPrstAss` with the preset units).
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <algorithm>

namespace vistral {

/// The channel that the assignment names for a camera; none without a pair or a channel of that name.
template <class Channels>
typename Channels::Channel* channelOf(const Channels& port, const vorn::Mstrpair& assignment, const vorn::Str& camera) {
    const auto pair = std::ranges::find(assignment, camera, &vorn::Strpair::first);
    return pair == assignment.end() ? nullptr : port.find(pair->second);
}

/// Whether every pair of the assignment names one of the configured channels (name, address); true without any.
inline bool namesChannels(const vorn::Mstrpair& channels, const vorn::Mstrpair& assignment) {
    if (channels.empty())
        return true;
    return std::ranges::all_of(assignment, [&](const vorn::Strpair& pair) {
        return std::ranges::find(channels, pair.second, &vorn::Strpair::first) != channels.end();
    });
}

} // namespace vistral
