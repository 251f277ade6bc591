// Finding the correlation patch while learning, and the offset of later images to it.
#include "platform/vorn/images/correlation.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/maxima.hpp"
#include "platform/vorn/images/statistics.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"
#include "plugins/dov_plugin/engine/peak_regions.hpp"
#include "plugins/dov_plugin/engine/texture_op.hpp"

#include <ctime>

using namespace vorn;

namespace {

constexpr int32_t candidatesPerCall = 5;
constexpr int32_t maxCandidates = 500;
constexpr int32_t fullScaleReach = 4; ///< the neighbourhood of the full-scale patch test
constexpr int32_t fineSearch = 5;     ///< positions per axis

/// A byte threshold from a share of 255, wrapping as a byte does.
uint8_t shareOf255(double share) {
    return uint8_t(int64_t(std::trunc(255.0 * share)));
}

Lrect around(Lpnt centre, int32_t reach) {
    return {centre.x - reach, centre.y - reach, centre.x + reach + 1, centre.y + reach + 1};
}

bool halved(const image& source, const Lrect& area, image& half) {
    rgbzoomop zoom;
    return half.redef(ImageKind::Bgr, area.width() / 2, area.height() / 2) &&
           image_filter(zoom, source, area, half) >= 0;
}

uint32_t now() {
    return uint32_t(std::time(nullptr));
}

} // namespace

DOVInspectionFuncC::Outcome DOVInspectionFuncC::FindCorrPos(Job& job) {
    const int32_t s = attributes_.m_CorrSize;
    if (!searching_) {
        prepareCandidates(job);
        if (candidates_.empty())
            return noPatch(job);
    }
    const int32_t a = s / 2, b = attributes_.m_CorrRange / 2;
    for (int32_t tested = 0; tested < candidatesPerCall && !candidates_.empty(); ++tested) {
        const Lpnt k = candidates_.front();
        candidates_.pop_front();
        patch_.clear();
        if (patchAccepted(half_, k, a, b)) {
            Lpnt full = k * 2;
            for (int32_t* coordinate : {&full.x, &full.y})
                if (*coordinate < s + attributes_.m_CorrRange)
                    ++*coordinate;
            if (patchAccepted(job.picture, full, s, fullScaleReach))
                return patchChosen(job, full);
        }
        const int32_t near = s / 4;
        std::erase_if(candidates_, [&](Lpnt c) {
            return k.x - near <= c.x && c.x < k.x + near && k.y - near <= c.y && c.y < k.y + near;
        });
        job.reference.CorPos = {-1, -1};
    }
    if (candidates_.empty())
        return noPatch(job);
    job.reference.CorPos = {-1, -1};
    job.reference.CorChn = 3;
    return Outcome::Pending;
}

/// The local maxima of the half image's texture, where a patch and its neighbourhood fit in.
void DOVInspectionFuncC::prepareCandidates(Job& job) {
    searching_ = true;
    candidates_.clear();
    const int32_t a = attributes_.m_CorrSize / 2, b = attributes_.m_CorrRange / 2;
    if (!halved(job.picture, job.picture.rect(), half_))
        return;
    const Lrect search = inflate(half_.rect(), Lpnt{-(a + b), -(a + b)});
    if (search.empty())
        return;
    rgbdovgripop texture;
    texture.config(a, a, 0.0);
    image map(ImageKind::Grey, half_.width(), half_.height());
    if (image_filter(texture, half_, search, map, search) < 0)
        return;
    const double m = texture.maximum();
    const uint8_t threshold = attributes_.m_MinVar >= m || m == 0.0 ? 255 : shareOf255(attributes_.m_MinVar / m);
    bwmaxlistop maxima;
    maxima.config(threshold, {a, a}, maxCandidates, true);
    if (image_analyze(maxima, map, search) < 0)
        return;
    for (const ValuePos& place : maxima.list())
        candidates_.push_back(place.position);
}

/// Whether the patch of half size `a` at `at` has no clipped pixel and matches nowhere else within `b` as well as
/// `m_MaxBorderCorr`. Keeps the patch when it does.
bool DOVInspectionFuncC::patchAccepted(const image& picture, Lpnt at, int32_t a, int32_t b) {
    const Lrect patch = around(at, a);
    if (!picture.rect().contains(patch))
        return false;
    rgbclipop clipped;
    if (image_analyze(clipped, picture, patch) < 0 || clipped.count() != 0)
        return false;
    const image candidate = crop(picture, patch);
    rgbcorrop correlation;
    image map;
    if (correlation.config(candidate) < 0 ||
        image_filter(correlation, picture, Lrect{at.x - b, at.y - b, at.x + b, at.y + b}, map) < 0 || map.empty())
        return false;
    bwmaxlistop peaks;
    peaks.config(shareOf255(attributes_.m_MaxBorderCorr), {0, 0}, 4 * b * b, false);
    if (image_analyze(peaks, map) < 0 || peak_regions(peaks.list()) > 1)
        return false;
    patch_ = candidate;
    return true;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::patchChosen(Job& job, Lpnt at) {
    job.reference.CorPos = at;
    job.reference.CorChn = 3;
    job.reference.CorImg = patch_;
    job.measure.Correlation = {0.0, 0.0};
    job.measure.CorrQuality = 1.0;
    flags_ &= ~DOVStep::FindCorr;
    candidates_.clear();
    searching_ = false;
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::noPatch(Job& job) {
    candidates_.clear();
    searching_ = false;
    job.reference.CorChn = 0;
    if (attributes_.m_AcceptNoCorrPos) {
        // Learning goes on without alignment.
        job.reference.CorPos = {1, 1};
        job.measure.Correlation = {0.0, 0.0};
        job.measure.CorrQuality = 1.0;
        flags_ &= ~DOVStep::FindCorr;
        return Outcome::Done;
    }
    // Every later image of this reference ends at planning.
    job.reference.CorPos = {0, 0};
    job.reference.RefSize = 0;
    job.reference.RefMaster = job.picture;
    job.reference.Timestamp = now();
    job.measure.Mode = DOVMode::DOV_MOD_LRN;
    return Outcome::Failed;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::FindCorr(Job& job) {
    const dovreference& reference = job.reference;
    if (job.picture.width() == reference.RefMax.width() || reference.CorImg.empty()) {
        job.measure.Correlation = {0.0, 0.0};
        job.measure.CorrQuality = 1.0;
        return Outcome::Done;
    }
    missedAlignment_ = 0.0; // until an offset is found
    const Lpnt p = reference.CorPos;
    const int32_t r = attributes_.m_CorrRange;
    // One step of the half scale more on each side than the range needs, so that a maximum on the map's border lies
    // beyond the range: the match may lie further out still, and is not taken.
    const int32_t reach = r + attributes_.m_CorrSize + 2;
    const Lrect wanted{p.x - reach, p.y - reach, p.x + reach, p.y + reach};
    const Lrect area = clip(wanted, job.picture.rect());
    image coarse, templ;
    if (area.empty() || !halved(job.picture, area, coarse) || !halved(reference.CorImg, reference.CorImg.rect(), templ))
        return Outcome::Failed;

    // Positions count from the area's top left. Only those where the template lies wholly inside take part: small
    // overlaps correlate by chance. Only they are computed.
    const Lpnt t = templ.size();
    const Lrect inside =
        intersect(Lrect{0, 0, 2 * r, 2 * r},
                  Lrect{t.x / 2, t.y / 2, coarse.width() - t.x + t.x / 2 + 1, coarse.height() - t.y + t.y / 2 + 1});
    rgbcorrop correlation;
    image map;
    bwmaxcorrop best;
    if (inside.empty() || correlation.config(templ) < 0 || image_filter(correlation, coarse, inside, map) < 0 ||
        image_analyze(best, map) < 0)
        return Outcome::Failed;
    missedAlignment_ = best.value() / 255.0;
    // Where the picture's edge or the map's own size cut the search short, its border lies within the range and
    // nothing beyond it can be matched: a maximum there stands.
    const Lpnt peak = best.position();
    const bool beyondLeft = peak.x == 0 && area.x0 == wanted.x0;
    const bool beyondTop = peak.y == 0 && area.y0 == wanted.y0;
    const bool beyondRight = peak.x == map.width() - 1 && area.x1 == wanted.x1 && inside.x1 < 2 * r;
    const bool beyondBottom = peak.y == map.height() - 1 && area.y1 == wanted.y1 && inside.y1 < 2 * r;
    if (beyondLeft || beyondTop || beyondRight || beyondBottom)
        return Outcome::Failed;

    const Lpnt centre = area.origin() + (inside.origin() + best.position()) * 2;
    const Lrect fine = clip(around(centre, fineSearch / 2), job.picture.rect());
    image fineMap;
    if (fine.empty() || correlation.config(reference.CorImg) < 0 ||
        image_filter(correlation, job.picture, fine, fineMap) < 0 || image_analyze(best, fineMap) < 0)
        return Outcome::Failed;
    const double quality = best.value() / 255.0;
    missedAlignment_ = quality;
    if (!(quality > attributes_.m_MinCorr))
        return Outcome::Failed;
    missedAlignment_.reset();
    job.measure.Correlation = toDpnt(fine.origin() + best.position() - p);
    job.measure.CorrQuality = quality;
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::CorrImg(Job& job) {
    const image& picture = job.picture;
    if (picture.width() == job.reference.RefMax.width()) {
        clip_ = picture.rect();
        return Outcome::Done;
    }
    const int32_t r = attributes_.m_CorrRange;
    const auto dx = int32_t(std::floor(job.measure.Correlation.x + 0.5));
    const auto dy = int32_t(std::floor(job.measure.Correlation.y + 0.5));
    if (std::abs(dx) > r || std::abs(dy) > r)
        return Outcome::Failed;
    clip_ = {dx + r, dy + r, dx + picture.width() - r, dy + picture.height() - r};
    return Outcome::Done;
}
