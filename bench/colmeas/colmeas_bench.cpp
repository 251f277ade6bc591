// The evaluation of one colour measurement, as a ratio within one run on one thread.
// cmmeasure_vs_plain: ten grabs, each aligned to the reference pattern over its whole search range (36 pixels, so
// 73 x 73 offsets of a 31 x 31 pattern), the median of their aligned windows (608 x 428) and the mean colour of 20
// fields, against the same steps written as plain loops: the normalised cross-correlation by direct sums at every
// offset, a `std::nth_element` median per pixel and channel and the sums of each field. Both give the same rounded
// offsets and the same result picture; at least 1.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "platform/vorn/images/correlation.hpp"
#include "plugins/colmeas_plugin/alignment/aligned_pictures.hpp"
#include "plugins/colmeas_plugin/analysis/field_colours.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/colmeas_plugin/testing/pictures.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using vorn::image;
using vorn::Lpnt;
using vorn::Lrect;

// Also the size of the buffer that `plain` takes its medians from, so no more pictures than this
// may be passed to it.
constexpr int grabs = 10;

// What both ways of measuring must agree on exactly: one whole-pixel offset per grab, the median
// picture, and one rounded red, green, blue mean per field, in the order of fieldAreas.
struct Measured {
    std::vector<Lpnt> offsets;
    image picture;
    std::vector<std::array<double, 3>> means;
};

// Fields of 24 x 30 pixels in a falling diagonal, in coordinates of the median picture, right and
// bottom edges exclusive. The last spans x 552 to 576 and y 192 to 222, inside 608 x 428.
std::vector<Lrect> fieldAreas() {
    std::vector<Lrect> areas;
    for (int32_t i = 0; i < 20; ++i)
        areas.push_back({20 + 28 * i, 40 + 8 * i, 44 + 28 * i, 70 + 8 * i});
    return areas;
}

// Runs the plugin's own steps: correlate each grab, combine the shifted windows into one picture,
// then measure the fields through the record tables.
Measured measurement(const vorn::CorrelationModel& model, const std::vector<image>& pictures) {
    Measured m;
    vorn::Correlation correlation(colmeas::correlationParameters);
    correlation.setModel(model);
    const Lrect window = colmeas::evaluationWindow({752, 572}, {608, 428}, pictures.front().size());
    std::vector<colmeas::AlignedPicture> aligned;
    for (const image& grab : pictures) {
        const auto found = correlation.correlate(grab);
        // A grab in which the pattern is not found counts as unshifted.
        const vorn::Dpnt offset = found ? found->offset : vorn::Dpnt{};
        // Rounds to the nearest whole pixel, halves upwards: -2.6 becomes -3 and -2.5 becomes -2.
        // Only the copy for the comparison is rounded; the window is shifted by the offset as
        // found.
        m.offsets.push_back({int32_t(std::floor(offset.x + 0.5)), int32_t(std::floor(offset.y + 0.5))});
        aligned.push_back({grab, colmeas::shiftedWindow(window, offset)});
    }
    colmeas::combineAligned(aligned, pictures.front(), window, m.picture);
    vorn::Mrcrd images(tables::rdfImagesDef(), 1), fields(tables::rdfFieldsDef());
    // The fields below name their picture by this id, so the two strings must match.
    images.set(0, tables::ImagesDef::PictId, "pic_1");
    images.set(0, tables::ImagesDef::Picture, m.picture);
    for (const Lrect& area : fieldAreas())
        fields.append()
            .set(tables::FieldsDef::FieldId, std::to_string(fields.size()))
            .set(tables::FieldsDef::PictId, "pic_1")
            .set(tables::FieldsDef::Area, area);
    const vorn::Mrcrd result = colmeas::measureFields(images, fields, colmeas::PictureChoice::All);
    for (size_t row = 0; row < result.size(); ++row) {
        const vorn::rgb24 c = result.get(row, tables::ResultsDef::Act_RGB);
        m.means.push_back({double(c.red), double(c.green), double(c.blue)});
    }
    return m;
}

// The normalised cross-correlation of the pattern centred at `at`, each channel less its own means.
double crossCorrelation(const image& pattern, const image& picture, Lpnt at) {
    // `at` is the centre: a pattern 31 wide reaches from at.x - 15 to at.x + 15. Nothing is
    // clipped here, so the caller must keep the whole pattern inside the picture.
    const int32_t w = pattern.width(), h = pattern.height(), x0 = at.x - w / 2, y0 = at.y - h / 2;
    std::array<double, 3> meanT{}, meanP{};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto t = pattern.row(y).subspan(size_t(x) * 3, 3);
            const auto p = picture.row(y0 + y).subspan(size_t(x0 + x) * 3, 3);
            for (size_t c = 0; c < 3; ++c) {
                meanT[c] += t[c];
                meanP[c] += p[c];
            }
        }
    // The means must be complete before the second pass, which sums products of the deviations
    // from them.
    for (size_t c = 0; c < 3; ++c) {
        meanT[c] /= w * h;
        meanP[c] /= w * h;
    }
    // The three channels share these sums, which gives one coefficient for the colour pattern
    // instead of one per channel.
    double tp = 0, tt = 0, pp = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            const auto t = pattern.row(y).subspan(size_t(x) * 3, 3);
            const auto p = picture.row(y0 + y).subspan(size_t(x0 + x) * 3, 3);
            for (size_t c = 0; c < 3; ++c) {
                const double dt = t[c] - meanT[c], dp = p[c] - meanP[c];
                tp += dt * dp;
                tt += dt * dt;
                pp += dp * dp;
            }
        }
    // The quotient lies between -1 and 1. A flat pattern or patch has no deviation and would
    // divide by zero, so it scores 0.
    return tt > 0 && pp > 0 ? tp / std::sqrt(tt * pp) : 0;
}

// Tries every offset by brute force, then takes medians and means pixel by pixel. Its rounding and
// its choice of median have to match `measurement`, or main stops before timing.
Measured plain(const vorn::CorrelationModel& model, const std::vector<image>& pictures) {
    Measured m;
    const auto range = Lpnt{int32_t(model.Range.x), int32_t(model.Range.y)};
    for (const image& grab : pictures) {
        // Below the lowest possible coefficient, so the first offset is always taken; among equal
        // scores the earliest stays.
        double best = -2;
        Lpnt at{};
        for (int32_t dy = -range.y; dy <= range.y; ++dy)
            for (int32_t dx = -range.x; dx <= range.x; ++dx) {
                const double r = crossCorrelation(model.Pattern, grab, {model.Pos.x + dx, model.Pos.y + dy});
                if (r > best) {
                    best = r;
                    at = {dx, dy};
                }
            }
        m.offsets.push_back(at);
    }
    // The window that `measurement` asks for, as fixed numbers: 608 x 428 centred in 752 x 572
    // leaves margins of (752 - 608) / 2 = 72 and (572 - 428) / 2 = 72. A change there must be
    // repeated here.
    const Lrect window{72, 72, 680, 500};
    m.picture = image(vorn::ImageKind::Bgr, window.width(), window.height());
    std::array<uint8_t, grabs> values{};
    for (int32_t y = 0; y < window.height(); ++y) {
        auto out = m.picture.writableRow(y);
        for (int32_t x = 0; x < window.width(); ++x)
            for (size_t c = 0; c < 3; ++c) {
                for (size_t g = 0; g < pictures.size(); ++g) {
                    const Lpnt o = m.offsets[g];
                    // Adding the grab's offset reads the same point of the scene from each grab.
                    // With offsets up to 36, the margin of 72 keeps the reads inside the picture.
                    values[g] = pictures[g].row(window.y0 + o.y + y)[size_t(window.x0 + o.x + x) * 3 + c];
                }
                // For ten grabs this is index 4, the fifth smallest: the lower of the two middle
                // values, not their average.
                auto middle = values.begin() + (pictures.size() - 1) / 2;
                std::nth_element(values.begin(), middle, values.begin() + pictures.size());
                out[size_t(x) * 3 + c] = *middle;
            }
    }
    for (const Lrect& area : fieldAreas()) {
        std::array<double, 3> sum{};
        for (int32_t y = area.y0; y < area.y1; ++y)
            for (int32_t x = area.x0; x < area.x1; ++x) {
                const vorn::rgb24 p = m.picture.pixel(x, y);
                sum[0] += p.red;
                sum[1] += p.green;
                sum[2] += p.blue;
            }
        // A field has 24 * 30 = 720 pixels; a sum of 90,360 gives 125.5, which rounds up to 126.
        const double n = double(area.width()) * area.height();
        m.means.push_back({std::floor(sum[0] / n + 0.5), std::floor(sum[1] / n + 0.5), std::floor(sum[2] / n + 0.5)});
    }
    return m;
}

} // namespace

int main() {
    bench::printInstructionSet("colmeas");
    const test::Texture texture;
    std::vector<image> pictures;
    // The shifts differ from grab to grab and stay within 15 pixels across and 14 down, well
    // inside the search range: grab 0 is shifted by (-15, -14), grab 1 by (-8, -3).
    for (int g = 0; g < grabs; ++g)
        pictures.push_back(texture.grab((g * 7) % 31 - 15, (g * 11) % 29 - 14));
    vorn::Correlation teacher(colmeas::correlationParameters);
    // The unshifted picture is the reference that the offsets are measured from.
    if (teacher.teach(texture.grab(0, 0), 36) < 0) {
        fmt::print(stderr, "no pattern to teach\n");
        return 1;
    }
    const vorn::CorrelationModel model = teacher.model();

    Measured ours, theirs;
    const auto evaluation = [&] { ours = measurement(model, pictures); };
    const auto loops = [&] { theirs = plain(model, pictures); };
    // One untimed run of each fills both results for the comparison, so no figure is printed
    // unless they agree. The timed runs overwrite them and are not compared again.
    evaluation();
    loops();
    if (ours.offsets != theirs.offsets || ours.picture != theirs.picture || ours.means != theirs.means) {
        fmt::print(stderr, "the measurement and the plain loops answer differently\n");
        return 1;
    }
    const auto [measured, looped] = bench::shortestTimes(3, evaluation, loops);
    // The plain time is on top: 300 ms against 100 ms prints 3.00.
    fmt::print("cmmeasure_ms {:.1f}\ncmmeasure_vs_plain {:.2f}\n", measured, looped / measured);
}
