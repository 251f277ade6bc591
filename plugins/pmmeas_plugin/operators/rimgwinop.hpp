// Isolates the blob in the middle of a binary measuring window: clears every region that touches the window's border,
// counts the pixels and the boundary of what is left, and finds the rectangle that holds the blob around the start
// window.
#pragma once

#include "platform/vorn/images/operator.hpp"

#include <vector>

namespace pmmeas {

/// One run of set pixels of a row: columns start ... end - 1.
struct rimgwinseg {
    int32_t start;
    int32_t end;
    int32_t row;
};

class rimgwinop : public vorn::img1op {
public:
    rimgwinop() : img1op(vorn::ImageKind::Grey) {}

    /// `window` is where the search starts, relative to the blob's centroid. With `invert`, zero pixels are the blob.
    void config(const vorn::Lrect& window, bool invert) {
        window_ = window;
        invert_ = invert;
    }
    int32_t exec(const vorn::image& picture, const vorn::Lrect& area) override;
    /// Forgets the results.
    void clear();

    /// In image coordinates; empty when no blob stands clear of the border.
    const vorn::Lrect& segment() const { return segment_; }
    int32_t pixels() const { return pixels_; }
    /// The number of 4-neighbour pairs of a blob pixel and a background pixel.
    int32_t boundary() const { return boundary_; }

private:
    uint8_t& at(int32_t x, int32_t y) { return matrix_[size_t(y) * size_t(width_) + size_t(x)]; }
    void clearRegion(int32_t x, int32_t y);
    int32_t edgeSum(int32_t x0, int32_t y0, int32_t x1, int32_t y1);

    vorn::Lrect window_;
    bool invert_ = false;
    std::vector<uint8_t> matrix_;
    int32_t width_ = 0;
    int32_t height_ = 0;
    std::vector<rimgwinseg> runs_;
    vorn::Lrect segment_;
    int32_t pixels_ = 0;
    int32_t boundary_ = 0;
};

} // namespace pmmeas
