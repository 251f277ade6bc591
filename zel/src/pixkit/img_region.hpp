// One labelled area of an image, held as runs, with features that are computed when first asked for.
// The cache makes even the constant operations unsafe for two threads at once.
#pragma once

#include "platform/pixkit/region.hpp"
#include "zel/src/pixkit/img_histogram.hpp"
#include "zel/src/pixkit/region_features.hpp"

#include <map>
#include <stdexcept>

class MethodNotImplemented : public std::logic_error {
public:
    explicit MethodNotImplemented(const std::string& operation)
        : std::logic_error("Method not implemented: " + operation) {}
};

namespace zel::pixkit {

using ::pixkit::EllipseFit;

/// All of a region that does not depend on the types of labels and pixels: the image layer's region, and what the
/// inspection keeps with it.
class RunRegion : public ::pixkit::Region {
public:
    uint32_t getFormatId() const { return formatId; }
    void setFormatId(uint32_t id) { formatId = id; }
    /// A value that the owner keeps with the region.
    double getTextured() const { return textured; }
    void setTextured(double value) { textured = value; }

    /// The image layer's box as this library's rectangle.
    rectangle<int> getBbox() const {
        const ::pixkit::Box box = Region::getBbox();
        return {box.x1, box.y1, box.x2, box.y2};
    }

    // Measures of an image under the region. They stay until the next call, also when the segments change.
    void histogramFeature(const ::pixkit::ConstPlane& image) {
        intensityFeature = detail::intensityOf(image, getSegments());
    }
    const detail::HistogramFeature& getHistogramFeature() const { return intensityFeature; }
    void histogram(const boost::gil::gray8c_view_t& view);
    /// The gray values that occur, with their counts.
    const std::map<int, int>& getHistogram();
    int32_t getHistogramValue(unsigned bin) const { return grayHistogram.counts.at(bin); }
    size_t getHistogramDimension() const { return grayHistogram.counts.size(); }

    // Operations that a region does not offer.
    void calcOther() const { refuse("calcOther"); }
    void getCircle_fit() const { calcOther(); }
    void getRect_fit() const { calcOther(); }
    void load() { refuse("load"); }
    void save() { refuse("save"); }
    void output() { refuse("output"); }
    void list_output() { refuse("list_output"); }
    void shift(unsigned*, unsigned*) { refuse("shift"); }
    void region_xor(const RunRegion&, RunRegion&) { refuse("region_xor"); }
    void region_xor_increment(int32_t*, int*, int*) { refuse("region_xor_increment"); }

private:
    [[noreturn]] static void refuse(const std::string& operation);

    uint32_t formatId = 0;
    double textured = 0;
    detail::HistogramFeature intensityFeature;
    Histogram grayHistogram;
    std::map<int, int> histogramMap;
};

template <class LabelView, class PixelView>
class ImgRegion : public RunRegion {
public:
    using Label = typename LabelView::value_type;

    ImgRegion() = default;
    ImgRegion(int32_t id, Label label) : color(label) { setFormatId(id); }

    Label getColor() const { return color; }
    void setColor(Label label) { color = label; }
    /// Compares the labels and nothing else.
    bool operator==(const ImgRegion& other) const { return color == other.color; }

    /// Paints the part of the region that lies inside the view.
    void draw(const PixelView& view, const typename PixelView::value_type& pixel) const {
        for (const ImgRunlength& segment : getSegments()) {
            if (const ImgRunlength run = detail::clipped(segment, view.width(), view.height()); run.length() > 0)
                std::fill_n(view.x_at(run.start, run.row), run.length(), pixel);
        }
    }

private:
    Label color{0};
};

} // namespace zel::pixkit
