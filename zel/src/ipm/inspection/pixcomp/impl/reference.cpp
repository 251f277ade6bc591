// The masks, the band that is built from them and from the learned sets, and the pictures of the reference.

#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"

#include "platform/pixkit/resize.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/sens_image_lut.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/tools/log.hpp"

#include <map>

namespace zel::ipm::inspection::pixcomp::impl {
namespace {

namespace gil = boost::gil;
using tools::ProfileSection;

// Rectangles are half open: x1 and y1 lie just outside. The callers here pass areas that were
// already cut to the frame or the view.
template <class View>
View partOf(const View& view, const vorn::Lrect& area) {
    return ::pixkit::part_of(view, area.x0, area.y0, area.width(), area.height());
}

/// Fills the strips of `width.x` columns and `width.y` rows along the edges, as far as the view has them.
void fillBorder(const gil::bgr8_view_t& view, vorn::Lpnt width, gil::bgr8_pixel_t colour) {
    // An example: on 150 by 60 pixels, a width of {2000000000, 31} is cut to 150 columns and 31
    // rows. The upper strip then ends at row 31 and the lower one starts at row 29, so they
    // overlap and cover everything.
    const int32_t right = view.width(), bottom = view.height();
    const int32_t x = std::min(width.x, right), y = std::min(width.y, bottom);
    for (const vorn::Lrect& strip : {vorn::Lrect{0, 0, x, bottom},
                                     {0, 0, right, y},
                                     {right - x, 0, right, bottom},
                                     {0, bottom - y, right, bottom}})
        fill_pixels(partOf(view, strip), colour);
}

} // namespace

// Starts from `uncovered` and paints the label of each rectangle mask over it, from the highest
// ZOrder down, so that the lowest ZOrder ends on top.
void PixCompImpl::fillMaskImages(const gil::gray8_view_t& view, uint8_t uncovered, const Masks& masks) const {
    ZEL_LOG(DEBUG2) << mName << ".fillMaskImages()";
    fill_pixels(view, gil::gray8_pixel_t(uncovered));
    // Entries of equal ZOrder stay in the order of the list. Walked backwards, the first mask of
    // the list is painted last and wins. The keys point into `masks`, which outlives the map.
    std::multimap<int, std::string_view> topDown;
    for (const Mask& mask : masks)
        topDown.emplace(mask.ZOrder, mask.Id);

    for (auto entry = topDown.rbegin(); entry != topDown.rend(); ++entry) {
        // The Id is the only way back to the mask, so it has to be unique within the list.
        const Mask& mask = *std::ranges::find(masks, entry->second, &Mask::Id);
        if (mask.Type != Mask::rectangles)
            continue;
        for (const vorn::Lrect& rect : mask.Contour) {
            // A contour may reach past the image, such as {-10, -10, 999, 999}.
            const vorn::Lrect area = clip(rect, mFrame);
            ZEL_LOG(DEBUG2) << mName << ".fillMaskImages() " << mask.Id << " zo=" << entry->first
                            << " label=" << int{mask.Label} << " cr=" << area.x0 << ", " << area.y0 << ", " << area.x1
                            << ", " << area.y1;
            fill_pixels(partOf(view, area), gil::gray8_pixel_t(mask.Label));
        }
    }
    ZEL_LOG(DEBUG2) << mName << ".fillMaskImages() done";
}

/// The band of the default set and the extensions together, before any widening.
void PixCompImpl::learnedBand(const vorn::Lrect& area, const BgrView& lowest, const BgrView& highest) const {
    // An empty set changes nothing here: its minimum is 255 and its maximum 0, so the other set
    // wins in each pixel.
    mArithm.min_op(partOf(mLearnSet.mMin.view(), area), partOf(mExtSet.mMin.view(), area), lowest);
    mArithm.max_op(partOf(mLearnSet.mMax.view(), area), partOf(mExtSet.mMax.view(), area), highest);
}

// Builds the band used for inspection in mInspectSet. The learned sets are only read, so that
// another run after a change of settings starts from them again and does not widen twice.
void PixCompImpl::finalize() {
    ZEL_LOG(DEBUG) << mName << ".finalize()";
    const ProfileSection whole(mProfiler, "finalize");
    const BgrView min = mInspectSet.mMin.view(), max = mInspectSet.mMax.view(), margin = mWork.view();
    // The results have to stop at 0 and 255: with a tolerance of 255, a band around 100 must open
    // to the full range and not wrap round.
    const auto widenByMargin = [&] {
        mArithm.sub_op(min, margin, min);
        mArithm.add_op(max, margin, max);
    };
    const vorn::Lpnt jitter = mConfig.mJitter;

    learnedBand(mFrame, min, max);
    {
        const ProfileSection section(mProfiler, "  dyndeep");
        // An example: learned values from 100 to 140 and a factor of 0.5 give a margin of 20 and a
        // band from 80 to 160.
        mArithm.sub_op(max, min, margin);
        mArithm.mult_const_op(margin, margin, mConfig.mDynamicDeepen);
        widenByMargin();
    }
    // A window that does not fit leaves nothing but border.
    if (const gil::point_t window(2L * jitter.x + 1, 2L * jitter.y + 1);
        window.x <= min.width() && window.y <= min.height()) {
        const ProfileSection section(mProfiler, "  jitter");
        // Each pixel takes the extremes of its neighbourhood, so that a print moved by up to the
        // jitter stays inside the band. A jitter of {2, 1} makes a window of 5 by 3.
        mMinMax.run(min, min, window, ::pixkit::ImgMinMaxRectTP_bgr8::Mode::Minimum);
        mMinMax.run(max, max, window, ::pixkit::ImgMinMaxRectTP_bgr8::Mode::Maximum);
    }
    {
        const ProfileSection section(mProfiler, "  deepen");
        // Comes after the share of the spread, which would otherwise scale this constant too.
        mArithm.sub_scalar_op(min, min, mConfig.mDeepen);
        mArithm.add_scalar_op(max, max, mConfig.mDeepen);
    }
    {
        const ProfileSection section(mProfiler, "  tolmask");
        // The mask's value serves all three channels. It is applied after the jitter window, which
        // would otherwise carry a mask's tolerance over its edges.
        copy_and_convert_pixels(mTolMask.view(), margin);
        widenByMargin();
    }
    {
        const ProfileSection section(mProfiler, "  border");
        // Near the edges the window reaches past the image, so any colour is accepted there. Done
        // before the window, this would spread inwards.
        fillBorder(min, jitter, black);
        fillBorder(max, jitter, white);
    }
    // Pictures are not merged: the extension's replaces the learned one as soon as it exists.
    copy_pixels((mHasExtRef ? mExtSet : mLearnSet).mRef.view(), mInspectSet.mRef.view());
}

// Returns the sets as learned, without any widening and in any state. An empty set shows as a
// white minimum and a black maximum.
ReferenceResStruct PixCompImpl::reference_query() const {
    ZEL_LOG(DEBUG) << mName << ".reference_query() mRefInfo.State=" << int(mRefInfo.State);
    const auto copyOf = [](const subimage<gil::bgr8_image_t>& source) {
        vorn::image copy;
        pixkit::copy_and_convert_to_vorn_bgrImage(source.view(), copy);
        return copy;
    };
    return {mNumLearned,          copyOf(mLearnSet.mMin), copyOf(mLearnSet.mMax), copyOf(mLearnSet.mRef),
            copyOf(mExtSet.mMin), copyOf(mExtSet.mMax),   copyOf(mExtSet.mRef)};
}

/// Checks a query and lets `draw(source area, destination)` fill the answer.
template <class Draw>
std::optional<SectionImage> PixCompImpl::sectionQuery(const char* operation, const vorn::Lrect& section,
                                                      vorn::Lpnt size, Draw draw) const {
    ZEL_LOG(DEBUG) << mName << operation << " mRefInfo.State=" << int(mRefInfo.State);
    const auto refuse = [&](const char* reason) {
        ZEL_LOG(WARNING) << mName << operation << reason;
        return std::nullopt;
    };
    const vorn::Lrect source = intersect(section, mFrame);
    // Has to precede the scales, which divide by the width and height of this area.
    if (source.empty())
        return refuse(" Empty source area.");
    if (!isFinalized())
        return refuse(" Invalid state.");

    // The part inside the frame is stretched over the whole answer, and the smaller scale is
    // reported. 50 by 50 pixels shown as 25 by 100 give 0.5 and 2, hence 0.5.
    const double hScale = double(size.x) / source.width(), vScale = double(size.y) / source.height();
    SectionImage answer{.ImgScale = std::min(hScale, vScale)};
    try {
        if (!answer.Image.redef(vorn::ImageKind::Bgr, size.x, size.y) || answer.Image.empty())
            return refuse(" Invalid image size.");
        ZEL_LOG(DEBUG1) << mName << operation << " scale(h/v)=" << hScale << "/" << vScale;
        // Kept inside the try block because `draw` may allocate images of its own, as
        // sensimage_query() does.
        draw(source, gil::view(answer.Image));
    } catch (const std::bad_alloc&) {
        return refuse(" Not enough memory.");
    }
    return answer;
}

std::optional<RefimageResStruct> PixCompImpl::refimage_query(const vorn::Lrect& section, vorn::Lpnt size) const {
    return sectionQuery(".refimage_query()", section, size, [this](const vorn::Lrect& source, const BgrView& picture) {
        ::pixkit::resize_view_bilinear_wrap(partOf(mInspectSet.mRef.view(), source), picture);
    });
}

std::optional<SensimageResStruct> PixCompImpl::sensimage_query(const vorn::Lrect& section, vorn::Lpnt size) const {
    return sectionQuery(".sensimage_query()", section, size, [this](const vorn::Lrect& source, const BgrView& picture) {
        // `spread` holds the highest values first, then the difference, and at last the colours.
        gil::bgr8_image_t lowest(source.width(), source.height()), spread(lowest.dimensions());
        gil::gray8_image_t gray(lowest.dimensions());
        learnedBand(source, view(lowest), view(spread));
        mArithm.sub_op(view(spread), view(lowest), view(spread));
        // The gray value weighs the channels: a difference of 85 in green alone counts as 50.
        copy_and_convert_pixels(view(spread), view(gray));

        static constexpr lut::SensImageLut colours;
        ::pixkit::lut_op_wrap(view(gray), view(spread), colours.mRedLut.data(), colours.mGreenLut.data(),
                              colours.mBlueLut.data());
        ::pixkit::resize_view_bilinear_wrap(view(spread), picture);
    });
}

} // namespace zel::ipm::inspection::pixcomp::impl
