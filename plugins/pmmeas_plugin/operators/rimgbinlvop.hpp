// Finds the grey level that best splits the pixels of an area into two classes, and rates how clearly they part.
#pragma once

#include "platform/vorn/images/operator.hpp"

namespace pmmeas {

class rimgbinlvop : public vorn::img1op {
public:
    rimgbinlvop() : img1op(vorn::ImageKind::Grey) {}

    /// How many standard deviations a class must keep from the split before it counts as clear.
    void config(double bound) { bound_ = bound; }
    int32_t exec(const vorn::image& picture, const vorn::Lrect& area) override;

    /// The first value of the upper class.
    int32_t level() const { return level_; }
    /// 0 (no split) ... 1 (clear split).
    double quality() const { return quality_; }

private:
    double bound_ = 1.3;
    int32_t level_ = 0;
    double quality_ = 0;
};

} // namespace pmmeas
