/*
 * Converts the table of defects that a strategy delivers, row by row, into the table that goes out
 * as a result. Positions pass through the coordinate transform, while areas and contour lengths
 * are scaled with the size of a pixel. Each lookup that depends on the channel catches its own
 * exception, logs it and returns a fallback, so one unusable position costs neither the other
 * defects nor the other columns.
 */
#include "zel/src/ipm/inspection/result_conversion.hpp"

#include "ifaces/zel_ifc/iipmstrategy.hpp"
#include "zel/src/tools/log.hpp"

#include <cmath>

namespace zel::ipm::inspection {
namespace {

void logFailure(const std::string& logName, const char* operation, const std::exception& error) {
    ZEL_LOG(ERROR) << logName << '.' << operation << "(): An exception occurred. (" << error.what() << ").";
}

} // namespace

iipmresult::Result ResultConversion::toProduct(const std::string& strategy, const iipmresult::Result& found) const {
    namespace In = iipmstrategy::Defect;
    namespace Out = iipmresult::Defect;
    const double resH = getResH();
    const double resV = transform.verticalResolution();
    // A diagonal contour step crosses a pixel in both directions. With pixels of 0.125 by 0.22 mm,
    // 32 horizontal, 20 vertical and 4 diagonal steps make 4 + 4.4 + 1.012 = 9.412 mm.
    const double diagonal = std::hypot(resH, resV);

    vorn::Mrcrd defects(iipmresult::rdfDefect(), found.Defects.size());
    for (const auto in : found.Defects)
        defects[in.index()]
            .set(Out::Magnitude, in[In::Contrast])
            .set(Out::Rect, camera2product(in[In::Rect]))
            .set(Out::Center, camera2product(in[In::Center]))
            .set(Out::Area, in[In::Area] * (resH * resV))
            .set(Out::Perimeter,
                 in[In::ContourHori] * resH + in[In::ContourVert] * resV + in[In::ContourDiag] * diagonal)
            .set(Out::Textured, in[In::Textured])
            .set(Out::Strategy, strategy)
            .set(Out::Membership, in[In::Membership]);
    return {found.Format, found.AlgQuality, defects};
}

vorn::Drect ResultConversion::camera2product(const vorn::Lrect& camera) const try {
    // Corners may come in either order: {916, 1010, 900, 1000} is put in order before the
    // conversion.
    return toVornRect(transform.camera2product(ipmId, toRectangle(vorn::normalize(camera))));
} catch (const std::exception& error) {
    logFailure(logName, "camera2product", error);
    return {};
}

vorn::Dpnt ResultConversion::camera2product(const vorn::Dpnt& camera) const try {
    // The casts cut towards zero, so (908.9, 1005.9) is looked up as pixel (908, 1005).
    const TransformCoordinates::CamPoint pixel(static_cast<int>(camera.x), static_cast<int>(camera.y));
    const auto product = transform.camera2product(ipmId, pixel);
    return {product.x, product.y};
} catch (const std::exception& error) {
    logFailure(logName, "camera2product", error);
    return {};
}

double ResultConversion::getResH() const {
    try {
        return transform.horizontalResolution(ipmId);
    } catch (const std::exception& error) {
        logFailure(logName, "getResH", error);
        return 1.0;
    }
}

} // namespace zel::ipm::inspection
