// Inspecting an image against the learned band: the distance outside it, three labels of their own window sizes,
// their sum and the rating.
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "platform/pixkit/band_distance.hpp"
#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

using namespace vorn;

namespace {

/// Per pixel the distance from black of (I - max) + (min - I), each channel saturating at 0 and 255, in one pass.
/// Where the band images end, the band is taken as 0.
image bandDistance(const image& picture, const Lrect& area, const image& minimum, const image& maximum) {
    image distance(ImageKind::Grey, area.width(), area.height());
    const Lpnt common{std::min(minimum.width(), maximum.width()), std::min(minimum.height(), maximum.height())};
    const std::vector<uint8_t> zeros(size_t(area.width()) * 3, 0);
    for (int32_t y = 0; y < area.height(); ++y) {
        const uint8_t* in = areaRow(picture, area, y).data();
        uint8_t* out = distance.writableRow(y).data();
        const size_t banded = y < common.y ? size_t(std::min(common.x, area.width())) : 0;
        if (banded)
            pixkit::band_distance(in, minimum.row(y).data(), maximum.row(y).data(), out, banded);
        pixkit::band_distance(in + 3 * banded, zeros.data(), zeros.data(), out + banded, area.width() - banded);
    }
    return distance;
}

} // namespace

DOVInspectionFuncC::Outcome DOVInspectionFuncC::DiffImg(Job& job) {
    // A reference read from a store may carry bands of another kind, which the colour pass cannot read.
    const auto readable = [](const image& band) { return band.empty() || band.kind() == ImageKind::Bgr; };
    if (!working_.rect().contains(clip_) || clip_.empty() || !readable(job.reference.RefMin) ||
        !readable(job.reference.RefMax))
        return Outcome::Failed;
    difference_ = bandDistance(working_, clip_, job.reference.RefMin, job.reference.RefMax);
    return Outcome::Done;
}

/// The band pass has already measured the distance from black.
DOVInspectionFuncC::Outcome DOVInspectionFuncC::DiffImgConv(Job&) {
    return difference_.empty() ? Outcome::Failed : Outcome::Done;
}

/// (window mean of the difference - threshold) / gain over the difference less a border of half the half sizes.
DOVInspectionFuncC::Outcome DOVInspectionFuncC::label(int32_t w, int32_t h, double contrast, double gain,
                                                      image& output) const {
    if (!output.redef(ImageKind::Grey, difference_.width(), difference_.height()))
        return Outcome::Failed;
    const double threshold = (1.0 - sensitivity_ / 100.0) * attributes_.m_SensitivityGain + contrast;
    const dovrectop box{.rx = w, .ry = h, .offset = -threshold, .gain = 1.0 / gain};
    const Lrect area = inflate(difference_.rect(), Lpnt{-(w / 2), -(h / 2)});
    if (area.empty())
        return Outcome::Done;
    return box.exec(difference_, area, output, area) ? Outcome::Done : Outcome::Failed;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LabelImgSt(Job&) {
    const DOVInspAttr& a = attributes_;
    return label(a.m_RakelW, a.m_RakelH, a.m_RakelContrast, a.m_RakelGain, streak_);
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LabelImgTo(Job&) {
    const DOVInspAttr& a = attributes_;
    return label(a.m_TonenW, a.m_TonenH, a.m_TonenContrast, a.m_TonenGain, tone_);
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LabelImgSp(Job&) {
    const DOVInspAttr& a = attributes_;
    return label(a.m_SpotW, a.m_SpotH, a.m_SpotContrast, a.m_SpotGain, spot_);
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::LabelImg(Job&) {
    difference_.clear();
    const int32_t e = attributes_.m_OutlineMargin + attributes_.m_OutlineWidth;
    image sum = streak_;
    bwaddop add;
    bwcpyop copy;
    if (!label_.redef(ImageKind::Grey, streak_.width(), streak_.height()) || image_filter(add, tone_, {}, sum) < 0)
        return Outcome::Failed;
    const Lrect inner = inflate(label_.rect(), Lpnt{-e, -e});
    if (!inner.empty() &&
        (image_filter(copy, sum, inner, label_, inner) < 0 || image_filter(add, spot_, inner, label_, inner) < 0))
        return Outcome::Failed;
    streak_.clear();
    tone_.clear();
    spot_.clear();
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::RateImg(Job& job) {
    dovresultmeasure& measure = job.measure;
    measure.Rating = dovimgfunc::rate_error(label_);
    measure.Mode = DOVMode::DOV_MOD_ISP;
    if (measure.Rating <= attributes_.m_WrnTol) {
        if (!job.picture.rect().contains(clip_))
            return Outcome::Failed;
        measure.LabelImg = label_;
        measure.ErrorImg = crop(job.picture, clip_);
    }
    working_.clear();
    label_.clear();
    return Outcome::Done;
}
