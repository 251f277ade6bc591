// The register-fluctuation filter: the colour regions that recur in every learnt image, and at inspection the
// pixels that those regions sweep as the print moves, which are taken out of the difference.
#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/window.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <fmt/format.h>

using namespace vorn;

/// Writes debug images named by the output folder, the clock at the step's start and a suffix.
class DOVInspectionFuncC::DebugImages {
public:
    // The clock is read once, so the images of one step share a prefix and differ in their suffix
    // alone. The number is padded with zeros to at least eight digits.
    DebugImages(const DOVInspAttr& attributes)
        : on_(attributes.m_outputImages),
          prefix_(attributes.m_OutputFolder + fmt::format("{:08}", vorn::platform_getclock())) {}

    bool on() const { return on_; }
    std::filesystem::path name(std::string_view suffix) const { return prefix_ + Str(suffix); }
    /// True when off, or written.
    bool write(std::string_view suffix, const image& picture) const { return !on_ || writeBmp(name(suffix), picture); }

private:
    bool on_;
    Str prefix_;
};

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LearnSegm(Job& job) {
    const DebugImages debug(attributes_);
    // This write comes before the segmentation, so a folder that cannot be written fails the step
    // while the reference's features are still untouched.
    if (!debug.write("_001_Einlern-Bild.bmp", crop(working_, clip_)))
        return Outcome::Failed;
    // The segmentation writes its own picture, so it needs the name before build runs.
    if (debug.on())
        segmentation_.set_savestring(debug.name("_002_Einlern-Segmente.bmp"));
    const DOVInspAttr& a = attributes_;
    // build must succeed first, because build_reference reads the segmentation it leaves behind.
    // Learning passes the _LRN limits, while DiffSegm passes the _ISP ones.
    if (!segmentation_.build(working_, clip_, a.m_FelzHuttThreshold, a.m_FelzHuttMinsize) ||
        !job.reference.features.build_reference(segmentation_,
                                                {a.m_minmatch_LRN, a.m_maxdist_LRN, a.m_maxdev_LRN, a.m_maxaq_LRN}))
        return Outcome::Failed;
    if (!debug.write("_003_Referenzsegmente.bmp", job.reference.features.regions.mask(255)))
        return Outcome::Failed;
    job.measure.Mode = DOVMode::DOV_MOD_LRN;
    return Outcome::Done;
}

// Segments the incoming picture and not working_, which may carry the luminance correction. The
// resulting uncertainty is scaled, widened and then subtracted from difference_, so the difference
// has to be computed before this step.
DOVInspectionFuncC::Outcome DOVInspectionFuncC::DiffSegm(Job& job) {
    const DebugImages debug(attributes_);
    // The clip may reach outside the picture, so it is checked before the crop and the
    // segmentation use it.
    if (!job.picture.rect().contains(clip_) || !debug.write("_01_Inspektionsbild.bmp", crop(job.picture, clip_)))
        return Outcome::Failed;
    if (debug.on())
        segmentation_.set_savestring(debug.name("_02_Inspektions-Segmente.bmp"));
    const DOVInspAttr& a = attributes_;
    if (!segmentation_.build(job.picture, clip_, a.m_FelzHuttThreshold, a.m_FelzHuttMinsize) ||
        !dovfeatures::find_uncertainties(job.reference.features, segmentation_, uncertainty_,
                                         {a.m_minmatch_ISP, a.m_maxdist_ISP, a.m_maxdev_ISP, a.m_maxaq_ISP}))
        return Outcome::Failed;
    // The scaling runs before the widening, so the maximum window spreads values that are already
    // reduced.
    bwmultpop reduce;
    reduce.config(a.m_reductRegFluc);
    bwmaxop widen;
    image reduced, widened;
    if (image_filter(reduce, uncertainty_, {}, reduced) < 0 ||
        widen.config(a.m_dilateRegFlucW, a.m_dilateRegFlucH) < 0 || image_filter(widen, reduced, {}, widened) < 0)
        return Outcome::Failed;
    // The difference is written here because the subtraction below overwrites it in place; suffix
    // _06 shows the same image afterwards.
    if (!debug.write("_03_Registerfehler.bmp", reduced) || !debug.write("_04_RegisterfehlerWeit.bmp", widened) ||
        !debug.write("_05_Fehlerbild.bmp", difference_))
        return Outcome::Failed;
    bwsubop subtract;
    if (image_filter(subtract, widened, {}, difference_) < 0 ||
        !debug.write("_06_Gefiltertes_Fehlerbild.bmp", difference_))
        return Outcome::Failed;
    return Outcome::Done;
}
