// Pairs the regions of two sets that show the same thing: a region of the first set and one of the second that lie
// close, look alike in colour, size and shape.
#pragma once

#include "platform/pixkit/region_set.hpp"

#include <vector>

namespace pixkit {

struct MatchTolerances {
    double minmatch = 0.5; ///< least share of the union that the two cover together, centres laid on each other
    double maxdist = 100;  ///< pixels between the centres
    double maxdev = 50;    ///< Euclidean distance of the mean colours
    double maxaq = 2.0;    ///< largest quotient of the larger area over the smaller
};

struct RegionPair {
    int32_t a;
    int32_t b;
    double deviation; ///< of the mean colours
};

struct RegionMatch {
    std::vector<RegionPair> pairs; ///< in the key order of the first set
    std::vector<int32_t> added;    ///< keys of the second set without a partner
    std::vector<int32_t> removed;  ///< keys of the first set without a partner
    std::size_t count() const { return pairs.size(); }
};

/// The Euclidean distance of two colours.
double colourDeviation(bgr8_pixel_t a, bgr8_pixel_t b);

/// Each region of `a` in key order takes, of the regions of `b` still free that qualify, the one whose centre lies
/// nearest to its own.
RegionMatch matchRegions(const RegionSet& a, const RegionSet& b, const MatchTolerances& tolerances = {});

} // namespace pixkit
