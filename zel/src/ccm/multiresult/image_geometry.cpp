/*
 * Does the arithmetic between product coordinates, camera sections and picture pixels. expandRect
 * puts a margin around a rectangle. makeIpmQueryList splits an image rectangle into one request
 * per camera section and returns the plan for joining the answers, and computeBndBox finds where a
 * product rectangle lies in the joined picture. The last two split through mTransform in the same
 * way, so both need the same imgRect for the frames to match the picture.
 */
#include "zel/src/ccm/multiresult/image_geometry.hpp"

#include "ifaces/zel_ifc/iipmbuffer.hpp"
#include "zel/src/pixkit/img_tools.hpp"

namespace zel::ccm::multiresult {

using vorn::Dpnt;
using vorn::Drect;
using vorn::Lpnt;
using vorn::Lrect;
using vorn::roundHalfUp;

Drect ImageGeometry::expandRect(const Drect& rect) const {
    const Drect bordered = normalize(inflate(rect, {mBorder, mBorder}));
    // The bordered size only decides which margin applies, separately for width and height; the
    // margin itself goes on rect. With mBorder 10 and mMinSize 100, a width of 30 is bordered to
    // 50, gets 50 on each side and ends at 130, while 90 is bordered to 110 and stays at that.
    const Dpnt margin{bordered.width() < mMinSize ? mMinSize / 2 : mBorder,
                      bordered.height() < mMinSize ? mMinSize / 2 : mBorder};
    // A rectangle wholly outside the format comes back as a default one.
    return cut(normalize(inflate(rect, margin)), mFormatRect).value_or(Drect{});
}

ImagePlan ImageGeometry::makeIpmQueryList(int32_t defectId, const Drect& imgRect, Lpnt imgSize,
                                          SectionsByIpm& queries) const {
    using namespace iipmbuffer;
    ImagePlan plan{.mImgRect = imgRect};
    int camWidth = 0;
    // Both calls split the same rectangle with the same flag, and the loop pairs their pieces by
    // index: the product piece gives the share of the width, the camera piece the section to ask
    // for.
    const auto inProduct = mTransform.splitProduct(toRectangle(imgRect), false);
    const auto inCamera = mTransform.splitAndTransform(toRectangle(imgRect), false, &camWidth);
    if (inCamera.empty()) {
        ZEL_LOG(WARNING) << mName << "::makeIpmQueryList()  sectVector.empty()";
        return plan;
    }

    const int camHeight = inCamera.front().rect.height();
    const auto view = mTransform.camera2view({camWidth, camHeight});
    plan.mSectionSize = vorn::toDpnt({view.x, view.y});
    // A copy, as the fit changes it. mSectionSize keeps the size before fitting, which
    // setScaledImage needs later.
    Dpnt whole = plan.mSectionSize;
    pixkit::scale_fit_aspect(toDpnt(imgSize), &whole);
    ZEL_LOG(DEBUG1) << mName << "::makeIpmQueryList() camDim=(" << camWidth << ',' << camHeight
                    << ") => dstDim=" << whole;

    int remaining = int(whole.x);
    for (size_t i = 0; i < inCamera.size(); ++i) {
        const auto& [ipm, camera] = inCamera[i];
        const auto& product = inProduct[i].rect;
        Lpnt size = roundHalfUp(Dpnt{whole.x * product.width() / imgRect.width(), whole.y});
        // Three equal pieces of a width of 100 each round to 33, so the last one gets 34 and the
        // total is right.
        if (i > 0 && i + 1 == inCamera.size()) {
            ZEL_LOG(DEBUG1) << mName << "::makeIpmQueryList() x=" << remaining - size.x;
            size.x = remaining; // the last of several takes the rounding error
        }
        remaining -= size.x;
        ZEL_LOG(DEBUG1) << mName << "::makeIpmQueryList() " << ipm << " cam=" << camera.width() << '/'
                        << camera.height() << " prod=" << product.width() << '/' << product.height()
                        << " => dstdim=" << size.x << '/' << size.y;
        // Such a piece is neither asked for nor named in the plan, so nobody waits for it.
        if (size.x <= 0 || size.y <= 0)
            continue;
        // Creates the record only for a process that has none yet, so rows of other defects are
        // kept.
        vorn::Mrcrd& rows = queries.try_emplace(ipm, rdfImageQry()).first->second;
        rows.append()
            .set(ImageQry::Id, defectId)
            .set(ImageQry::Section, toVornRect(camera))
            .set(ImageQry::Imgsize, size);
        plan.mIpmNames.push_back(ipm);
    }
    // The pieces come in tool order, but only in the order of the columns do they join up.
    if (mXDir < 0)
        std::ranges::reverse(plan.mIpmNames);
    return plan;
}

std::optional<Lrect> ImageGeometry::computeBndBox(const Drect& rect, const Drect& imgRect, Lpnt imgSize,
                                                  int margin) const {
    ZEL_LOG(DEBUG1) << mName << ".computeBndBox(rect=" << rect << " imgrect=" << imgRect << " imgsize=(" << imgSize.x
                    << ',' << imgSize.y << ") margin=" << margin << ")";
    int defectWidth = 0, imageWidth = 0;
    const auto defect = mTransform.splitAndTransform(toRectangle(rect), false, &defectWidth);
    const auto image = mTransform.splitAndTransform(toRectangle(imgRect), false, &imageWidth);
    if (defect.empty() || image.empty()) {
        ZEL_LOG(WARNING) << mName << ".computeBndBox() sectVector" << (defect.empty() ? "Org" : "Exp") << ".empty";
        return std::nullopt;
    }

    // Columns count across all sections, lines are those of the first.
    const auto& defectLines = defect.front().rect;
    const auto& imageLines = image.front().rect;
    // Picture pixels per camera pixel: 400 pixels for 1600 columns give 0.25.
    const Dpnt scale{double(imgSize.x) / imageWidth, double(imgSize.y) / imageLines.height()};
    const auto scaled = [&](double x, double y) { return toDpnt(roundHalfUp(Dpnt{x * scale.x, y * scale.y})); };
    ZEL_LOG(DEBUG1) << mName << ".computeBndBox() widthImg=" << imageWidth << " heightImg=" << imageLines.height()
                    << " scaleX=" << scale.x << " scaleY=" << scale.y;

    const bool mirrored = mKX != mXDir;
    // The distance from the edge that appears on the left. With imgRect from 100 to 200 and rect
    // from 120 to 150 that is 20, or 50 when mirrored; the division turns it into columns.
    const double left = (mirrored ? imgRect.x1 - rect.x1 : rect.x0 - imgRect.x0) / mTransform.horizontalResolution();
    const int top = defectLines.y1 - imageLines.y1;
    ZEL_LOG(DEBUG1) << mName << ".computeBndBox() left_=" << left << " top_=" << top << " widthOrg=" << defectWidth
                    << " heightOrg=" << defectLines.height();
    const Dpnt from = scaled(left, top);
    // The extra pixel keeps a defect visible when its scaled size rounds to 0.
    const Dpnt to = from + scaled(defectWidth, defectLines.height()) + Dpnt{1, 1};
    const Drect box = normalize(Drect{from.x, from.y, to.x, to.y});
    ZEL_LOG(DEBUG1) << mName << ".computeBndBox() bndBox=" << box << " w/h=" << box.width() << '/' << box.height();
    // The margin is added after scaling and so counts in picture pixels. A box that reaches over
    // the edge is trimmed, and one wholly outside gives no value.
    return cut(roundHalfUp(inflate(box, vorn::toDpnt({margin, margin}))), Lrect{0, 0, imgSize.x, imgSize.y});
}

} // namespace zel::ccm::multiresult
