// The engine's images. They keep their memory, so that a shorter format allocates nothing.
#pragma once

#include "platform/pixkit/image.hpp"

namespace zel::ipm::inspection::pixcomp::impl {

/// An image of which the top left part is in use.
template <class Image>
class subimage {
public:
    using Pixel = typename Image::value_type;

    /// Pixels keep their values while the size fits the memory; new memory is filled with `blank`.
    void resize(int width, int height, Pixel blank) {
        if (width > mImage.width() || height > mImage.height()) {
            mView = {};
            Image().swap(mImage); // the old memory goes first
            Image(width, height, blank).swap(mImage);
        }
        mView = ::pixkit::part_of(boost::gil::view(mImage), 0, 0, width, height);
    }

    const typename Image::view_t& view() { return mView; }
    typename Image::const_view_t view() const { return mView; }

private:
    Image mImage;
    typename Image::view_t mView;
};

inline const boost::gil::bgr8_pixel_t black(0, 0, 0);
inline const boost::gil::bgr8_pixel_t white(255, 255, 255);

/// A band of colours for each pixel, and one picture of the print.
struct RefSet {
    void resize(int width, int height) {
        mMin.resize(width, height, white);
        mMax.resize(width, height, black);
        mRef.resize(width, height, black);
    }

    /// Leaves an empty band, which the first format that is learned replaces.
    void clear() {
        fill_pixels(mMin.view(), white);
        fill_pixels(mMax.view(), black);
        fill_pixels(mRef.view(), black);
    }

    subimage<boost::gil::bgr8_image_t> mMin;
    subimage<boost::gil::bgr8_image_t> mMax;
    subimage<boost::gil::bgr8_image_t> mRef;
};

} // namespace zel::ipm::inspection::pixcomp::impl
