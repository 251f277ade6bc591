/*
 * Scans the source line by line, spread over events: exec only stores the job and triggers the
 * first step, and each step filters up to `linesPerStep_` lines before it triggers the next.
 * filterLine writes the answer of each pixel and passes those that are not zero to collect, which
 * adds them to a nearby candidate or opens a new one. The last step releases the images and calls
 * `done_`, after which getresult can fetch the candidates.
 */
#include "plugins/pmmeas_plugin/operators/rmarkfilt.hpp"

#include <algorithm>
#include <cstdlib>

namespace pmmeas {

// The diagonal probes use 0.707, about the sine of 45 degrees, to lie on the same circle as the
// axis probes. With a diameter of 20 and both tolerances 0.2 the radii are 8 and 12, the diagonal
// offsets 6 and 8, and the reach is 12.
RingProbes::RingProbes(double diameter, double tolInner, double tolOuter) {
    const double rin = 0.5 * diameter * (1 - tolInner);
    const double rout = 0.5 * diameter * (1 + tolOuter);
    size_t i = 0;
    for (double radius : {rin, rout}) {
        const int32_t r = vorn::roundHalfUp(radius);
        const int32_t a = vorn::roundHalfUp(0.707 * radius);
        for (vorn::Lpnt p : {vorn::Lpnt{-a, -a}, {a, -a}, {-a, a}, {a, a}, {0, -r}, {-r, 0}, {r, 0}, {0, r}}) {
            offsets[i++] = p;
            reach = std::max({reach, std::abs(p.x), std::abs(p.y)});
        }
    }
}

rmarkfilt::rmarkfilt(std::function<void()> done)
    : img2op(vorn::ImageKind::Bgr, vorn::ImageKind::Grey), done_(std::move(done)), stepEvent_([this] { step(); }) {}

int rmarkfilt::config(double threshold, double tolInner, double tolOuter, double captureFactor, int32_t linesPerStep) {
    // Written so that a NaN is refused as well, since both comparisons are then false.
    auto fraction = [](double v) { return v >= 0 && v <= 1; };
    if (!fraction(threshold) || !fraction(tolInner) || !fraction(tolOuter) || !fraction(captureFactor) ||
        linesPerStep < 1)
        return -1;
    threshold_ = threshold;
    tolInner_ = tolInner;
    tolOuter_ = tolOuter;
    captureFactor_ = captureFactor;
    linesPerStep_ = linesPerStep;
    // The probes and the capture distance depend on the diameter and the factors alike, so config
    // and adjust both have to derive them anew.
    probes_ = RingProbes(diameter_, tolInner_, tolOuter_);
    capture_ = vorn::roundHalfUp(diameter_ * captureFactor_);
    return 0;
}

int rmarkfilt::adjust(double diameter) {
    if (diameter < 0)
        return -1;
    diameter_ = diameter;
    probes_ = RingProbes(diameter_, tolInner_, tolOuter_);
    capture_ = vorn::roundHalfUp(diameter_ * captureFactor_);
    return 0;
}

void rmarkfilt::cancel() {
    stepEvent_.kill();
    busy_ = false;
    source_.clear();
    destination_ = nullptr;
    from_ = to_ = {};
}

int rmarkfilt::getresult(std::vector<rmarkimg>& candidates) {
    candidates = std::move(candidates_);
    // A moved-from vector has no promised content, so it is emptied explicitly; `active_` must
    // return to 0 with it, being an index into that list.
    candidates_.clear();
    active_ = 0;
    return 0;
}

int32_t rmarkfilt::exec(const vorn::image& source, const vorn::Lrect& from, vorn::image& destination,
                        const vorn::Lrect& to) {
    if (busy_)
        return -1;
    source_ = source;
    destination_ = &destination;
    from_ = from;
    to_ = to;
    candidates_.clear();
    active_ = 0;
    line_ = from.y0;
    busy_ = true;
    stepEvent_.trigger();
    return 0;
}

void rmarkfilt::step() {
    if (!busy_)
        return;
    const int32_t end = std::min(line_ + linesPerStep_, from_.y1);
    for (; line_ < end; ++line_)
        filterLine(line_);
    if (line_ < from_.y1) {
        stepEvent_.trigger();
        return;
    }
    source_.clear();
    destination_ = nullptr;
    // Cleared before the callback, so that `done_` may start the next scan at once without exec
    // refusing it.
    busy_ = false;
    if (done_)
        done_();
}

void rmarkfilt::collect(int32_t x, int32_t y, const uint8_t* bytes) {
    for (size_t i = active_; i < candidates_.size(); ++i) {
        rmarkimg& c = candidates_[i];
        // The distance is tested per axis against the candidate's running mean. With a capture of
        // 5, a candidate at (50, 50) takes (55, 47) but not (56, 50).
        if (std::abs(c.imagePos.x - x) <= capture_ && std::abs(c.imagePos.y - y) <= capture_) {
            c.add_pixpos(x, y, bytes);
            return;
        }
    }
    candidates_.emplace_back().add_pixpos(x, y, bytes);
    // Lines only go down the image during a scan, so a candidate whose mean lies above y -
    // capture_ can never match again. The loop stops at the first one still in reach, because
    // `active_` can only skip a leading part of the list.
    while (active_ < candidates_.size() && candidates_[active_].imagePos.y < y - capture_)
        ++active_;
}

void rmarkfilt::filterLine(int32_t y) {
    const size_t stride = source_.bytesPerRow();
    const uint8_t* base = source_.bytes().data();
    auto out = destination_->writableRow(to_.y0 + (y - from_.y0)).subspan(size_t(to_.x0), size_t(to_.width()));
    const int32_t reach = probes_.reach;

    std::array<ptrdiff_t, 16> jump{};
    for (size_t i = 0; i < 16; ++i)
        jump[i] = ptrdiff_t(probes_.offsets[i].y) * ptrdiff_t(stride) + probes_.offsets[i].x * 3;

    const bool rowInside = y - reach >= from_.y0 && y + reach < from_.y1;
    // Splits the line into a left, a middle and a right part; in the middle every probe falls
    // inside `from_`. For columns 0 to 99 and a reach of 10 the middle is 10 to 89. On a line too
    // near the top or bottom the left part takes everything, and in a narrow area the max keeps
    // the middle empty instead of letting parts overlap.
    const int32_t innerX0 = rowInside ? std::min(from_.x0 + reach, from_.x1) : from_.x1;
    const int32_t innerX1 = rowInside ? std::max(from_.x1 - reach, innerX0) : from_.x1;

    auto respond = [&](int32_t x, auto&& probe) {
        const uint8_t* centre = base + size_t(y) * stride + size_t(x) * 3;
        int32_t sums[2] = {0, 0};
        int32_t squares = 0;
        for (size_t i = 0; i < 16; ++i) {
            const uint8_t* p = probe(i, centre, x);
            const int32_t d =
                std::max({std::abs(p[0] - centre[0]), std::abs(p[1] - centre[1]), std::abs(p[2] - centre[2])});
            sums[i / 8] += d;
            squares += d * d;
        }
        const uint8_t value = ring_response(sums[0], sums[1], squares, threshold_);
        out[size_t(x - from_.x0)] = value;
        if (value != 0)
            collect(x, y, centre);
    };
    // Near the border a probe is pulled back to the closest pixel of `from_`, so pixels beyond the
    // area never influence the answer.
    auto clamped = [&](size_t i, const uint8_t*, int32_t x) {
        const int32_t px = std::clamp(x + probes_.offsets[i].x, from_.x0, from_.x1 - 1);
        const int32_t py = std::clamp(y + probes_.offsets[i].y, from_.y0, from_.y1 - 1);
        return base + size_t(py) * stride + size_t(px) * 3;
    };
    auto direct = [&](size_t i, const uint8_t* centre, int32_t) { return centre + jump[i]; };

    for (int32_t x = from_.x0; x < innerX0; ++x)
        respond(x, clamped);
    for (int32_t x = innerX0; x < innerX1; ++x)
        respond(x, direct);
    for (int32_t x = innerX1; x < from_.x1; ++x)
        respond(x, clamped);
}

} // namespace pmmeas
