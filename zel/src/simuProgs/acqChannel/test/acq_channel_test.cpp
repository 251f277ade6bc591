/*
 * Checks the acquisition channel at two levels. The AcqChannelTest cases run the component, a
 * scripted acquisition server and one or two viewers in one process, so a test decides when the
 * main loop runs and can pile up frames before they are served. The AcqchannelProgram cases start
 * the built program as a separate process, fed by the simulator, and check its images, output and
 * exit status. Pixels carry a numbered web, so an image tells which line of the web it starts at.
 */
#include "zel/src/simuProgs/acqChannel/acq_channel.hpp"

#include "acquisition/testing/raw_client.hpp"
#include "acquisition/testing/scripted_server.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "zel/src/frmw/testing/rig.hpp"
#include "zel/src/pixkit/img_convert.hpp"
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <gmock/gmock.h>

#include <thread>

namespace zel::testing {
namespace {

using namespace acq::testing;
using ::testing::HasSubstr;

/// A client that keeps the images it is sent.
struct Viewer {
    // Attaching completes in the main loop, which therefore has to run until the port is open. The
    // address must already be served by then.
    explicit Viewer(const std::string& address) {
        port.attach(address);
        EXPECT_TRUE(test::runUntil([this] { return port.isopen(); }));
    }

    // Waits for the reply to the request: 0 when the component accepted it, -1 when the start
    // failed.
    int enable(bool on) { return answer(port, port.enable(on)); }
    // The count is a total since construction, not since the last call, so callers that want new
    // images add to images.size().
    bool receives(size_t count) {
        return test::runUntil([&] { return images.size() >= count; });
    }
    /// Whether the latest image is 16 x 10 pixels of the numbered web from column 3 and that line.
    bool shows(uint64_t firstLine) const {
        // Needs at least one image, so tests call receives() first. Column 3 is the Offset that
        // both configurations use.
        const vorn::image& image = images.back();
        return image.size() == vorn::Lpnt{16, 10} && showsLines(boost::gil::view(image), firstLine, 3);
    }

    std::vector<vorn::image> images;
    inotify::Client port{{.cbInfo = [this](const vorn::Mrcrd& info) {
        EXPECT_EQ(info.size(), 1u);
        images.push_back(info.get<vorn::image>(0, "Image"));
    }}};
};

/// Frames of 10 lines in a ring of 4.
class AcqChannelTest : public ::testing::Test {
protected:
    /// Sends a frame and waits until the frame thread has queued it; the main loop does not run.
    bool sendFrame() {
        // Counted before sending, because the frame thread may write its line before sendFrame()
        // returns. Counting afterwards could miss it and wait in vain.
        const int before = rig.log.count("cbFrame() end");
        // False when the ring has no room for the frame; then no line is awaited.
        const bool stored = server.sendFrame();
        return stored && test::waitFor([&] { return rig.log.count("cbFrame() end") > before; });
    }

    /// Waits until MinTime 1 has passed.
    static void letMinTimePass() {
        // Two milliseconds for a MinTime of one leave a margin, as the frame thread measures with
        // its own clock.
        const auto then = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
        ASSERT_TRUE(test::waitFor([&] { return std::chrono::steady_clock::now() > then; }));
    }

    const std::string channel = test::uniqueName();
    ScriptedServer server{channel};
    Rig rig;
    const LogCapture& log = rig.log;
    // 40 buffered lines divided by frames of 10 give the ring of 4. The server is declared earlier
    // because configuring the component needs it, and the viewer later because it attaches to the
    // address served here.
    AcqChannel& component = rig.create<AcqChannel>("acqChn", {{"Channel", channel},
                                                              {"Offset", 3u},
                                                              {"Width", 16u},
                                                              {"Height", 10u},
                                                              {"BufferedLines", 40u},
                                                              {"MaxFormatLines", 10u},
                                                              {"MinTime", 1u},
                                                              {"spNotify", "frames"}});
    Viewer viewer{"frames"};
};

// The second enable finds the frames already running and must not start the server again, which
// the count of starts shows at the end.
TEST_F(AcqChannelTest, ForwardsFramesToAllClientsOnceOneEnables) {
    Viewer second("frames");
    EXPECT_FALSE(server.state().started);
    EXPECT_EQ(viewer.enable(true), 0);
    EXPECT_EQ(second.enable(true), 0);
    // Six frames are 60 lines through a ring of 40, so the last two get a place only if earlier
    // ones were released.
    for (size_t frame = 0; frame < 6; ++frame) {
        letMinTimePass();
        ASSERT_TRUE(sendFrame());
        ASSERT_TRUE(viewer.receives(frame + 1) && second.receives(frame + 1));
        EXPECT_TRUE(viewer.shows(frame * 10) && second.shows(frame * 10));
    }
    EXPECT_EQ(server.state().starts, 1);
}

// The first frame is forwarded and those after it fall within MinTime. With 3 + 10 = 13 frames
// passing through 4 places, the ring would soon be full if skipped frames were kept.
TEST_F(AcqChannelTest, SkippedFramesAreReleasedButNotAheadOfAWaitingOne) {
    // One hour, far longer than the test. The change is made before enabling because a change
    // leaves the channel inactive.
    ASSERT_EQ(rig.commit(component, {{"MinTime", 3'600'000u}}), 0);
    ASSERT_EQ(viewer.enable(true), 0);
    // The main loop does not run between these three, so the first is still waiting to be served
    // when the two skipped ones are queued behind it.
    ASSERT_TRUE(sendFrame() && sendFrame() && sendFrame());
    for (int frame = 0; frame < 10; ++frame) {
        test::settle();
        EXPECT_EQ(server.fillCount(), 1u);
        ASSERT_TRUE(sendFrame());
    }
    ASSERT_EQ(viewer.images.size(), 1u);
    EXPECT_TRUE(viewer.shows(0));
}

TEST_F(AcqChannelTest, LostFrameFreesTheOnlySlot) {
    ASSERT_EQ(rig.commit(component, {{"BufferedLines", 10u}}), 0);
    ASSERT_EQ(viewer.enable(true), 0);
    ASSERT_TRUE(sendFrame());
    EXPECT_FALSE(server.sendFrame());
    // The place becomes free in the main loop, so it must run before another frame can be stored.
    ASSERT_TRUE(test::runUntil([&] { return server.fillCount() == 0; }));
    letMinTimePass();
    ASSERT_TRUE(sendFrame());
    ASSERT_TRUE(viewer.receives(2));
    EXPECT_TRUE(viewer.shows(20));
}

// The other viewer never enables anything itself, yet each of its three ways of leaving ends the
// frames that the first viewer asked for.
TEST_F(AcqChannelTest, DisableAbortOrDetachOfAnyClientStopsTheFrames) {
    Viewer other("frames");
    const std::function<void()> ways[] = {[&] { other.enable(false); }, [&] { other.port.abort(); },
                                          [&] { other.port.detach(); }};
    for (const auto& leave : ways) {
        ASSERT_EQ(viewer.enable(true), 0);
        EXPECT_TRUE(server.state().started);
        leave();
        // abort() and detach() are called without waiting for a reply, so the loop has to run
        // before the server's state is checked.
        test::settle();
        EXPECT_FALSE(server.state().started);
    }
}

TEST_F(AcqChannelTest, FramesQueuedBeforeAStopAreDropped) {
    ASSERT_EQ(viewer.enable(true), 0);
    // Calls the port directly, not Viewer::enable(), which would wait for the reply. The stop is
    // thus still pending when the two frames arrive, and they reach a channel that has just become
    // inactive.
    ASSERT_EQ(viewer.port.enable(false), 0); // served before the frames that follow
    ASSERT_TRUE(sendFrame() && sendFrame());
    test::settle();
    EXPECT_TRUE(viewer.images.empty());

    ASSERT_EQ(viewer.enable(true), 0);
    letMinTimePass();
    ASSERT_TRUE(sendFrame());
    ASSERT_TRUE(viewer.receives(1));
    EXPECT_TRUE(viewer.shows(0));
    EXPECT_FALSE(log.contains("ERROR"));
}

// The refusal must reach the client as -1 and leave the channel able to take the next enable
// without a new attach or configuration.
TEST_F(AcqChannelTest, FailedStartIsAnsweredAndCanBeRetried) {
    server.refuseStart(true);
    EXPECT_EQ(viewer.enable(true), -1);
    server.refuseStart(false);
    EXPECT_EQ(viewer.enable(true), 0);
    EXPECT_TRUE(server.state().started);
}

TEST_F(AcqChannelTest, OnlyAnAcceptedChangeStopsAndReconfigures) {
    ASSERT_EQ(viewer.enable(true), 0);
    // Committing the value already set is accepted but is no change, so the frames go on.
    EXPECT_EQ(rig.commit(component, {{"Width", 16u}}), 0);
    EXPECT_EQ(rig.commit(component, {{"Channel", ""}}), -1);
    for (const char* name : {"Width", "Height", "BufferedLines", "MaxFormatLines", "MinTime"})
        EXPECT_EQ(rig.commit(component, {{name, 0u}}), -1) << name;
    EXPECT_TRUE(server.state().started);

    // 5000 passes the check for positive values and is refused only by the server, after the old
    // acquisition was stopped. That is why the port closes here, unlike after the rejected zeros
    // above.
    EXPECT_THROW(component.changeAttributes({{"Width", 5000u}}), ZelException);
    test::settle();
    EXPECT_FALSE(server.state().started);
    EXPECT_FALSE(viewer.port.isopen());

    // A later valid change brings the component back out of its fault state.
    EXPECT_EQ(rig.commit(component, {{"Width", 20u}, {"FlipH", true}}), 0);
    // The window is offset 3, width 20 and height 10, mirrored and not started; the single start
    // is the one from the beginning of the test.
    EXPECT_THAT(server.state(), ::testing::FieldsAre(acq::Window(3, 20, 10), true, false, ::testing::_, 1));
    // The viewer has not attached again, so its port has reopened by itself.
    EXPECT_EQ(viewer.enable(true), 0);
}

TEST_F(AcqChannelTest, ImagesResumeAfterEveryChangeMadeWhileFramesArrive) {
    // Declared first so that it sends throughout the loop below; its destructor asks it to stop
    // and joins it before the fixture's server goes away.
    const std::jthread camera([this](const std::stop_token& stop) {
        for (; !stop.stop_requested(); std::this_thread::sleep_for(std::chrono::milliseconds(1)))
            server.sendFrame();
    });
    // The values 2 to 5 all differ from the one set before, starting from the fixture's 1, so each
    // commit is a real change.
    for (uint32_t minTime = 2; minTime < 6; ++minTime) {
        ASSERT_EQ(viewer.enable(true), 0);
        ASSERT_TRUE(viewer.receives(viewer.images.size() + 2));
        ASSERT_EQ(rig.commit(component, {{"MinTime", minTime}}), 0);
        EXPECT_FALSE(server.state().started) << "a change leaves the channel inactive";
    }
}

class AcqchannelProgram : public ::testing::Test {
protected:
    /// The first line of a label counts, so `overrides` goes in front.
    test::Process run(const std::vector<std::string>& arguments, const std::string& overrides) {
        // Written under the program's default name, so no option is needed to find it. An override
        // such as Acq_MinTime = 0 wins over the 50 further down.
        simulator.folder().write("acqChn0.cfg", overrides + "\nAcq_Channel = " + simulator.channel() +
                                                    ";\nAcq_Offset = 3;\nAcq_Width = 16;\nAcq_Height = 10;\n"
                                                    "Acq_BufferedLines = 40;\nAcq_MaxFormatLines = 10;\n"
                                                    "Acq_FlipH = FALSE;\nAcq_MinTime = 50;\n");
        return test::Process("acqchannel", arguments, {.folder = simulator.folder().path()});
    }

    test::Broker broker;
    Simulator simulator;
    const std::string address = "Acq_spNotify = frames;\n";
};

TEST_F(AcqchannelProgram, SendsTheSimulatorsImagesToAnotherProcessAtItsPace) {
    ::pixkit::bgr8_image_t web(24, 10);
    // 24 columns are enough for the window, which takes columns 3 to 18.
    for (int y = 0; y < web.height(); ++y)
        for (int x = 0; x < web.width(); ++x)
            view(web)(x, y) = ScriptedServer::numberedWeb(x, y);
    simulator.addImage(const_view(web));
    simulator.start();
    test::Process program = run({}, address);

    vorn::vornApp app;
    ASSERT_EQ(app.init({.applname = "viewer"}), 0);
    Viewer viewer("frames");
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(viewer.enable(true), 0);
    ASSERT_TRUE(viewer.receives(5));
    // Five images have four gaps of at least 50 ms between them, and the clock was started before
    // the first.
    EXPECT_GT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(4 * 50));
    EXPECT_TRUE(viewer.shows(0));

    // Even numbers disable and odd ones enable, so the last, 19, leaves the frames running for the
    // check that follows.
    for (int toggle = 0; toggle < 20; ++toggle)
        ASSERT_EQ(viewer.enable(toggle % 2), 0);
    EXPECT_TRUE(viewer.receives(viewer.images.size() + 1));

    EXPECT_EQ(program.stop(), 0);
    EXPECT_FALSE(program.printed("STARTUP") || program.printed("ERROR")) << program.output();
    EXPECT_EQ(simulator.process().stop(), 0);
    EXPECT_FALSE(anyObjectExists(simulator.channel()));
}

TEST_F(AcqchannelProgram, FailuresHaveTheirExitStatus) {
    // The simulator is never started here, so the last case has a complete configuration but no
    // server to accept it.
    const std::tuple<std::vector<std::string>, std::string, int, std::string> cases[] = {
        {{"-?"}, address, 1, "Allowed options for acqchannel"},
        {{}, "", 1, "can't find Label <Acq_spNotify>"},
        {{}, address + "Acq_MinTime = 0;", 2, "An exception occurred. (AcqChn::setAttributes() mAcqChn failed.)."},
        {{}, address, 2, "An exception occurred. (Acquisition.configure(): failed!)."}};
    for (const auto& [arguments, overrides, status, message] : cases) {
        test::Process program = run(arguments, overrides);
        EXPECT_EQ(program.wait(), status) << message;
        EXPECT_THAT(program.output(), HasSubstr(message));
        EXPECT_FALSE(anyObjectExists(simulator.channel()));
    }
}

} // namespace
} // namespace zel::testing
