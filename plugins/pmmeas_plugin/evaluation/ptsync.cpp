/*
 * Searches by brute force over ordered pairs of candidates that stand for the first two marks.
 * Each pair passes a distance gate, then predicts the other marks through a provisional
 * pattern-to-image transform, and only complete placements are measured and compared by colour.
 * Measuring works on the shared pool, where candidates already flagged as measured are left alone.
 * The final transform runs the other way and is fitted to all marks of the winner.
 */
#include "plugins/pmmeas_plugin/evaluation/ptsync.hpp"

#include <algorithm>
#include <cmath>

namespace pmmeas {

int ptsync::config(double syncTol, double zoomTol) {
    if (syncTol < 0 || zoomTol < 0)
        return -1;
    syncTol_ = syncTol;
    zoomTol_ = zoomTol;
    return 0;
}

SyncResult ptsync::match(const std::vector<rmarkdef*>& syncMarks, std::vector<rmarkimg>& pool,
                         const std::vector<size_t>& candidates, double zoom, vorn::Dpnt ratio,
                         const MeasureCandidate& measure) const {
    SyncResult result;
    if (syncMarks.size() < 2 || candidates.size() < syncMarks.size())
        return result;
    const vorn::Dpnt d = syncMarks[1]->position - syncMarks[0]->position;
    const double d0 = d.x * d.x + d.y * d.y;
    // Squared lengths are compared, which saves the roots. With a zoom of 2, a tolerance of 0.1
    // and marks 10 units apart, d0 is 100 and the bounds are 324 and 484, that is 18 to 22 pixels.
    const double lowest = std::pow((1 - zoomTol_) * zoom, 2) * d0;
    const double highest = std::pow((1 + zoomTol_) * zoom, 2) * d0;
    const std::vector<vorn::Dpnt> pair{syncMarks[0]->position, syncMarks[1]->position};

    // One above the largest clamped spread, so the first valid placement is accepted.
    int best = 256;
    std::vector<size_t> placed(syncMarks.size());
    for (size_t i : candidates) {
        for (size_t j : candidates) {
            if (i == j)
                continue;
            const vorn::Dpnt pi = pool[i].imagePos, pj = pool[j].imagePos;
            const double dx = (pj.x - pi.x) * ratio.x, dy = (pj.y - pi.y) * ratio.y;
            const double distance = dx * dx + dy * dy;
            if (distance < lowest || distance > highest)
                continue;
            cotransf toImage;
            const std::vector<vorn::Dpnt> images{pi, pj};
            const double f = toImage.config(1, pair, {1, 1}, images, ratio);
            placed[0] = i;
            placed[1] = j;
            bool placedAll = true;
            for (size_t k = 2; k < syncMarks.size() && placedAll; ++k) {
                const vorn::Dpnt predicted = toImage.exec(syncMarks[k]->position);
                // f is the fitted scale, so it turns the tolerance from pattern units into pixels;
                // dividing by the ratio makes the accepted area an ellipse on non-square pixels.
                const double rx = f * syncTol_ / ratio.x, ry = f * syncTol_ / ratio.y;
                std::optional<size_t> taken;
                for (size_t c : candidates) {
                    if (std::find(placed.begin(), placed.begin() + k, c) != placed.begin() + k)
                        continue;
                    const double ox = (pool[c].imagePos.x - predicted.x) / rx;
                    const double oy = (pool[c].imagePos.y - predicted.y) / ry;
                    if (ox * ox + oy * oy > 1)
                        continue;
                    if (taken) {
                        // Two candidates in reach leave the mark undecided, and the whole
                        // placement is dropped rather than one of them chosen.
                        placedAll = false;
                        break;
                    }
                    taken = c;
                }
                if (!taken)
                    placedAll = false;
                else
                    placed[k] = *taken;
            }
            if (!placedAll)
                continue;

            bool allValid = true;
            for (size_t c : placed) {
                if (!pool[c].measured && !measure(pool[c])) {
                    // state and assignment may still hold an earlier placement here and transform
                    // is not fitted, so failed has to be looked at first.
                    result.failed = true;
                    return result;
                }
                allValid = allValid && pool[c].valid;
            }
            if (!allValid)
                continue;
            double spread = 0;
            for (size_t a = 1; a < placed.size(); ++a)
                for (size_t b = 0; b < a; ++b)
                    for (size_t ch = 0; ch < 3; ++ch)
                        spread = std::max(spread, std::abs(pool[placed[a]].colour[ch] - pool[placed[b]].colour[ch]));
            // The fraction is cut off: spreads of 12.3 and 12.9 both become 12 and count as a tie.
            const int s = std::clamp(int(spread), 0, 255);
            if (s < best) {
                best = s;
                result.state = SyncResult::Unique;
                result.assignment = placed;
            } else if (s == best) {
                // A later placement with a smaller spread makes the state Unique again.
                result.state = SyncResult::Ambiguous;
            }
        }
    }
    if (result.state != SyncResult::Unique) {
        result.assignment.clear();
        return result;
    }
    std::vector<vorn::Dpnt> images, nominal;
    for (size_t k = 0; k < syncMarks.size(); ++k) {
        images.push_back(pool[result.assignment[k]].imagePos);
        nominal.push_back(syncMarks[k]->position);
    }
    result.transform.config(1, images, ratio, nominal, {1, 1});
    return result;
}

} // namespace pmmeas
