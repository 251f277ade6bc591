// Turns a colour-distance image over so that the pixels closest to the mark's colour weigh most.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace pmmeas {

/// Each pixel becomes the area's largest value less its own.
class rimgnormop : public vorn::img2op {
public:
    rimgnormop() : img2op(vorn::ImageKind::Grey) {}
    int32_t exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                 const vorn::Lrect& to) override;
};

} // namespace pmmeas
