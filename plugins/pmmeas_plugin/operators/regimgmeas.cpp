/*
 * Runs one candidate through a fixed chain of operators held as members: colour distance, optional
 * smoothing, level, binary image, blob, moments, shape test. The order matters, since the level
 * sets up the binarisation and its quality decides whether a blob is sought at all. An operation
 * that fails before the moments yields no outcome, whereas a mark that merely fails the shape test
 * yields an unaccepted one.
 */
#include "plugins/pmmeas_plugin/operators/regimgmeas.hpp"

#include "platform/vorn/images/arithmetic.hpp"

#include <cmath>
#include <cstdio>

namespace pmmeas {

regimgmeas::regimgmeas() {
    box_.config(noiseFilterSize_, noiseFilterSize_);
    maximum_.config(1, 1);
    minimum_.config(1, 1);
}

void regimgmeas::rmassess_config(double compactnessMax, double eccentricityMax, double areaTolerance) {
    compactnessMax_ = compactnessMax;
    eccentricityMax_ = eccentricityMax;
    areaTolerance_ = areaTolerance;
}

void regimgmeas::noisefilt_config(int32_t size) {
    noiseFilterSize_ = size;
    box_.config(size, size);
    maximum_.config(1, 1);
    minimum_.config(1, 1);
}

std::optional<regimgmeas::Outcome> regimgmeas::exec(const vorn::image& picture, vorn::image* diagnosis,
                                                    const std::array<double, 3>& colour, const regimgdscr& descriptor,
                                                    vorn::Dpnt position) {
    const vorn::Lpnt centre = vorn::roundHalfUp(position);
    const vorn::Lrect& outer = descriptor.outerWin();
    const vorn::Lrect window{std::max(outer.x0 + centre.x, 0), std::max(outer.y0 + centre.y, 0),
                             std::min(outer.x1 + centre.x, picture.width()),
                             std::min(outer.y1 + centre.y, picture.height())};
    if (window.empty())
        return Outcome{};
    auto byte = [](double v) { return uint8_t(std::clamp(vorn::roundHalfUp(v), 0, 255)); };
    distance_.config(vorn::rgb(byte(colour[0]), byte(colour[1]), byte(colour[2])));

    vorn::image distance, smoothed, binary;
    if (vorn::image_filter(distance_, picture, window, distance) < 0)
        return std::nullopt;
    if (noiseFilterOn_) {
        vorn::image boxed, widened;
        if (vorn::image_filter(box_, distance, {}, boxed) < 0 || vorn::image_filter(maximum_, boxed, {}, widened) < 0 ||
            vorn::image_filter(minimum_, widened, {}, smoothed) < 0)
            return std::nullopt;
    } else {
        smoothed = distance;
    }
    // The level comes from the unsmoothed distances, though it is applied to the smoothed ones.
    if (vorn::image_analyze(binlevel_, distance) < 0)
        return std::nullopt;
    binarise_.config(uint8_t(std::clamp(binlevel_.level(), 0, 255)));
    if (vorn::image_filter(binarise_, smoothed, {}, binary) < 0)
        return std::nullopt;

    if (binlevel_.quality() > 0) {
        blob_.config(descriptor.innerWin(), true);
        if (vorn::image_analyze(blob_, binary) < 0)
            return std::nullopt;
    } else {
        // Without clearing, the blob of the previous candidate would be read below.
        blob_.clear();
    }

    vorn::Dpnt centroid;
    double m20 = 0, m02 = 0, m11 = 0;
    const vorn::Lrect segment = blob_.segment();
    if (!segment.empty()) {
        vorn::image weighted;
        if (vorn::image_filter(weighting_, distance, segment, weighted) < 0)
            return std::nullopt;
        // A failure here is not reported: centroid and moments stay zero and the shape test goes
        // on.
        if (vorn::image_analyze(moments_, weighted) == 0) {
            centroid = moments_.centroid();
            m20 = moments_.m20();
            m02 = moments_.m02();
            m11 = moments_.m11();
        }
    }

    if (diagnosis) {
        vorn::bwcpyop copy;
        const vorn::image& shown = segment.empty() ? binary : distance;
        vorn::image_filter(copy, shown, {}, *diagnosis, window);
    }

    const double r = descriptor.pixRatioX() / descriptor.pixRatioY();
    // Second moments grow with the square of length, and as the two ratios have the product 1, r
    // is the square of pixRatioX and m11 needs no correction. Equal a and b with m11 of 0 give an
    // e of 0; a thin line along one axis gives 1.
    const double a = m20 * r, b = m02 / r;
    const double e = a + b == 0 ? 0 : ((a - b) * (a - b) + 4 * m11 * m11) / ((a + b) * (a + b));
    const int32_t pixels = blob_.pixels();
    // A boundary of 40 around 100 pixels gives 1600 / 1256, about 1.27; ragged or long blobs score
    // higher.
    const double k = pixels == 0 ? 1.0 : double(blob_.boundary()) * blob_.boundary() / (pixels * 12.56);
    const int32_t difference = pixels - descriptor.nomArea();
    // With a nominal area of 314 and a tolerance of 0.5, 157 to 471 pixels pass. The centroid is
    // relative to the segment and the segment to the window, so both offsets are added.
    if (std::abs(difference) <= descriptor.nomArea() * areaTolerance_ && e <= eccentricityMax_ && k <= compactnessMax_)
        return Outcome{true, vorn::Dpnt{window.x0 + segment.x0 + centroid.x, window.y0 + segment.y0 + centroid.y}};
    std::printf("regimgmeas_mrkimg_access(): pixcnt_diff %d, pixcnt_nom %d, excntr %f, cx %f, cy %f, comp %f\n",
                difference, descriptor.nomArea(), e, r, 1 / r, k);
    return Outcome{};
}

} // namespace pmmeas
