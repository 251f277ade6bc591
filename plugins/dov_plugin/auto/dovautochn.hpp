// What the automatic sequencer keeps of each camera of its preset port: whether the camera is ready, its ranges and
// the focus that it was found at.
#pragma once

#include "platform/vorn/values/record.hpp"

/// The data of one camera-preset channel; the channel's name is the camera's source key.
struct dovautochn {
    bool ready = false; ///< every axis and flash of the camera is in its ready list
    /// `RangeDef` rows, empty until queried and emptied at every ready-list change.
    vorn::Mrcrd positionRanges;
    vorn::Mrcrd flashRanges;
    bool focusKnown = false; ///< until a clean-up forgets it
    double focus = 0.0;
};
