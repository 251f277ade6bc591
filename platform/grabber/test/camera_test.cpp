// The Aravis back-end against that library's in-process camera, which sends nothing to the network.
#include "platform/grabber/camera_file.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/wait.hpp"

#include <gmock/gmock.h>

#include <thread>

namespace grabber {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

auto failsWith(ErrorCode code, const std::string& text = "") {
    // An empty text is part of every message, so callers that care only about the code can leave
    // it out.
    return ::testing::Throws<Error>(
        ::testing::AllOf(::testing::Property(&Error::code, code), ::testing::Property(&Error::what, HasSubstr(text))));
}

class FakeCamera : public ::testing::Test {
protected:
    std::unique_ptr<Camera> open(const std::string& lines) {
        return CameraFile::read(folder.write("camera.dcf", "Transport = Fake\n" + lines)).open(*system);
    }
    std::unique_ptr<Camera> openColour() {
        // At 200 frames a second one is due every 5 ms, which keeps the grabbing tests short.
        auto camera = open("Camera = Fake_1\nPixelFormat = RGB8\nAcquisitionFrameRate = 200\n");
        camera->setWindow({.xOffset = 8, .width = 32, .height = 6});
        camera->allocateBuffers(3);
        return camera;
    }

    test::TempDir folder;
    std::unique_ptr<System> system = makeAravisSystem();
};

TEST_F(FakeCamera, IsFoundAndSetUpFromItsFile) {
    EXPECT_THAT(system->findCameras(Transport::Fake), ElementsAre(::testing::Field(&CameraInfo::id, "Fake_1")));
    // The simulated camera has no packet socket to turn off.
    const auto camera =
        open("# a comment\r\n\n Camera=Fake_1 \r\nPacketSocket = false\nWidth = 64\nWidth = 128\nTestBoolean = true\n"
             "ExposureTimeAbs = 1500\nTriggerSoftware\n");
    // Both Width lines were applied in file order, 64 and then 128, so the later one stands.
    EXPECT_EQ(camera->window().width, 128);
    EXPECT_EQ(camera->getInteger("TestBoolean"), 1);
    EXPECT_EQ(camera->getFloat("ExposureTimeAbs"), 1500);
    // The file sets no PixelFormat, and the simulated camera's default is neither of the two
    // colour orders.
    EXPECT_EQ(camera->pixelFormat(), PixelFormat::Other);
    EXPECT_EQ(camera->integerRange("Width").maximum, camera->sensorWidth());
    EXPECT_GT(camera->floatRange("ExposureTimeAbs").maximum, 1500);
    EXPECT_FALSE(camera->hasFeature("Nothing"));
}

TEST_F(FakeCamera, BadFilesGiveAClearError) {
    struct Case {
        std::string lines;
        ErrorCode code;
        std::string text;
    };
    const std::string fake = "Camera = Fake_1\n";
    for (const Case& c : std::vector<Case>{{"", ErrorCode::BadCameraFile, "names no Camera"},
                                           {"Transport = Pigeon", ErrorCode::BadCameraFile, "line 2"},
                                           {fake + "Width 64", ErrorCode::BadCameraFile, "line 3"},
                                           {fake + "PacketSocket = off", ErrorCode::BadCameraFile, "line 3"},
                                           {"Camera = Fake_2", ErrorCode::CameraNotFound, "Fake_2"},
                                           {fake + "Nothing = 1", ErrorCode::Feature, "no such feature"},
                                           {fake + "Nothing", ErrorCode::Feature, "Nothing"},
                                           {fake + "Width = 99999", ErrorCode::Feature, "99999"},
                                           {fake + "OffsetX = left", ErrorCode::Feature, "left"},
                                           {fake + "TestBoolean = yes", ErrorCode::Feature, "yes"},
                                           {fake + "PixelFormat = Sepia", ErrorCode::Feature, "Sepia"}})
        EXPECT_THAT([&] { open(c.lines); }, failsWith(c.code, c.text)) << c.lines;
    EXPECT_THAT([&] { CameraFile::read(folder / "none"); }, failsWith(ErrorCode::BadCameraFile, "cannot be read"));
}

TEST_F(FakeCamera, FillsItsBuffersInTurnAlsoAfterARestart) {
    const auto camera = openColour();
    for (int run = 0; run < 2; ++run) {
        camera->start();
        // Five frames from three buffers give the indices 0, 1, 2, 0, 1. The second run expects
        // the same, so a restart has to begin at the first buffer again.
        for (uint32_t count = 0; count < 5; ++count) {
            // A default stop token can never be cancelled, so an empty result here would be a
            // failure, and value() throws on it.
            const Frame frame = camera->grab({}).value();
            // The matchers follow the order in which Frame declares its fields, so a field added
            // or moved there has to be matched here. The pitch is 32 pixels of 3 bytes, 96,
            // without padding.
            EXPECT_THAT(frame, ::testing::FieldsAre(::testing::NotNull(), 32, 6, 96, PixelFormat::Rgb8, true, count % 3,
                                                    0, ::testing::Le(Clock::now())));
            camera->requeue(frame);
        }
        camera->stop();
    }
    // Once stopped, no frame can come, so grab() has to throw instead of waiting for ever.
    EXPECT_THAT([&] { camera->grab({}); }, failsWith(ErrorCode::Stream));
}

TEST_F(FakeCamera, GrabWithoutAFreeBufferWaitsUntilCancelled) {
    const auto camera = openColour();
    camera->start();
    std::atomic<int> grabbed = 0;
    // Nothing is requeued, so the three buffers run out and the fourth grab() has to wait. At the
    // end of the test the jthread, declared last, is destroyed first: it requests the stop and
    // joins while the camera still exists. A grab() that ignored the token would hang there.
    const std::jthread grabbing([&](const std::stop_token& cancel) {
        while (camera->grab(cancel))
            ++grabbed;
    });
    EXPECT_TRUE(test::waitFor([&] { return grabbed == 3; }));
}

TEST_F(FakeCamera, ReportsEachRiseOfTheInput) {
    // Declared before the camera, so that it outlives the camera's thread, which calls the handler
    // that counts here.
    std::atomic<int> signals = 0;
    const auto camera = openColour();
    // An unknown feature is refused on registration, before the empty handler could be called.
    EXPECT_THAT([&] { camera->watchInput("Nothing", {}); }, failsWith(ErrorCode::Feature));
    // Sets a known starting value before the watch begins, so that 6 and 7 below are both rises.
    camera->setInteger("TestRegister", 5);
    camera->watchInput("TestRegister", [&](Clock::time_point) { ++signals; });
    camera->start();
    for (int count = 1; count <= 2; ++count) {
        // Waiting for each rise before the next write keeps the two apart.
        camera->setInteger("TestRegister", 5 + count);
        EXPECT_TRUE(test::waitFor([&] { return signals >= count; }));
    }
    camera->stop();
    // The wait above also accepts a count that is too high; this exact check, made after the stop,
    // catches a rise reported twice or the starting value taken for one.
    EXPECT_EQ(signals, 2);
}

} // namespace
} // namespace grabber
