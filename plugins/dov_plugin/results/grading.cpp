/*
 * Turns a mode and a rating into a grade by two tolerances, and decides by the centre of the
 * narrower rectangle whether two rectangles lie at the same place.
 */
#include "plugins/dov_plugin/results/grading.hpp"

#include "platform/vorn/values/image.hpp"

Grade grade(int16_t mode, double rating, double wrnTol, double errTol) {
    if (mode == 1)
        return Grade::Learn;
    if (mode != 2)
        return Grade::None;
    // The error limit is tested first, so it wins where both hold: with wrnTol 0.7 and errTol 0.4,
    // 0.4 is Error and 0.5 is Warning.
    if (rating <= errTol)
        return Grade::Error;
    return rating <= wrnTol ? Grade::Warning : Grade::Ok;
}

int16_t albumStatus(double rating, double wrnTol, double errTol) {
    switch (grade(2, rating, wrnTol, errTol)) {
    case Grade::Error: return 2;
    case Grade::Warning: return 1;
    default: return 0;
    }
}

namespace {

bool inside(double x, double y, const vorn::Drect& r) {
    return r.x0 <= x && x < r.x1 && r.y0 <= y && y < r.y1;
}

vorn::Dpnt centre(const vorn::Drect& r) {
    return {(r.x0 + r.x1) / 2.0, (r.y0 + r.y1) / 2.0};
}

// `wider` tells that `r` is the container; on equal sizes `r`'s centre is tested in `q`.
bool centreOfNarrowerInside(const vorn::Drect& r, const vorn::Drect& q, bool wider) {
    const vorn::Dpnt c = wider ? centre(q) : centre(r);
    return inside(c.x, c.y, wider ? r : q);
}

} // namespace

bool matches(const vorn::Drect& result, const vorn::Drect& query) {
    return centreOfNarrowerInside(result, query, result.width() > query.width()) ||
           centreOfNarrowerInside(result, query, result.height() > query.height());
}
