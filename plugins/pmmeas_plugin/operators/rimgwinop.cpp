/*
 * Copies the area into a matrix of 0 and 1 and works on that copy alone, so the picture keeps its
 * pixels. exec first has clearRegion wipe whatever hangs on the border, then takes the counts and
 * the centroid from the remaining pixels, and last grows a window round the centroid until its
 * edges are blank. The order matters, because border regions left in place would enter the counts
 * and pull the centroid aside.
 */
#include "plugins/pmmeas_plugin/operators/rimgwinop.hpp"

#include <algorithm>

namespace pmmeas {

void rimgwinop::clear() {
    segment_ = {};
    pixels_ = 0;
    boundary_ = 0;
}

// A scan-line fill with 4-connectivity: a run joins when it overlaps the columns of a collected run in the row above
// or below. The runs are collected first and cleared together.
void rimgwinop::clearRegion(int32_t x, int32_t y) {
    runs_.clear();
    auto collect = [this](int32_t x, int32_t y) {
        int32_t start = x, end = x + 1;
        while (start > 0 && at(start - 1, y) == 1)
            --start;
        while (end < width_ && at(end, y) == 1)
            ++end;
        for (int32_t i = start; i < end; ++i)
            at(i, y) = 2; // collected, so that no run is taken twice
        runs_.push_back({start, end, y});
    };
    collect(x, y);
    for (size_t next = 0; next < runs_.size(); ++next) {
        // A copy, not a reference: collect appends to runs_, which may move its elements in
        // memory.
        const rimgwinseg run = runs_[next];
        for (int32_t row : {run.row - 1, run.row + 1}) {
            if (row < 0 || row >= height_)
                continue;
            for (int32_t i = run.start; i < run.end; ++i)
                if (at(i, row) == 1)
                    collect(i, row);
        }
    }
    for (const rimgwinseg& run : runs_)
        std::fill_n(&at(run.start, run.row), run.end - run.start, uint8_t(0));
}

int32_t rimgwinop::edgeSum(int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    int32_t sum = 0;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            sum += at(x, y);
    return sum;
}

int32_t rimgwinop::exec(const vorn::image& picture, const vorn::Lrect& area) {
    clear();
    width_ = area.width();
    height_ = area.height();
    matrix_.assign(size_t(width_) * size_t(height_), 0);
    for (int32_t y = 0; y < height_; ++y) {
        const auto row = picture.row(area.y0 + y).subspan(size_t(area.x0), size_t(width_));
        // With `invert_` the test flips, so a pixel of 255 is stored as 0 and a pixel of 0 as 1.
        for (int32_t x = 0; x < width_; ++x)
            at(x, y) = (row[x] != 0) != invert_ ? 1 : 0;
    }

    for (int32_t x = 0; x < width_; ++x) {
        if (at(x, 0) == 1)
            clearRegion(x, 0);
        if (at(x, height_ - 1) == 1)
            clearRegion(x, height_ - 1);
    }
    for (int32_t y = 0; y < height_; ++y) {
        if (at(0, y) == 1)
            clearRegion(0, y);
        if (at(width_ - 1, y) == 1)
            clearRegion(width_ - 1, y);
    }

    double sumX = 0, sumY = 0;
    for (int32_t y = 0; y < height_; ++y) {
        for (int32_t x = 0; x < width_; ++x) {
            if (at(x, y) == 0)
                continue;
            ++pixels_;
            sumX += x;
            sumY += y;
            // Counts pairs, not pixels: a lone pixel adds 4, and a background pixel between two
            // blob pixels is counted once for each.
            for (auto [nx, ny] : {std::pair{x - 1, y}, {x + 1, y}, {x, y - 1}, {x, y + 1}})
                if (nx >= 0 && nx < width_ && ny >= 0 && ny < height_ && at(nx, ny) == 0)
                    ++boundary_;
        }
    }
    // The 0.5 moves from a pixel's index to its middle, so a blob of the single column 3 has its
    // centroid at 3.5. Without pixels the middle of the area stands in, which also avoids a
    // division by zero.
    const vorn::Dpnt centroid =
        pixels_ == 0 ? vorn::Dpnt{width_ / 2.0, height_ / 2.0} : vorn::Dpnt{sumX / pixels_ + 0.5, sumY / pixels_ + 0.5};

    const vorn::Lpnt centre = vorn::roundHalfUp(centroid);
    vorn::Lrect w{std::max(window_.x0 + centre.x, 0), std::max(window_.y0 + centre.y, 0),
                  std::min(window_.x1 + centre.x, width_), std::min(window_.y1 + centre.y, height_)};
    if (w.empty())
        return 0;
    // A side moves out by one line whenever its outermost line still holds a set pixel. Moving one
    // side lengthens the neighbouring edges and may bring new pixels onto them, so the rounds go
    // on until all four are blank in the same round.
    for (;;) {
        bool moved = false;
        if (edgeSum(w.x0, w.y0, w.x1, w.y0 + 1) != 0) {
            if (--w.y0 < 0)
                return 0;
            moved = true;
        }
        if (edgeSum(w.x0, w.y1 - 1, w.x1, w.y1) != 0) {
            if (++w.y1 > height_)
                return 0;
            moved = true;
        }
        if (edgeSum(w.x0, w.y0, w.x0 + 1, w.y1) != 0) {
            if (--w.x0 < 0)
                return 0;
            moved = true;
        }
        if (edgeSum(w.x1 - 1, w.y0, w.x1, w.y1) != 0) {
            if (++w.x1 > width_)
                return 0;
            moved = true;
        }
        if (!moved)
            break;
    }
    // One more line is added on each side where the area has room, then the area's origin turns
    // matrix coordinates into image coordinates.
    segment_ = {std::max(w.x0 - 1, 0) + area.x0, std::max(w.y0 - 1, 0) + area.y0, std::min(w.x1 + 1, width_) + area.x0,
                std::min(w.y1 + 1, height_) + area.y0};
    return 0;
}

} // namespace pmmeas
