// Whether the pictures that a monitor shows may be stored as a position: only while none of the cameras that it
// shows live is left out of the cameras that may be stored from.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <algorithm>
#include <optional>

namespace monitor {

/// The cameras that a monitor's mixer knows, and each of its arrangements with the source it shows.
struct ShownSources {
    vorn::Mstr cameras;
    vorn::Mstrpair sources; ///< arrangement, source

    /// Whether `source` is one of the cameras and `allowed` does not list it.
    bool barred(const vorn::Str& source, const vorn::Mstr& allowed) const {
        return std::ranges::find(cameras, source) != cameras.end() &&
               std::ranges::find(allowed, source) == allowed.end();
    }

    bool storable(const vorn::Mstr& allowed) const {
        return std::ranges::none_of(sources,
                                    [&](const vorn::Strpair& source) { return barred(source.second, allowed); });
    }
};

/// What the mixer channel `display` shows, as it answers now; nothing without a channel.
template <class Display>
std::optional<ShownSources> shownBy(const Display* display) {
    if (!display)
        return std::nullopt;
    return ShownSources{display->getCamlist().value_or(vorn::Mstr{}), display->getSrclist().value_or(vorn::Mstrpair{})};
}

/// Whether the monitor of the mixer channel `display` may be stored from; never without a channel.
template <class Display>
bool storable(const Display* display, const vorn::Mstr& allowed) {
    const auto shown = shownBy(display);
    return shown && shown->storable(allowed);
}

} // namespace monitor
