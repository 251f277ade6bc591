// One labelled area of an image, held as runs, with features that are computed when first asked for.
// The cache makes even the constant operations unsafe for two threads at once.
#pragma once

#include "zel/src/pixkit/img_histogram.hpp"
#include "zel/src/pixkit/region_features.hpp"

#include <map>
#include <optional>
#include <stdexcept>

class MethodNotImplemented : public std::logic_error {
public:
    explicit MethodNotImplemented(const std::string& operation)
        : std::logic_error("Method not implemented: " + operation) {}
};

namespace zel::pixkit {

struct EllipseFit {
    double x, y, ra, rb, phi;
};

/// All of a region that does not depend on the types of labels and pixels.
class RunRegion {
public:
    using Segments = std::vector<ImgRunlength>;

    uint32_t getFormatId() const { return formatId; }
    void setFormatId(uint32_t id) { formatId = id; }
    /// A value that the owner keeps with the region.
    double getTextured() const { return textured; }
    void setTextured(double value) { textured = value; }

    /// In raster order; those of one row do not touch.
    const Segments& getSegments() const { return segments; }
    /// Joins the segment with those it touches. False when the region held all of it already.
    bool addSegment(const ImgRunlength& segment);
    /// Cuts the segment's pixels out. False when the region held none of them.
    bool removeSegment(const ImgRunlength& segment);
    bool findSegment(const ImgRunlength& segment, Segments::const_iterator& found) const;
    /// Whether the region holds all of the segment.
    bool isInside(const ImgRunlength& segment) const;
    bool getBeginRunlength(Segments::const_iterator& at) const { return (at = segments.begin()) != segments.end(); }
    bool getNextRunlength(Segments::const_iterator& at) const { return ++at != segments.end(); }

    const detail::GeometricFeature& calcGeometric() const;
    const detail::MomentFeature& calcMoments() const;
    const detail::EllipseFeature& calcEllipse() const;
    /// Throws std::length_error for a region without segments.
    const detail::ContourFeature& calcContour() const;
    void calcFeatures() const;
    void resetFeatures() { cache = {}; }

    uint32_t getArea() const { return calcGeometric().area; }
    boost::gil::point<double> getCenter() const { return calcGeometric().center; }
    rectangle<int> getBbox() const { return calcGeometric().bbox; }
    double getFillfactor() const { return calcGeometric().fillfactor; }
    double getM11() const { return calcMoments().m11; }
    double getM20() const { return calcMoments().m20; }
    double getM02() const { return calcMoments().m02; }
    double getIa() const { return calcMoments().ia; }
    double getIb() const { return calcMoments().ib; }
    EllipseFit getEllipse_fit() const;
    double getAnisometry() const { return calcEllipse().anisometry; }
    double getBulkiness() const { return calcEllipse().bulkiness; }
    double getStructure_factor() const { return calcEllipse().structure_factor; }
    double getContlength() const { return calcContour().contlength; }
    uint32_t getContHori() const { return calcContour().contHori; }
    uint32_t getContVert() const { return calcContour().contVert; }
    uint32_t getContDiag() const { return calcContour().contDiag; }
    double getCircularity() const { return calcContour().circularity; }
    double getCompactness() const { return calcContour().compactness; }
    double getConvexity() const { return calcContour().convexity; }

    // Measures of an image under the region. They stay until the next call, also when the segments change.
    void histogramFeature(const ::pixkit::ConstPlane& image) {
        intensityFeature = detail::intensityOf(image, segments);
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
    struct Cache {
        std::optional<detail::GeometricFeature> geometric;
        std::optional<detail::MomentFeature> moments;
        std::optional<detail::EllipseFeature> ellipse;
        std::optional<detail::ContourFeature> contour;
    };

    [[noreturn]] static void refuse(const std::string& operation);

    Segments segments;
    uint32_t formatId = 0;
    double textured = 0;
    detail::HistogramFeature intensityFeature;
    Histogram grayHistogram;
    std::map<int, int> histogramMap;
    mutable Cache cache;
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
