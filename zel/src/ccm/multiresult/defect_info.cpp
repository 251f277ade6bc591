/*
 * Turns defect rows of the multi-classification into MrsDefectInfo, fits their pictures to a
 * wanted size and writes them out as rows again. The constructor reads a row and notes whether
 * there is an image plan. setScaledImage later takes the stored picture, shrinks it if it is too
 * large and draws frames on it. convertCluster writes whatever state the defects have by then, so
 * the pictures have to be set before it runs.
 */
#include "zel/src/ccm/multiresult/defect_info.hpp"

#include "ifaces/zel_ifc/izelresult.hpp"
#include "platform/pixkit/resize.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "platform/vorn/values/text.hpp"
#include "zel/src/ccm/common/defect_measure.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/pixkit/img_tools.hpp"

#include <boost/lexical_cast.hpp>

namespace zel::ccm::multiresult {
namespace {

using namespace izelresult;
using iface::ZelDefectClass;
using vorn::Lpnt;
using vorn::Lrect;

// Pixels of the picture as shown, applied after scaling, so the frame keeps its distance and
// thickness at any reduction.
constexpr Lpnt frameGap{10, 10};
// Lies outside the gap. At scale 1 a part from x 50 to 80 gives a box from 40 to 90, and the ring
// is filled from 38 to 92.
constexpr Lpnt frameWidth{2, 2};

/// Rings that overlap merge into one outline: all are filled first, and then their insides are put back.
void drawFrames(vorn::image& image, const std::vector<Lrect>& rects, double scale, int16_t defectClass) {
    // A negative class turns into a huge size_t, so this one test keeps the index in range at both
    // ends.
    if (size_t(defectClass) >= ZelDefectClass::mColors.size())
        return;
    const auto [red, green, blue] = ZelDefectClass::mColors[defectClass];
    // In a picture 200 wide the rings may run from 0 to 199 and the boxes from 1 to 198, so a
    // frame keeps a visible edge where its box is cut off at the border.
    const Lrect ringBounds{0, 0, image.width() - 1, image.height() - 1};
    const Lrect boxBounds = inflate(ringBounds, {-1, -1});
    // Has to be taken before the first fill, because the insides of the boxes are put back from
    // it.
    const vorn::image plain = image;

    std::vector<Lrect> boxes;
    for (const Lrect& rect : rects) {
        auto scaled = toRectangle(rect);
        scaled *= scale;
        // A part whose box lies wholly outside the picture is neither filled nor put back.
        if (const auto box = cut(inflate(toVornRect(scaled), frameGap), boxBounds)) {
            fillPixels(image, intersect(inflate(*box, frameWidth), ringBounds), vorn::rgb(red, green, blue));
            boxes.push_back(*box);
        }
    }
    for (const Lrect& box : boxes)
        copyPixels(plain, box, image, box);
}

vorn::image resized(const vorn::image& source, vorn::Dpnt size) {
    const Lpnt rounded = roundHalfUp(size);
    // The floor of 1 keeps a long, thin picture alive: 200 by 0.3 rounds to 200 by 0 and is made
    // 200 by 1.
    vorn::image result(vorn::ImageKind::Bgr, std::max(rounded.x, 1), std::max(rounded.y, 1));
    ::pixkit::resize_view_bilinear_wrap(boost::gil::view(source), boost::gil::view(result));
    return result;
}

} // namespace

int32_t parseClusterId(const std::string& text) {
    return boost::lexical_cast<int32_t>(text);
}

// Without a plan mPlan is a default one, so it can be read without a check, and mSkipImage records
// the difference. value_or copies from the argument, so testing plan after it still gives the
// right answer.
MrsDefectInfo::MrsDefectInfo(vorn::Mrcrd::ConstRow row, int32_t id, std::optional<ImagePlan> plan)
    : mId(id),
      mClustId(parseClusterId(row[Defect::Id])),
      mClass(row[Defect::Class]),
      mRect(normalize(row[Defect::Rect])),
      mStrategy(row[Defect::Strategy]),
      mPlan(plan.value_or(ImagePlan{})),
      mSkipImage(!plan) {
    for (const vorn::Drect& rect : row[Defect::Rects].column(Rect::Rect))
        mRects.push_back(normalize(rect));
    // The magnitude is worked out from the value. A class without a measure keeps both at 0.
    if (const DefectMeasure* measure = measureOf(mClass)) {
        mValue = measure->valueIn(row[Defect::Value]);
        mMagnitude = measure->magnitude(mValue);
    }
    ZEL_LOG_TO(tools::zelLogMan, mSkipImage ? tools::logINFO : tools::logSTARTUP)
        << "Mrs::MrsDefectInfo::MrsDefectInfo() d=" << mId << " c=" << mClustId << " M=" << mMagnitude << ' '
        << ZelDefectClass::getString(mClass) << " skipImage=" << std::boolalpha << mSkipImage;
}

// Only the picture, its rectangle, its scale and the frames come from stored; the colour follows
// this defect's own class.
void MrsDefectInfo::setScaledImage(const StoredDefect& stored, Lpnt imgSize) {
    const vorn::image& source = stored.mInfo.mImage;
    // Comes before the test below, so a defect left without a picture still reports the stored
    // rectangle.
    mPlan.mImgRect = stored.mInfo.mPlan.mImgRect;
    if (mSkipImage || imgSize.x <= 0 || imgSize.y <= 0 || source.empty()) {
        // There may be a picture to remove: query calls this on a copy that already holds the
        // stored one.
        mImage.clear();
        mImgScale = 0;
        ZEL_LOG(DEBUG1) << "Mrs::MrsDefectInfo::setScaledImage() defectId=" << mId
                        << " empty images  imgSize=" << imgSize.x << ',' << imgSize.y
                        << " defectSize=" << source.width() << ',' << source.height()
                        << " SkipImage=" << (mSkipImage ? "TRUE" : "FALSE");
        return;
    }
    ZEL_LOG(DEBUG1) << "Mrs::MrsDefectInfo::setScaledImage() defectId=" << mId << " imgScale=" << stored.mInfo.mImgScale
                    << " imgSize=" << imgSize.x << ',' << imgSize.y << " defectSize=" << source.width() << ','
                    << source.height();

    // Pictures are never enlarged: 300 by 200 asked for at 400 by 400 is taken over as it is.
    const bool fits = source.width() <= imgSize.x && source.height() <= imgSize.y;
    if (fits) {
        mImage = source;
        mImgScale = stored.mInfo.mImgScale;
    } else {
        // Goes in as the section's size and comes out as the size to make, so the proportions
        // follow the section and not the rounded pixels of the stored picture.
        vorn::Dpnt fitted = stored.mInfo.mPlan.mSectionSize;
        mImgScale = pixkit::scale_fit_aspect(toDpnt(imgSize), &fitted);
        mImage = resized(source, fitted);
    }
    // The frames are in pixels of the stored picture, so they need the ratio to that picture and
    // not mImgScale. A picture 800 wide that is shown 400 wide gives 0.5, and one that is only
    // copied gives 1.
    const double scale = double(mImage.width()) / source.width();
    drawFrames(mImage, stored.mRects, scale, mClass);
    ZEL_LOG(DEBUG1) << "Mrs::MrsDefectInfo::setScaledImage() defectId=" << mId << (fits ? " only copied" : " scaled")
                    << " scale=" << scale << " mImgScale=" << mImgScale
                    << " bndBox=" << (toRectangle(stored.mBndBox) *= scale)
                    << " Class=" << ZelDefectClass::getString(mClass);
}

vorn::Mrcrd convertCluster(const std::vector<MrsDefectInfo>& defects) {
    vorn::Mrcrd rows(rdfDefect());
    for (const MrsDefectInfo& defect : defects) {
        ZEL_LOG(DEBUG1) << "Mrs::convertCluster() defect[" << rows.size() << "].Id=" << defect.mId
                        << "  .Class=" << defect.mClass << "  .Magnitude=" << defect.mMagnitude
                        << "  .Rect=" << defect.mRect << "  .ImgScale=" << defect.mImgScale;
        ZEL_LOG(DEBUG1) << "Mrs::convertCluster() defect[" << rows.size() << "].ImgRect=" << defect.mPlan.mImgRect
                        << "  .image=(W=" << defect.mImage.width() << ",H=" << defect.mImage.height()
                        << ")  .Strategy=" << vorn::toText(defect.mStrategy);
        vorn::Mrcrd rects(rdfRect());
        for (const vorn::Drect& rect : defect.mRects)
            rects.append().set(Rect::Rect, rect);
        // Null for a class without a measure, whose Value then goes out as an empty record.
        const DefectMeasure* measure = measureOf(defect.mClass);
        // Id carries mId here, while the constructor reads mClustId from the same column, so these
        // rows cannot simply be fed back to it.
        rows.append()
            .set(Defect::Id, std::to_string(defect.mId))
            .set(Defect::Class, defect.mClass)
            .set(Defect::Magnitude, defect.mMagnitude)
            .set(Defect::Value, measure ? measure->toRecord(defect.mValue) : vorn::Mrcrd{})
            .set(Defect::Rect, defect.mRect)
            .set(Defect::Rects, std::move(rects))
            .set(Defect::Image, defect.mImage)
            .set(Defect::ImgScale, defect.mImgScale)
            .set(Defect::ImgRect, defect.mPlan.mImgRect)
            .set(Defect::Strategy, defect.mStrategy);
    }
    return rows;
}

} // namespace zel::ccm::multiresult
