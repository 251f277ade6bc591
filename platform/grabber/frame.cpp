#include "platform/grabber/frame.hpp"

#include <opencv2/imgproc.hpp>

#include <cstring>

namespace grabber {

void copyAsBgr(const Frame& frame, uint8_t* destination, bool mirrored) {
    const int rowBytes = 3 * frame.width;
    const bool swapped = frame.format == PixelFormat::Rgb8;
    // Mirroring a row and swapping red with blue is the same as reversing its bytes.
    const int columns = mirrored && swapped ? rowBytes : frame.width;
    const int type = mirrored && swapped ? CV_8UC1 : CV_8UC3;

    // Row by row, which keeps OpenCV on the calling thread.
    for (int32_t y = 0; y < frame.height; ++y, destination += rowBytes) {
        const cv::Mat from(1, columns, type, const_cast<uint8_t*>(frame.pixels + y * frame.pitch));
        cv::Mat to(1, columns, type, destination);
        if (mirrored)
            cv::flip(from, to, 1);
        else if (swapped)
            cv::cvtColor(from, to, cv::COLOR_RGB2BGR);
        else
            std::memcpy(to.data, from.data, rowBytes);
    }
}

} // namespace grabber
