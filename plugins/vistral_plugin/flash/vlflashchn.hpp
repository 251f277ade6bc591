// One flash lamp of the flash and iris selection: what it knows of a channel of the lamp port, and the camera and
// the combinations that the configuration gives the lamp.
#pragma once

#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/objects/assoc.hpp"

namespace vistral {

class vlflashcam;
struct vlflashcombi;

struct vlflashchn {
    ianaout::Client* port = nullptr; ///< the channel that carries these data
    vorn::assoc<vlflashchn, vlflashcam> camera{this};
    vorn::assoc<vlflashchn, vlflashcombi> combis{this};
    double actual = 0; ///< the value it last reported while open
    double target = 0; ///< what the setting under way gives it
    double wanted = 0; ///< the actual value, except while a toggle is weighed
    bool open = false;
    vorn::Str type; ///< the operator's name for it
    vorn::Str id;   ///< its channel's name

    /// The first camera linked to it, or null.
    vlflashcam* getCam() const { return camera.first(); }
};

} // namespace vistral
