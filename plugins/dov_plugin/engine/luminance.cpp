// The reference luminance and the correction of later images to it. A measurement that fails ends nothing: the
// image goes on without correction.
#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/statistics.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

using namespace vorn;

namespace {

/// The mean grey value of the whole picture; nothing when it cannot be measured.
std::optional<double> luminanceOf(const image& picture) {
    rgbtobwop grey;
    image converted;
    bwstatop statistics;
    if (image_filter(grey, picture, {}, converted) < 0 || image_analyze(statistics, converted) < 0 ||
        statistics.count() == 0)
        return {};
    return double(statistics.sum()) / double(statistics.count());
}

} // namespace

DOVInspectionFuncC::Outcome DOVInspectionFuncC::GetLuminanceImg(Job& job) {
    const std::optional<double> luminance = luminanceOf(job.picture);
    if (!luminance)
        return Outcome::Done;
    job.reference.RefLuminance = *luminance;
    job.measure.LuminanceQuot = 1.0;
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::AdjLuminanceImg(Job& job) {
    working_ = job.picture;
    const std::optional<double> luminance = luminanceOf(job.picture);
    // A black picture has no quotient: it keeps the factor 1.
    if (!luminance || *luminance == 0.0)
        return Outcome::Done;
    const double quotient = job.reference.RefLuminance / *luminance;
    job.measure.LuminanceQuot = quotient;
    const double range = attributes_.m_AdjLumRng;
    rgbmultop multiply;
    multiply.config(std::clamp(quotient, 1.0 - range, 1.0 + range));
    image corrected;
    if (image_filter(multiply, job.picture, {}, corrected) >= 0)
        working_ = corrected;
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::SkipLuminanceImg(Job& job) {
    working_ = job.picture;
    return Outcome::Done;
}
