// Camera pictures for the tests of the colour measurement: grabs of one textured web with a uniform patch, each
// shifted as a camera that does not stop at quite the same place would grab it, and pictures of unrelated noise.
#pragma once

#include "platform/vorn/values/image.hpp"

namespace test {

class Texture {
public:
    /// The colour of the patch, which covers (190, 140, 280, 215) of the reference picture.
    static constexpr vorn::rgb24 patchColour = vorn::rgb(120, 160, 90);

    Texture();

    /// The 752 x 572 grab whose content lies `dx`, `dy` pixels from the reference's (|dx|, |dy| up to 40).
    vorn::image grab(int32_t dx, int32_t dy) const;
    /// The reference picture of a grab: its centre 608 x 428, 72 pixels in from each edge.
    static vorn::image window(const vorn::image& grab);
    /// A 752 x 572 picture of random pixels, unlike any web.
    static vorn::image noise(uint32_t seed);

private:
    vorn::image web_;
};

} // namespace test
