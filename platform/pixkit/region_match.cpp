/*
 * Pairs regions greedily: the regions of the first set choose in key order, and a partner once
 * taken is not given back, so the result depends on which set comes first. Candidates from the
 * second set are sorted by the column of their centre, which limits each search to a window of
 * maxdist on either side. What stays unpaired is reported as removed or added.
 */
#include "platform/pixkit/region_match.hpp"

#include <algorithm>
#include <cmath>

namespace pixkit {
namespace {

struct Candidate {
    int32_t key;
    // Points into the second set's map, which must outlive the matching unchanged.
    const KeyedRegion* entry;
    boost::gil::point<double> center;
    bool taken = false;
};

// The cheap tests come first, as overlapArea has to walk the runs of both regions.
bool qualifies(const KeyedRegion& a, const Candidate& b, double distance, const MatchTolerances& tolerances) {
    if (distance > tolerances.maxdist || colourDeviation(a.colour, b.entry->colour) > tolerances.maxdev)
        return false;
    const double areaA = a.region.getArea(), areaB = b.entry->region.getArea();
    // Multiplying instead of dividing copes with an area of 0. With maxaq 2, areas 100 and 50
    // still pass.
    if (std::max(areaA, areaB) > tolerances.maxaq * std::min(areaA, areaB))
        return false;
    const boost::gil::point<double> shift = a.region.getCenter() - b.center;
    const double shared =
        overlapArea(a.region, b.entry->region, int(std::floor(shift.x + 0.5)), int(std::floor(shift.y + 0.5)));
    // Areas 100 and 80 sharing 60 have a union of 120, a share of 0.5. Two empty regions have a
    // union of 0 and do not match.
    const double either = areaA + areaB - shared;
    return either > 0 && shared / either >= tolerances.minmatch;
}

} // namespace

double colourDeviation(bgr8_pixel_t a, bgr8_pixel_t b) {
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += double(int(a[c]) - int(b[c])) * (int(a[c]) - int(b[c]));
    return std::sqrt(sum);
}

RegionMatch matchRegions(const RegionSet& a, const RegionSet& b, const MatchTolerances& tolerances) {
    // The second set by the centres' columns, so that each region looks only at those within reach.
    std::vector<Candidate> candidates;
    for (const auto& [key, entry] : b.regions())
        candidates.push_back({key, &entry, entry.region.getCenter()});
    std::ranges::stable_sort(candidates, {}, [](const Candidate& c) { return c.center.x; });

    RegionMatch match;
    for (const auto& [key, entry] : a.regions()) {
        const boost::gil::point<double> center = entry.region.getCenter();
        const auto first = std::ranges::lower_bound(candidates, center.x - tolerances.maxdist, {},
                                                    [](const Candidate& c) { return c.center.x; });
        Candidate* best = nullptr;
        double bestDistance = 0;
        for (auto it = first; it != candidates.end() && it->center.x <= center.x + tolerances.maxdist; ++it) {
            const double distance = std::hypot(it->center.x - center.x, it->center.y - center.y);
            // Skips what cannot beat the best so far before the costly test; at equal distance the
            // smaller key wins.
            if (it->taken || (best && (distance > bestDistance || (distance == bestDistance && it->key > best->key))))
                continue;
            if (qualifies(entry, *it, distance, tolerances))
                best = &*it, bestDistance = distance;
        }
        if (!best) {
            match.removed.push_back(key);
            continue;
        }
        best->taken = true;
        match.pairs.push_back({key, best->key, colourDeviation(entry.colour, best->entry->colour)});
    }
    for (const Candidate& candidate : candidates) {
        if (!candidate.taken)
            match.added.push_back(candidate.key);
    }
    // The candidates were in column order, so the keys have to be sorted again.
    std::ranges::sort(match.added);
    return match;
}

} // namespace pixkit
