// The ring filter, which finds the round register marks of a colour image. For every pixel it compares the centre
// with eight probes on a ring inside the expected mark and eight on a ring outside it: a mark of one colour on a
// differing background answers strongly. The answering pixels are collected into candidate marks.
//
// The scan runs in steps of a few lines, one main-loop event each, so that port traffic is served in between; the
// owner hears of its end through the done callback. The images given to `image_filter` must live until then.
#pragma once

#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/loop/event.hpp"
#include "plugins/pmmeas_plugin/operators/rmarkimg.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

namespace pmmeas {

/// The ring's probe offsets, 8 inner then 8 outer, for a mark diameter in pixels.
struct RingProbes {
    std::array<vorn::Lpnt, 16> offsets;
    int32_t reach = 0; ///< the largest offset along either axis

    RingProbes(double diameter, double tolInner, double tolOuter);
};

/// The filter's answer at one pixel, 0 ... 255, from the differences d = max over the bytes of |probe - centre|:
/// the 8 inner ones summed, the 8 outer ones summed, and all 16 squared and summed.
inline uint8_t ring_response(int32_t sumInner, int32_t sumOuter, int32_t squares, double threshold) {
    // The weights of the inner ring, the outer ring and the centre make a template of mean 0 and length 1; the
    // centre's own difference is 0, which is why 17 values enter the variance.
    constexpr double weightInner = -0.2286647801900118; // -sqrt(8/153)
    constexpr double weightOuter = 0.2572478777137633;  // sqrt(9/136)
    const int32_t sum = sumInner + sumOuter;
    if (17 * squares == sum * sum)
        return 0;
    const double variance = squares - double(sum) * sum / 17;
    const double t = weightInner * sumInner + weightOuter * sumOuter;
    const double f = t * t / variance;
    if (f <= threshold * threshold)
        return 0;
    return uint8_t(std::min(f * 255, 255.0));
}

class rmarkfilt : public vorn::img2op {
public:
    /// `done` is called on the main thread when a scan has ended.
    explicit rmarkfilt(std::function<void()> done);

    /// -1, and nothing changed, when one of the four factors lies outside 0 ... 1 or no line is to be done per step.
    int config(double threshold, double tolInner, double tolOuter, double captureFactor, int32_t linesPerStep);
    /// The mark's diameter in pixels; -1 when negative.
    int adjust(double diameter);
    /// Ends a scan without the done callback.
    void cancel();
    bool busy() const { return busy_; }
    /// Hands over the candidates of the last scan; -1 after a failed one.
    int getresult(std::vector<rmarkimg>& candidates);

    /// Starts a scan of a colour source into a grey answer; -1 while one runs.
    int32_t exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                 const vorn::Lrect& to) override;

    double diameter() const { return diameter_; }
    int32_t capture() const { return capture_; }

private:
    void step();
    void filterLine(int32_t y);
    void collect(int32_t x, int32_t y, const uint8_t* bytes);

    std::function<void()> done_;
    vorn::kernel_event stepEvent_;
    double diameter_ = 0;
    double threshold_ = 0;
    double tolInner_ = 0;
    double tolOuter_ = 0;
    double captureFactor_ = 0;
    int32_t capture_ = 0;
    int32_t linesPerStep_ = 20;
    RingProbes probes_{0, 0, 0};

    vorn::image source_; // shares the caller's pixels for the scan
    vorn::image* destination_ = nullptr;
    vorn::Lrect from_;
    vorn::Lrect to_;
    int32_t line_ = 0;
    bool busy_ = false;
    std::vector<rmarkimg> candidates_;
    size_t active_ = 0; ///< candidates before it lie too far above the current line to take more pixels
};

} // namespace pmmeas
