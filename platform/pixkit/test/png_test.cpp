/*
 * Sends small random pictures through a PNG file in the temporary folder and back, checking row
 * order, conversion to BGR and the errors for files that cannot be used.
 */
#include "platform/pixkit/png.hpp"
#include "platform/pixkit/testing/images.hpp"

#include <unistd.h>

namespace pixkit::testing {
namespace {

class Png : public ::testing::Test {
protected:
    ~Png() override { std::filesystem::remove(file); }

    // The process id keeps test programs that run side by side from overwriting each other's file.
    const std::filesystem::path file = std::filesystem::temp_directory_path() / fmt::format("pixkit{}.png", getpid());
    RandomBgr picture{13, 7, 1};
};

TEST_F(Png, ColourSurvivesInEitherRowOrder) {
    write_png(file, upside_down(picture.view));
    EXPECT_EQ(read_png_dimensions(file), picture.view.dimensions());
    EXPECT_TRUE(samePixels(const_view(read_png(file)), upside_down(picture.view)));

    RandomBgr loaded(13, 7, 2);
    read_png(file, upside_down(loaded.view));
    EXPECT_TRUE(samePixels(loaded.view, picture.view));
}

TEST_F(Png, GrayAndRgbAreReadAsBgr) {
    RandomGray gray(5, 3, 1);
    write_png(file, gray.view);
    EXPECT_TRUE(hasValues(const_view(read_png(file)), [&](int x, int y, int) { return gray.view(x, y)[0]; }));

    RandomImage<boost::gil::rgb8_image_t> rgb(5, 3, 1);
    write_png(file, rgb.view);
    // Channel 0 is red in the source but blue in the result, so c = 0 is compared with source
    // channel 2.
    EXPECT_TRUE(hasValues(const_view(read_png(file)), [&](int x, int y, int c) { return rgb.view(x, y)[2 - c]; }));
}

TEST_F(Png, BadFilesThrow) {
    EXPECT_THROW(read_png(file), std::runtime_error);
    EXPECT_THROW(write_png(file / "no_folder.png", picture.view), std::runtime_error);

    write_png(file, picture.view);
    // One column short of the file's 13 is enough to be refused.
    EXPECT_THROW(read_png(file, subimage_view(picture.view, 0, 0, 12, 7)), std::runtime_error);
    std::filesystem::resize_file(file, 100);
    EXPECT_THROW(read_png(file), std::runtime_error);
}

} // namespace
} // namespace pixkit::testing
