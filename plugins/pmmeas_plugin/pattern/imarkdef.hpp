// An impression mark of the pattern: a full-tone, half-tone or substrate patch, and what its latest measurement found.
#pragma once

#include "platform/vorn/values/image.hpp"
#include "plugins/pmmeas_plugin/pattern/printmrktyp.hpp"

#include <array>

namespace pmmeas {

class imarkgrp;

using Colour = std::array<double, 3>; ///< red, green, blue, as the mean colour of a mark image

class imarkdef {
public:
    vorn::Str id;
    vorn::Dpnt position;
    const printmrktyp* type = nullptr;
    imarkgrp* group = nullptr; ///< none for a substrate mark

    Colour mean{};
    Colour stddev{};
    double distMean = 0; ///< of the colour distance to the substrate
    double distStddev = 0;
    vorn::Lrect window; ///< the measuring window used, in image pixels

    /// Measures the colours inside the type's measuring window at the mark's place, moved by its print unit's
    /// `deviation`; `t` maps the pattern onto the image. A diagnosis image gets the distance image at the window. -1
    /// without a type.
    int measure(const vorn::image& picture, vorn::image* diagnosis, const Colour& substrate, vorn::Dpnt deviation,
                const cotransf& t);
};

} // namespace pmmeas
