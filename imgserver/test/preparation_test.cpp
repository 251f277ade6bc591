// A camera's frames on their way to its live and grab images: colour tables by direction, turns, channel order and
// when digital zoom counts as on.
#include "imgserver/test/fixture.hpp"

namespace imgserver::testing {
namespace {

/// A camera whose frames the test hands it.
class HandFed final : public PlainCamera {
public:
    using PlainCamera::PlainCamera;
    // The grab methods succeed without doing anything and processImage stays empty, so each
    // conversion in these tests comes from a direct call to convertImage, prepareShowImage or
    // prepareGrabImage with the test's own frame.
    int startGrab() override { return 0; }
    int cancelGrab() override { return 0; }
    void processImage() override {}
};

// Every test begins with a camera committed at 4 by 3 pixels that maps its bytes through lut.
// Tests needing another size change Cam_0.Size and commit again.
struct Preparation : Server {
    static constexpr int32_t w = 4, h = 3;
    std::unique_ptr<HandFed> camera;
    std::vector<uint8_t> frame = std::vector<uint8_t>(w * h * 3);
    zurovo::zurovo_lut lut;

    void SetUp() override {
        start();
        server->filter().init(0); // a plain copy, as after a commit without sharpening
        // The address "hand" goes into the configuration here and into the camera by setMac below;
        // both are in place before commitParams runs.
        ASSERT_EQ(status(ask(pair("Cam_0.MacAddr", "hand"))), 0);
        ASSERT_EQ(status(ask(pair("Cam_0.Size", fmt::format("{}:{}", w, h)))), 0);
        camera = std::make_unique<HandFed>(server->cameras());
        camera->setMac("hand");
        ASSERT_EQ(camera->commitParams(server->cameras().config()), 0);
        // The 36 bytes run from 0 to 175 in steps of five without wrapping, so no two are equal
        // and a byte taken from a wrong place shows.
        for (std::size_t i = 0; i < frame.size(); ++i)
            frame[i] = uint8_t(i * 5);
        // Table t flips bit t, so byte 10 becomes 11, 8 or 14 in tables 0, 1 and 2. The result
        // tells which table was used as well as which byte.
        for (int t = 0; t < 3; ++t)
            for (int v = 0; v < 256; ++v)
                lut.table[t][v] = uint8_t(v ^ (1 << t)); // each table marks the bytes it maps
        camera->setLut(lut);
    }
    // The camera was built on server->cameras(), so it is destroyed before the base fixture tears
    // down.
    void TearDown() override {
        camera.reset();
        Server::TearDown();
    }
    // The shape points into frame without copying it, with rows of 12 bytes and no padding.
    FrameShape shape(bool swap, uint16_t mirror, uint16_t rotation) const {
        return {frame.data(), w, h, w * 3, swap, mirror, rotation};
    }
};

TEST_F(Preparation, EachTurnAndMirrorMovesThePixelsAndBackwardRowsSwapTheOuterTables) {
    // Mirror 1 reverses x, mirror 2 reverses y and a turn by 180 reverses both. Two reversals of
    // one axis cancel, so mirror 1 with 180 leaves only y backward. Mirror 3 and a turn by 90 are
    // expected to leave the pixels where they are.
    const struct {
        uint16_t mirror, rotation;
        bool backwardX, backwardY;
    } cases[] = {
        {0, 0, false, false},  {1, 0, true, false},   {2, 0, false, true},  {0, 180, true, true},
        {1, 180, false, true}, {2, 180, true, false}, {3, 0, false, false}, {0, 90, false, false},
    };
    for (const auto& c : cases)
        for (const bool swap : {false, true}) {
            std::vector<uint8_t> out(frame.size());
            camera->convertImage(shape(swap, c.mirror, c.rotation), out.data(), w, h);
            for (int32_t y = 0; y < h; ++y)
                for (int32_t x = 0; x < w; ++x)
                    for (int k = 0; k < 3; ++k) {
                        // Swapping changes which source byte feeds output byte k, while the table
                        // is chosen by the x direction alone. With x backward and no swap, pixel
                        // 0,0 has byte 0 for k = 0; table 2 makes it 4, and it lands at x = 3,
                        // which is out[9].
                        const uint8_t byte = frame[(y * w + x) * 3 + (swap ? 2 - k : k)];
                        const int table = c.backwardX ? 2 - k : k;
                        const int32_t tx = c.backwardX ? w - 1 - x : x, ty = c.backwardY ? h - 1 - y : y;
                        EXPECT_EQ(out[(ty * w + tx) * 3 + k], lut.table[table][byte])
                            << "mirror " << c.mirror << " rotation " << c.rotation << " swap " << swap << " at " << x
                            << "," << y << " byte " << k;
                    }
        }
}

TEST_F(Preparation, ASmallerFrameLiesAtTheTopLeftOnBlack) {
    // The 0xEE filling shows that the zeros beside and below the frame are written by the
    // conversion and not left over from the buffer.
    std::vector<uint8_t> out(frame.size(), 0xEE);
    const FrameShape small{frame.data(), 2, 2, w * 3, false, 0, 0};
    camera->convertImage(small, out.data(), w, h);
    EXPECT_EQ(out[0], lut.table[0][frame[0]]);
    // This is index 17, where the frame holds 85 and table 2 gives 81. The source rows are still
    // 12 bytes apart although only 2 pixels of each are used.
    EXPECT_EQ(out[(1 * w + 1) * 3 + 2], lut.table[2][frame[(1 * w + 1) * 3 + 2]]);
    EXPECT_EQ(out[(0 * w + 2) * 3], 0) << "beside the frame";
    EXPECT_EQ(out[(2 * w + 0) * 3], 0) << "below the frame";
}

TEST_F(Preparation, AZoomJustAboveOneIsOnAndLabelledAndOneBelowOneIsOnWithoutALabel) {
    // a frame as large as the label, so that the label's cells can be seen
    ASSERT_EQ(status(ask(pair("Cam_0.Size", "40:20"))), 0);
    ASSERT_EQ(camera->commitParams(server->cameras().config()), 0);
    // Identity tables keep 0x33 as it is, so a differing byte can only come from the label, and
    // the grab image can be compared with the frame directly.
    camera->setLut(CamCfg::identityLut());
    std::vector<uint8_t> big(40 * 20 * 3, 0x33);
    const FrameShape frame40{big.data(), 40, 20, 40 * 3, false, 0, 0};
    const auto live = [&] { return camera->liveImage().data; };
    // The value just above one guards against a comparison with a tolerance or after rounding,
    // which would treat it as 1.0 and drop the label.
    const struct {
        double zoom;
        bool labelled;
    } cases[] = {{1.0, false}, {1.0000001, true}, {0.5, false}, {10, true}};
    for (const auto& c : cases) {
        ASSERT_EQ(camera->setDouble("DigitalZoom", c.zoom), 0);
        camera->prepareShowImage(frame40);
        // the label " X 1 " or " X10 " starts with a blank cell on red at 5, 5
        EXPECT_EQ(live()[(6 * 40 + 6) * 3], c.labelled ? 0xFF : 0x33) << c.zoom;
        EXPECT_EQ(live()[(6 * 40 + 6) * 3 + 1], c.labelled ? 0x00 : 0x33) << c.zoom;
        camera->prepareGrabImage(frame40);
        EXPECT_EQ(camera->getImageData(), big) << "an even frame, sampled at any factor, is unchanged: " << c.zoom;
    }
}

} // namespace
} // namespace imgserver::testing

namespace imgserver::testing {
namespace {

TEST_F(Preparation, AFrameThatTheFilterCannotTakeLeavesTheLiveImageAsItWas) {
    // The live image starts as zeros, which this table would turn into 255, so a single
    // application to the old image would be visible.
    zurovo::zurovo_lut inverting;
    for (int t = 0; t < 3; ++t)
        for (int v = 0; v < 256; ++v)
            inverting.table[t][v] = uint8_t(255 - v);
    server->filter().setLut(inverting);
    server->filter().init(6); // no such sharpening
    // The odd count matters: inverting twice restores the image, so two wrong passes would go
    // unnoticed, while three would leave 255.
    for (int frames = 0; frames < 3; ++frames)
        camera->prepareShowImage(shape(false, 0, 0));
    const SourceImage live = camera->liveImage();
    EXPECT_EQ(std::vector<uint8_t>(live.data, live.data + w * h * 3), std::vector<uint8_t>(w * h * 3, 0))
        << "the monitor tables are not applied again to the image shown before";
}

TEST_F(Preparation, TheZoomRectangleFollowsTheCameraRectangle) {
    ASSERT_EQ(camera->setDouble("DigitalZoom", 2), 0);
    // Half of 4 by 3 is 2 by 1 in whole pixels; centred, that leaves one pixel on each side, hence
    // 1,1 to 3,2. After the commit below, the same factor takes 20 by 10 out of 40 by 20, starting
    // at 10,5.
    EXPECT_EQ(camera->zoomRect(), (vorn::Lrect{1, 1, 3, 2}));
    ASSERT_EQ(status(ask(pair("Cam_0.Size", "40:20"))), 0);
    ASSERT_EQ(camera->commitParams(server->cameras().config()), 0);
    EXPECT_EQ(camera->zoomRect(), (vorn::Lrect{10, 5, 30, 15}));
}

TEST_F(Preparation, ACommitWithARectangleThatCannotBeKeepsTheCameraAsItWas) {
    // The cases are a negative width, a zero width and a right edge of 2147483645 + 4, which is
    // beyond the largest int32_t, 2147483647.
    for (const auto& [offset, size] :
         {std::pair<std::string, std::string>{"0:0", "-4:3"}, {"0:0", "0:3"}, {"2147483645:0", "4:3"}}) {
        ASSERT_EQ(status(ask(pair("Cam_0.Offs", offset))), 0);
        ASSERT_EQ(status(ask(pair("Cam_0.Size", size))), 0);
        // The commit still reports success; that the rectangle was turned down shows only in the
        // camera keeping its 4 by 3 extent.
        EXPECT_EQ(camera->commitParams(server->cameras().config()), 0) << offset << " " << size;
        EXPECT_EQ(camera->getCamrect(), (vorn::Lrect{0, 0, w, h})) << offset << " " << size;
        EXPECT_EQ(camera->getImageHdr().width, uint32_t(w)) << offset << " " << size;
    }
}

} // namespace
} // namespace imgserver::testing
