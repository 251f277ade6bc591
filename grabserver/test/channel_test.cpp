// A channel on a scripted camera, driven through the shared-memory protocol.
#include "grabserver/channel.hpp"

#include "acquisition/testing/raw_client.hpp"
#include "grabserver/log.hpp"
#include "platform/grabber/testing/scripted_camera.hpp"
#include "platform/pixkit/testing/images.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/unique.hpp"
#include "platform/testing/wait.hpp"

#include <gmock/gmock.h>

namespace grabserver {
namespace {

using namespace std::chrono_literals;
using grabber::ErrorCode;
using grabber::Frame;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

// Neighbouring columns differ by 3, channels by 1 and rows by 7, so a mirrored row or a swapped
// channel shows up as wrong values. Sums above 255 wrap around.
uint8_t pattern(int x, int y, int channel) {
    return static_cast<uint8_t>(3 * x + channel + 7 * y);
}

// Each test gets its own channel, with a scripted camera on one side and a raw client on the
// other. The channel is the last member and so is destroyed first, while the log and the camera
// system it refers to still exist.
class GrabChannel : public ::testing::Test {
protected:
    GrabChannel() {
        // The camera has this feature before the channel is made, because the camera file written
        // next names it as the input signal.
        camera.set("LineStatus", "0");
        folder.write("line.dcf", "Camera = line\nInputSignal = LineStatus\n");
        const auto cfgFile = folder.write("camera.cfg", "FILE_PATH = " + folder.path().string() +
                                                            "/;\nFILE_DCF = line.dcf;\nFILE_DCF_FR = none;\n"
                                                            "EXPOSURE_TIMER2_PULSE = 1;\nEXPOSURE_TIMER2_DELAY = 0;\n");
        channel.emplace(Channel::Settings{.id = id, .cfgFile = cfgFile}, system, log);
    }

    static acq::Geometry frames(uint32_t width, uint32_t height) { return {width, height, 8, 1}; }

    void run(const acq::Geometry& geometry) {
        ASSERT_EQ(client.configure(0, geometry), 0);
        ASSERT_EQ(client.start(), 0);
    }

    /// Delivers a frame that arrives `time` after `origin`, and returns the next entry.
    acq::SharedFrameInfo frameAt(std::chrono::milliseconds time, uint32_t missedBefore = 0) {
        // The arrival time is overwritten, so the expected line rates follow from the scripted
        // times and not from how fast the test runs.
        camera.deliver(pattern, 0, [=, this](Frame& frame) {
            frame.arrival = origin + time;
            frame.missedBefore = missedBefore;
        });
        return client.nextEntry();
    }

    /// The last code and the number of tokens.
    std::vector<int32_t> errorMailbox() const { return acq::testing::objectWords(acq::ObjectNames(id).error); }
    std::string logText() {
        log.flush();
        return test::readFile(folder / "log");
    }

    const std::string id = test::uniqueName();
    // An hour ahead, so the scripted times lie after any clock reading taken while a test runs.
    const grabber::Clock::time_point origin = grabber::Clock::now() + 1h;
    test::TempDir folder;
    Log log{2, folder / "log"};
    grabber::testing::ScriptedSystem system;
    grabber::testing::ScriptedDevice& camera = system.device("line");
    acq::testing::RawClient client{id};
    std::optional<Channel> channel;
};

TEST_F(GrabChannel, AcceptsOnlyWindowsWithinAColourCamera) {
    EXPECT_EQ(client.send({acq::Cmd_GetCamWidth}), 4096);
    // The last window that fits: 96 + 4000 is exactly the camera's width of 4096. One column
    // further gives 4097 and is refused.
    EXPECT_EQ(client.configure(96, frames(4000, 2)), 0);
    EXPECT_EQ(client.configure(97, frames(4000, 3)), -1);
    EXPECT_THAT(logText(),
                HasSubstr("\nERROR:\tMilDigitizer_Dev0::configure() offset+width > CamWidth97+4000 > 4096\n"));
    // The refused window left no trace in the camera, which still has the values of the accepted
    // one. Even so, the channel does not start after a refused configuration.
    EXPECT_THAT((std::array{camera.get("OffsetX"), camera.get("Width"), camera.get("Height")}),
                ElementsAre("96", "4000", "2"));
    EXPECT_EQ(client.start(), -1);
    EXPECT_FALSE(camera.started());

    // One band instead of three: this window would fit easily, so it is the pixel format that is
    // refused.
    camera.set("PixelFormat", "Mono8");
    EXPECT_EQ(client.configure(0, frames(8, 2)), -1);
}

TEST_F(GrabChannel, DeliversBgrWithoutPaddingMirroredOnRequest) {
    constexpr int width = 37;
    for (const bool rgb : {false, true}) {
        for (const bool flip : {false, true}) {
            camera.set("PixelFormat", rgb ? "RGB8" : "BGR8");
            ASSERT_EQ(client.send({acq::Cmd_SetFlipH, flip}), 0);
            run(frames(width, 3));
            // The 5 asks for padding, which must not reach the client's image. A row of 37 pixels
            // has 111 bytes, not a multiple of four, so rounding of the row length would show as
            // well.
            camera.deliver(pattern, 5);
            const auto expected = [&](int x, int y, int c) {
                // When flipped, column 0 must hold what the camera sent as column 36. From an RGB
                // camera, channel 0 of the result must be the camera's channel 2, since the client
                // gets BGR in both cases.
                return pattern(flip ? width - 1 - x : x, y, rgb ? 2 - c : c);
            };
            EXPECT_TRUE(pixkit::testing::hasValues(const_view(client.nextFrame().second), expected))
                << "rgb " << rgb << ", flip " << flip;
        }
    }
}

TEST_F(GrabChannel, KeepsGrabbingThroughAllItsBuffers) {
    run(frames(4, 2));
    // 40 frames are five times the size of 8 in the geometry, so buffers have to be used again.
    // The client takes each frame before the next is delivered and must find the numbers without a
    // gap.
    for (uint32_t frame = 0; frame < 40; ++frame) {
        camera.deliver(pattern);
        ASSERT_EQ(client.nextFrame().first.frame, frame);
    }
    EXPECT_THAT(logText(), ::testing::Not(HasSubstr("ERROR")));
}

TEST_F(GrabChannel, MeasuresLineRateAndSignalLine) {
    run(frames(2, 1000));
    frameAt(0ms);
    camera.fireInput(origin + 1ms);
    camera.fireInput(origin + 5ms);
    const acq::SharedFrameInfo entry = frameAt(10ms);
    EXPECT_NEAR(entry.lps, 100000, 1);
    EXPECT_NEAR(entry.signalLine, 500, 1);
    // A signal belongs to one frame only; without a new one the next frame has -1.
    EXPECT_EQ(frameAt(20ms).signalLine, -1);

    // This signal is later than the arrival of the frame that is delivered after it. The line is
    // held at 999, the last of 1000, instead of running past the image.
    camera.fireInput(origin + 31ms);
    EXPECT_EQ(frameAt(30ms).signalLine, 999);
}

TEST_F(GrabChannel, FramesThatTheCameraLostKeepTheirNumbers) {
    run(frames(2, 1000));
    frameAt(0ms);
    camera.fireInput(origin + 5ms);
    // The two missed frames get entries of their own, numbers 1 and 2, marked by a 0 in the first
    // field. The signal at 5 ms fell into the time of a missed frame, so the frame that did
    // arrive, covering 20 to 30 ms, has no signal line.
    EXPECT_EQ(frameAt(30ms, 2), acq::SharedFrameInfo(0, 1, -1, 0));
    EXPECT_EQ(client.nextEntry(), acq::SharedFrameInfo(0, 2, -1, 0));
    const acq::SharedFrameInfo entry = client.nextEntry();
    EXPECT_THAT(entry, ::testing::FieldsAre(1, 3, -1, ::testing::_));
    // The 30 ms are shared among three frames: 3000 lines in 30 ms. Leaving out the missed ones
    // would give about 33333.
    EXPECT_NEAR(entry.lps, 100000, 1);
    EXPECT_THAT(errorMailbox(), ElementsAre(int(ErrorCode::FramesMissed), 1));

    // An incomplete frame and one with a line too few are treated alike: each uses up a number,
    // gets an empty entry and adds one token to the mailbox, which goes from 1 to 3.
    camera.deliver(pattern, 0, [](Frame& frame) { frame.complete = false; });
    camera.deliver(pattern, 0, [](Frame& frame) { frame.height = 999; });
    EXPECT_EQ(client.nextEntry(), acq::SharedFrameInfo(0, 4, -1, 0));
    EXPECT_EQ(client.nextEntry(), acq::SharedFrameInfo(0, 5, -1, 0));
    EXPECT_THAT(errorMailbox(), ElementsAre(int(ErrorCode::IncompleteFrame), 3));
    // Only frames 0 and 3 were filled; the four empty entries do not count.
    EXPECT_EQ(client.frames().fillCount(), 2u);
}

TEST_F(GrabChannel, CameraErrorsFailTheCommandAndReachTheErrorMailbox) {
    ASSERT_EQ(client.configure(0, frames(8, 2)), 0);
    camera.refuse("AcquisitionStart");
    EXPECT_EQ(client.start(), -1);
    EXPECT_THAT(errorMailbox(), ElementsAre(int(ErrorCode::Feature), 1));
    EXPECT_THAT(logText(), HasSubstr("ERROR:\t###ErrorHookCurrent\n\nERROR:\tError in Function=AcquisitionStart"));

    camera.refuse("Height");
    // The height differs from the one configured before. The mailbox then holds two tokens, one
    // for each failed command.
    EXPECT_EQ(client.configure(0, frames(8, 3)), -1);
    EXPECT_THAT(errorMailbox(), ElementsAre(int(ErrorCode::Feature), 2));
}

TEST_F(GrabChannel, RemovedCameraIsReportedAndTheChannelStillAnswers) {
    run(frames(8, 2));
    camera.remove();
    // The loss is noticed on another thread, so the test has to wait for the mailbox.
    EXPECT_TRUE(test::waitFor([&] { return errorMailbox() == std::vector{int(ErrorCode::CameraRemoved), 1}; }));
    EXPECT_EQ(client.stop(), 0);
    EXPECT_THAT(logText(), HasSubstr("\nWARNING:\tMilDigitizer_Dev0: lost camera line\n"));
    EXPECT_THAT(logText(), Not(HasSubstr("ErrorHookFatal")));
}

TEST_F(GrabChannel, ACameraLostWhileGrabbingIsTakenUpAgainWithItsSettingsWhenItReturns) {
    run(frames(8, 2));
    camera.deliver(pattern);
    EXPECT_EQ(client.nextEntry().frame, 0u);
    camera.remove();
    // The old camera must be gone before the width is changed, so that the 8 found later can only
    // come from the reopening.
    ASSERT_TRUE(test::waitFor([&] { return !camera.started(); })) << "the lost camera is let go";
    camera.set("Width", "4096");
    camera.reconnect();
    ASSERT_TRUE(test::waitFor([&] { return camera.started(); }));
    EXPECT_EQ(camera.get("Width"), "8");

    // Frame 0 came before the loss. The count goes on at 1 because the grab is taken up again, not
    // started by a command.
    for (uint32_t frame = 1; frame < 4; ++frame) {
        camera.deliver(pattern);
        const auto [entry, image] = client.nextFrame();
        EXPECT_THAT(entry, ::testing::FieldsAre(1, frame, -1, ::testing::_)) << "the numbers go on";
        EXPECT_TRUE(pixkit::testing::hasValues(const_view(image), pattern));
    }
    const std::string log = logText();
    EXPECT_THAT(log, HasSubstr("\nWARNING:\tMilDigitizer_Dev0: lost camera line\n"));
    EXPECT_THAT(log, HasSubstr("\nWARNING:\tMilDigitizer_Dev0: camera line is back\n"));
    // The first and the last place are the same, so the loss was logged once.
    EXPECT_EQ(log.find("lost camera"), log.rfind("lost camera"));
    EXPECT_THAT(log, Not(HasSubstr("MILBUFFER lost"))) << "the new camera's buffers count from 0";
}

TEST_F(GrabChannel, ACameraLostWhileStoppedIsOpenedAgainByTheNextCommand) {
    ASSERT_EQ(client.configure(0, frames(8, 2)), 0);
    camera.remove();
    EXPECT_THAT(logText(), HasSubstr("\nWARNING:\tMilDigitizer_Dev0: lost camera line\n"));
    EXPECT_EQ(client.start(), -1) << "while it is away";
    // One token, from the failed start: the loss while stopped was logged but put nothing into the
    // mailbox.
    EXPECT_THAT(errorMailbox(), ElementsAre(int(ErrorCode::CameraNotFound), 1));

    camera.reconnect();
    EXPECT_EQ(client.start(), 0);
    camera.deliver(pattern);
    // The window was not configured again, so it comes from the setup before the loss. Numbering
    // begins at 0, as after any start command.
    EXPECT_THAT(client.nextFrame().first, ::testing::FieldsAre(1, 0, -1, ::testing::_));
    EXPECT_THAT(logText(), HasSubstr("\nWARNING:\tMilDigitizer_Dev0: camera line is back\n"));
}

} // namespace
} // namespace grabserver
