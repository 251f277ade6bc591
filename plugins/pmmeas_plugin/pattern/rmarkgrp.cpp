/*
 * Keeps register marks and their group pointing at each other, whichever is destroyed first, and
 * derives the group's mean positions from its marks. Linking and unlinking refresh the nominal
 * mean at once; the measured mean, colour and deviation are computed on call from the images
 * assigned to the marks.
 */
#include "plugins/pmmeas_plugin/pattern/rmarkgrp.hpp"

#include <algorithm>

namespace pmmeas {

rmarkdef::~rmarkdef() {
    if (group)
        group->unlink(*this);
}

rmarkgrp::~rmarkgrp() {
    for (rmarkdef* mark : marks_)
        mark->group = nullptr;
}

void rmarkgrp::link(rmarkdef& mark) {
    if (mark.group)
        return;
    marks_.push_back(&mark);
    mark.group = this;
    // The mean uses the position the mark has now; a later change of position does not count until
    // the next link or unlink.
    posdef_compute();
}

void rmarkgrp::unlink(rmarkdef& mark) {
    if (mark.group != this)
        return;
    std::erase(marks_, &mark);
    mark.group = nullptr;
    posdef_compute();
}

void rmarkgrp::posdef_compute() {
    vorn::Dpnt sum;
    for (const rmarkdef* mark : marks_)
        sum = sum + mark->position;
    posDef_ = marks_.empty() ? vorn::Dpnt{} : vorn::Dpnt{sum.x / marks_.size(), sum.y / marks_.size()};
}

void rmarkgrp::posact_compute() {
    posAct = deviation = {};
    colour = {};
    regState = 0;
    vorn::Dpnt sum;
    std::array<double, 3> colours{};
    for (const rmarkdef* mark : marks_) {
        // One mark not found voids the whole result: the values stay at the zeros set above.
        if (!mark->found()) {
            regState = -1;
            return;
        }
        sum = sum + mark->assigned->patternPos;
        for (size_t i = 0; i < 3; ++i)
            colours[i] += mark->assigned->colour[i];
    }
    if (marks_.empty())
        return;
    const double n = double(marks_.size());
    posAct = {sum.x / n, sum.y / n};
    for (size_t i = 0; i < 3; ++i)
        colour[i] = colours[i] / n;
    deviation = posAct - posDef_;
}

double rmarkgrp::syncpttrn_test() const {
    if (marks_.size() <= 2)
        return 0;
    double largest = 0;
    for (size_t j = 1; j < marks_.size(); ++j) {
        for (size_t k = 0; k < j; ++k) {
            const vorn::Dpnt d = marks_[j]->position - marks_[k]->position;
            largest = std::max(largest, d.x * d.x + d.y * d.y);
        }
    }
    return largest;
}

} // namespace pmmeas
