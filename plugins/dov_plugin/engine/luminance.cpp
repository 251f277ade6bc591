// The reference luminance and the correction of later images to it. A measurement that fails ends nothing: the
// image goes on without correction.
#include "platform/vorn/images/colour.hpp"
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

using namespace vorn;

namespace {

/// The mean grey value of the whole picture, converted a row at a time; nothing when it cannot be measured.
std::optional<double> luminanceOf(const image& picture) {
    if (picture.kind() != ImageKind::Bgr || picture.empty())
        return {};
    rgbtobwop grey;
    image row(ImageKind::Grey, picture.width(), 1);
    uint64_t sum = 0;
    for (int32_t y = 0; y < picture.height(); ++y) {
        if (image_filter(grey, picture, Lrect{0, y, picture.width(), y + 1}, row) < 0)
            return {};
        for (const uint8_t value : row.bytes())
            sum += value;
    }
    return double(sum) / (double(picture.width()) * picture.height());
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
    const double factor = std::clamp(quotient, 1.0 - range, 1.0 + range);
    if (factor == 1.0) // the input as it is, sharing its pixels
        return Outcome::Done;
    rgbmultop multiply;
    multiply.config(factor);
    image corrected;
    if (image_filter(multiply, job.picture, {}, corrected) >= 0)
        working_ = corrected;
    return Outcome::Done;
}

DOVInspectionFuncC::Outcome DOVInspectionFuncC::SkipLuminanceImg(Job& job) {
    working_ = job.picture;
    return Outcome::Done;
}
