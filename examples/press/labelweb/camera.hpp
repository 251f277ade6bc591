// What a line camera makes of the print: moved a little, softened by the lens, lit unsteadily, and noisy.
#pragma once

#include "platform/pixkit/image.hpp"

#include <vector>

namespace labelweb {

/// How one repeat passed the camera.
struct Exposure {
    double shiftX = 0; ///< pixels to the right
    double shiftY = 0; ///< pixels down
    double gain = 1;
};

class Camera {
public:
    /// Wander and drift repeat after this many pictures, so that a multiple of it plays as a smooth loop.
    static constexpr int cycle = 12;

    explicit Camera(uint32_t seed);

    Exposure exposure(int picture) const;
    /// The print repeats along the web and goes on plainly to both sides. May be called on several threads.
    pixkit::bgr8_image_t take(const pixkit::bgr8c_view_t& print, int picture) const;

private:
    uint32_t mSeed;
    double mWanderPhase, mDriftPhase, mSubPixelPhase; ///< 0 to 1
    std::vector<float> mNoise;                        ///< each line takes a stretch of it
};

} // namespace labelweb
