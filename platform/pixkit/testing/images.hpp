// Random images for tests, and a comparison that says where two views differ.
#pragma once

#include "platform/pixkit/image.hpp"

#include <gtest/gtest.h>

#include <random>

namespace pixkit::testing {

/// Random pixels in the middle of a larger image, so that rows are neither packed nor aligned.
template <class Image>
class RandomImage {
public:
    RandomImage(int width, int height, unsigned seed, int lowest = 0, int highest = 255)
        : mImage(width + 4, height + 2), view(subimage_view(boost::gil::view(mImage), 1, 1, width, height)) {
        std::minstd_rand random(seed + 1);
        std::uniform_int_distribution<int> value(lowest, highest);
        const std::size_t count = mImage.width() * mImage.height() * view.num_channels();
        std::generate_n(row_data(boost::gil::view(mImage), 0), count, [&] { return value(random); });
    }
    RandomImage(const RandomImage&) = delete;
    RandomImage& operator=(const RandomImage&) = delete;

private:
    Image mImage;

public:
    const typename Image::view_t view;
};

using RandomBgr = RandomImage<bgr8_image_t>;
using RandomGray = RandomImage<gray8_image_t>;

/// Whether every channel `c` of every pixel is within `tolerance` of `expected(x, y, c)`.
template <class View, class Expected>
::testing::AssertionResult hasValues(const View& view, Expected expected, double tolerance = 0) {
    const int channels = view.num_channels();
    for (int y = 0; y < view.height(); ++y) {
        const auto* row = row_data(view, y);
        for (int i = 0; i < view.width() * channels; ++i) {
            const double wanted = expected(i / channels, y, i % channels);
            if (std::abs(row[i] - wanted) > tolerance)
                return ::testing::AssertionFailure() << "pixel (" << i / channels << ", " << y << ") channel "
                                                     << i % channels << " is " << +row[i] << ", not " << wanted;
        }
    }
    return ::testing::AssertionSuccess();
}

template <class View, class Other>
::testing::AssertionResult samePixels(const View& view, const Other& other) {
    if (view.dimensions() != other.dimensions())
        return ::testing::AssertionFailure() << "the size is " << view.width() << " x " << view.height() << ", not "
                                             << other.width() << " x " << other.height();
    return hasValues(view, [&](int x, int y, int c) { return other(x, y)[c]; });
}

} // namespace pixkit::testing
