// The one-row position record of a remote camera device, which the remote data server keeps current for its
// listeners.
#pragma once

#include "platform/vorn/values/record.hpp"

namespace RemdataDef {
constexpr vorn::Field<vorn::Str> SrcKey{"SrcKey"};     ///< the source key under which the camera is known
constexpr vorn::Field<vorn::Drect> CamRect{"CamRect"}; ///< mm, in the remote's coordinates
constexpr vorn::Field<bool> Valid{"Valid"};
constexpr vorn::Field<bool> OneShot{"OneShot"}; ///< a single reported position, not the current one

inline vorn::Rcrddscr descriptor() {
    return {SrcKey, CamRect, Valid, OneShot};
}
} // namespace RemdataDef
