#include "platform/grabber/frame.hpp"
#include "platform/pixkit/testing/targets.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace grabber {
namespace {

/// A frame of `width` x 3 pixels whose every byte differs from its neighbours, in rows padded by `padding` bytes that
/// must not be copied. Without padding the frame fills its buffer, so that a read beyond it shows under a sanitizer.
struct Numbered {
    Numbered(int width, PixelFormat format, int padding) : bytes(3 * (3 * width + padding)) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = uint8_t(i * 7 + i / 251);
        frame = {bytes.data(), width, 3, std::size_t(3 * width + padding), format, true};
    }
    /// Pixel `x` of row `y` as blue, green, red, taken one by one.
    std::array<uint8_t, 3> bgr(int x, int y) const {
        const uint8_t* pixel = bytes.data() + y * frame.pitch + 3 * x;
        return frame.format == PixelFormat::Rgb8 ? std::array{pixel[2], pixel[1], pixel[0]}
                                                 : std::array{pixel[0], pixel[1], pixel[2]};
    }
    std::vector<uint8_t> bytes;
    Frame frame;
};

TEST(CopyAsBgr, WritesEveryPixelInBlueGreenRedOrderAndMirroredOnEveryInstructionSet) {
    pixkit::testing::forEachInstructionSet([] {
        // Widths below, at and around the five pixels that some copies move at once, the vectors' 16, 32 and 64 bytes
        // and pixels, and a camera's.
        for (const int width : {1, 2, 5, 6, 10, 11, 15, 16, 17, 21, 22, 31, 32, 33, 63, 64, 65, 100, 4001})
            for (const PixelFormat format : {PixelFormat::Bgr8, PixelFormat::Rgb8})
                for (const bool mirrored : {false, true})
                    for (const int padding : {5, 0}) {
                        SCOPED_TRACE(testing::Message()
                                     << "width " << width << (format == PixelFormat::Rgb8 ? " rgb" : " bgr")
                                     << (mirrored ? " mirrored" : "") << " padding " << padding);
                        const Numbered source(width, format, padding);
                        // One byte past the frame shows a copy that runs over.
                        std::vector<uint8_t> copy(3 * 3 * width + 1, 0xA5);
                        copyAsBgr(source.frame, copy.data(), mirrored);
                        int wrong = 0;
                        for (int y = 0; y < 3; ++y)
                            for (int x = 0; x < width; ++x) {
                                const auto expected = source.bgr(mirrored ? width - 1 - x : x, y);
                                const uint8_t* got = copy.data() + 3 * (y * width + x);
                                wrong += got[0] != expected[0] || got[1] != expected[1] || got[2] != expected[2];
                            }
                        EXPECT_EQ(wrong, 0);
                        EXPECT_EQ(copy.back(), 0xA5);
                    }
    });
}

} // namespace
} // namespace grabber
