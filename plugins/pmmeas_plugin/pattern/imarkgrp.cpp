/*
 * Measures single impression marks and rates the three marks of a print unit against the
 * substrate. measure places the type's window on the image, takes mean and deviation per channel,
 * and then does the same for the colour distance to the substrate. evaluate runs measure on the
 * full tone and both half tones and derives the contrast and the two coverages from their mean
 * colours, so the substrate colour has to be known beforehand.
 */
#include "plugins/pmmeas_plugin/pattern/imarkgrp.hpp"

#include "platform/vorn/images/arithmetic.hpp"
#include "platform/vorn/images/colour.hpp"
#include "platform/vorn/images/statistics.hpp"

#include <algorithm>
#include <cmath>

namespace pmmeas {
namespace {

uint8_t byteOf(double v) {
    return uint8_t(std::clamp(vorn::roundHalfUp(v), 0, 255));
}

double largestDifference(const Colour& a, const Colour& b) {
    return std::max({std::abs(a[0] - b[0]), std::abs(a[1] - b[1]), std::abs(a[2] - b[2])});
}

} // namespace

int imarkdef::measure(const vorn::image& picture, vorn::image* diagnosis, const Colour& substrate, vorn::Dpnt deviation,
                      const cotransf& t) {
    if (!type)
        return -1;
    const vorn::Lpnt c = vorn::roundHalfUp(t.exec(position + deviation));
    // The type's window is relative to the mark: -10 to 10 around a centre at x = 100 gives 90 to
    // 110. `window` keeps this full rectangle, while the measurement uses only the part inside the
    // picture.
    window = {type->measWin.x0 + c.x, type->measWin.y0 + c.y, type->measWin.x1 + c.x, type->measWin.y1 + c.y};
    const vorn::Lrect inside{std::max(window.x0, 0), std::max(window.y0, 0), std::min(window.x1, picture.width()),
                             std::min(window.y1, picture.height())};
    // Reset before the early returns, so that no figures of an earlier picture survive a
    // measurement that yields none.
    mean = stddev = {};
    distMean = distStddev = 0;
    if (inside.empty())
        return 0;

    vorn::rgbhistop histograms;
    if (vorn::image_analyze(histograms, picture, inside) < 0)
        return 0;
    for (size_t i = 0; i < 3; ++i) {
        // The histograms are blue, green, red; the colours are red, green, blue.
        if (const auto figures = vorn::hist_evaluate(histograms.histogram(2 - i))) {
            mean[i] = figures->mean;
            stddev[i] = figures->deviation;
        }
    }

    vorn::rgbdistop distance;
    distance.config(vorn::rgb(byteOf(substrate[0]), byteOf(substrate[1]), byteOf(substrate[2])));
    vorn::image distances;
    if (vorn::image_filter(distance, picture, inside, distances) < 0)
        return 0;
    vorn::bwhistop histogram;
    vorn::image_analyze(histogram, distances);
    if (const auto figures = vorn::hist_evaluate(histogram.histogram())) {
        distMean = figures->mean;
        distStddev = figures->deviation;
    }
    if (diagnosis) {
        vorn::bwcpyop copy;
        vorn::image_filter(copy, distances, {}, *diagnosis, inside);
    }
    return 0;
}

void imarkgrp::evaluate(const vorn::image& picture, vorn::image* diagnosis, const Colour& substrate,
                        vorn::Dpnt deviation, const cotransf& t) {
    ftColour = {};
    contrast = stddevFt = covrgHt1 = covrgHt2 = 0;
    // Set first, so that every early return below leaves the group marked as not evaluated.
    impState = -1;
    if (!fullTone || !halfTone1 || !halfTone2)
        return;
    for (imarkdef* mark : {fullTone, halfTone1, halfTone2})
        if (mark->measure(picture, diagnosis, substrate, deviation, t) < 0)
            return;

    Colour d;
    for (size_t i = 0; i < 3; ++i)
        d[i] = std::abs(fullTone->mean[i] - substrate[i]);
    contrast = std::max({d[0], d[1], d[2]});
    ftColour = fullTone->mean;
    // Several channels may share the largest difference, and the largest deviation among them
    // counts: differences 120, 40, 120 with deviations 3, 9, 5 give 5. The exact comparison holds
    // because `contrast` is a copy of one of the three values.
    for (size_t i = 0; i < 3; ++i)
        if (d[i] == contrast)
            stddevFt = std::max(stddevFt, fullTone->stddev[i]);
    // Coverage is the half tone's largest difference as a share of the contrast: 60 against 120
    // gives 0.5. Without contrast both stay 0, as there is nothing to divide by.
    if (contrast != 0) {
        covrgHt1 = largestDifference(halfTone1->mean, substrate) / contrast;
        covrgHt2 = largestDifference(halfTone2->mean, substrate) / contrast;
    }
    impState = 0;
}

} // namespace pmmeas
