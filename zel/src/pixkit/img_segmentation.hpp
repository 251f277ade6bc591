// The regions of a label image: one for each label value, wherever in the image it occurs.
#pragma once

#include "zel/src/pixkit/img_region.hpp"

namespace zel::pixkit {

template <class LabelView, class PixelView>
class ImgSegmentation {
public:
    using Region = ImgRegion<LabelView, PixelView>;

    explicit ImgSegmentation(std::string name) : mName(std::move(name)) {}

    /// False when the label's region held the run already.
    bool add(uint32_t label, const ImgRunlength& run) {
        return mRegions.try_emplace(label, 0, typename Region::Label(label)).first->second.addSegment(run);
    }

    /// Whether regionGenerator makes a region of the background too.
    bool mKeepBackground = false;
    std::string mName;
    std::map<uint32_t, Region> mRegions;
};

/// Replaces the segmentation's regions by those of `labels` and returns their number.
template <class LabelView, class PixelView>
int regionGenerator(const LabelView& labels, ImgSegmentation<LabelView, PixelView>& segmentation, uint32_t background) {
    segmentation.mRegions.clear();
    for (int32_t y = 0; y < labels.height(); ++y) {
        const auto row = labels.row_begin(y);
        for (int32_t x = 0; x < labels.width();) {
            const int32_t start = x;
            const uint32_t label = row[x][0];
            while (++x < labels.width() && row[x][0] == label) {
            }
            if (label != background || segmentation.mKeepBackground)
                segmentation.add(label, {y, start, x - 1});
        }
    }
    return segmentation.mRegions.size();
}

} // namespace zel::pixkit
