// Accumulating the learned band: per-pixel colour minimum and maximum over the reference's images, widened by the
// jitter once the reference is complete.
#include "ifaces/dov_ifc/image/operators.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <ctime>

using namespace vorn;

namespace {

uint32_t now() {
    return uint32_t(std::time(nullptr));
}

} // namespace

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LearnImg(Job& job) {
    dovreference& reference = job.reference;
    Lrect learn = clip_;
    // The margin added here is what the jitter filter consumes once the reference is complete.
    // Without a patch, an m_CorrRange of 36 adds 35 on each side, so a clip 128 wide gives a band
    // 198 wide.
    if (working_.width() != reference.RefMax.width()) {
        const int32_t grow = attributes_.m_CorrRange - 1;
        learn = inflate(learn, reference.CorImg.empty() ? Lpnt{grow, grow}
                                                        : Lpnt{attributes_.m_JitterW, attributes_.m_JitterH});
    }
    // The grown rectangle must lie inside the picture. The check comes before the reference is
    // touched, so a failure here changes nothing in it.
    if (!working_.rect().contains(learn))
        return Outcome::Failed;
    if (reference.RefActSize == 0) {
        reference.RefActSize = 1;
        reference.RefMax = crop(working_, learn);
        reference.RefMin = reference.RefMax;
    } else {
        // Both filters work on locals that are stored after the second one has succeeded. A
        // failure in either leaves RefActSize, RefMax and RefMin unassigned, so the two halves of
        // the band cover the same images.
        image maximum = reference.RefMax, minimum = reference.RefMin;
        dovmaxop raise;
        dovminop lower;
        if (image_filter(raise, working_, learn, maximum) < 0 || image_filter(lower, working_, learn, minimum) < 0)
            return Outcome::Failed;
        ++reference.RefActSize;
        reference.RefMax = maximum;
        reference.RefMin = minimum;
    }
    reference.Timestamp = now();
    // With a RefSize of 5, the fifth image raises the count to 5 and requests both jitter steps.
    if (reference.RefActSize >= reference.RefSize)
        flags_ |= DOVStep::JitterMinImg | DOVStep::JitterMaxImg;
    job.measure.Mode = DOVMode::DOV_MOD_LRN;
    return Outcome::Done;
}

/// Filters `band` with the window minimum or maximum and keeps the part that the learn rectangle grew by.
bool DOVInspectionFuncC::jitter(const dovreference& reference, image& band, bool maximum) const {
    // A band as wide as the picture was never grown, so it has no margin to give up.
    if (working_.width() == band.width())
        return true;
    const int32_t r = attributes_.m_CorrRange;
    const bool aligned = !reference.CorImg.empty();
    const Lpnt window = aligned ? Lpnt{attributes_.m_JitterW, attributes_.m_JitterH} : Lpnt{r, r};
    // The inset equals the growth in LearnImg and brings the band back to the clip's size: a
    // jitter of 1 turns 250 by 170 into 248 by 168.
    const Lpnt inset = aligned ? window : Lpnt{r - 1, r - 1};
    image filtered;
    const auto run = [&](auto op) {
        return op.config(window.x, window.y) >= 0 && image_filter(op, band, {}, filtered) >= 0;
    };
    if (!(maximum ? run(rgbmaxop{}) : run(rgbminop{})))
        return false;
    // Inflating by a negative amount shrinks. A band too small for the inset fails before it is
    // overwritten.
    const Lrect kept = inflate(band.rect(), Lpnt{-inset.x, -inset.y});
    if (kept.empty())
        return false;
    band = crop(filtered, kept);
    return true;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::JitterMinImg(Job& job) {
    image minimum = job.reference.RefMin;
    if (!jitter(job.reference, minimum, false))
        return Outcome::Failed;
    job.reference.RefMin = minimum;
    job.reference.Timestamp = now();
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::JitterMaxImg(Job& job) {
    image maximum = job.reference.RefMax;
    if (!jitter(job.reference, maximum, true))
        return Outcome::Failed;
    job.reference.RefMax = maximum;
    // The master comes from the image that completed the reference and has the clip's size, like
    // the band after its cut.
    job.reference.RefMaster = crop(working_, clip_);
    job.reference.Timestamp = now();
    return Outcome::Done;
}
