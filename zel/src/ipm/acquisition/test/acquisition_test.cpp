/*
 * Tests the acquisition client against a ScriptedServer on the same uniquely named channel, so
 * that commands, frames and errors pass through the shared objects. The fixture's helpers make the
 * server act and wait until the Recorder has got the callback; serves() then requests a view and
 * checks its size and its pixels. The tests cover line numbering, views across the ring's end,
 * releases, losses, calls in the wrong state, and servers that refuse, vanish or start again. The
 * last one drives ControlSvr by itself.
 */
#include "zel/src/ipm/acquisition/acquisition.hpp"

#include "acquisition/testing/raw_client.hpp"
#include "acquisition/testing/scripted_server.hpp"
#include "platform/testing/unique.hpp"
#include "platform/testing/wait.hpp"
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/zel_exception.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <random>

namespace zel {
namespace {

using acq::testing::ScriptedServer;
using acq::testing::showsLines;
using ::testing::ElementsAre;

auto failsWith(const std::string& text) {
    return ::testing::ThrowsMessage<ZelException>(::testing::HasSubstr(text));
}

// Keeps each callback as one line of text. The callbacks come from the client's frame and error
// threads while the test reads, so the mutex guards mEvents and events() returns a copy.
class Recorder final : public IAcqCallbFrame {
public:
    std::vector<std::string> events() const {
        std::lock_guard lock(mMutex);
        return mEvents;
    }

private:
    void cbFrame(uint64_t start, uint64_t end, int32_t signalLine, uint32_t lps) override {
        add(fmt::format("frame {}-{} signal {} lps {}", start, end, signalLine, lps));
    }
    void cbFrameLost(uint64_t start, uint64_t end) override { add(fmt::format("lost {}-{}", start, end)); }
    void cbError(int16_t errorCode) override { add(fmt::format("error {}", errorCode)); }
    void add(std::string event) {
        std::lock_guard lock(mMutex);
        mEvents.push_back(std::move(event));
    }

    mutable std::mutex mMutex;
    std::vector<std::string> mEvents;
};

/// Frames of 10 lines in a ring of 8 slots and 2 guard slots.
class AcquisitionTest : public ::testing::Test {
protected:
    void configure() { client.configure(xOffset, 16, 10, 80, 30); }
    void run() {
        client.connect(channel);
        configure();
        client.start();
    }

    /// Does something at the server and waits until the client has heard of it.
    void deliver(const std::function<void()>& action) {
        // Waiting for each event before the next action fixes their order, though frames and
        // errors come on different threads. An action that leads to no callback fails here.
        const size_t before = recorder.events().size();
        action();
        ASSERT_TRUE(test::waitFor([&] { return recorder.events().size() > before; }));
    }
    void sendFrames(int count) {
        while (count-- > 0)
            deliver([&] { server->sendFrame(); });
    }
    void loseFrame() {
        deliver([&] { server->loseFrame(); });
    }

    bool serves(uint64_t start, uint64_t end) {
        const auto view = client.requestView(start, end);
        return view.width() == 16 && view.height() == int64_t(end - start) && showsLines(view, start, xOffset);
    }
    auto request(uint64_t start, uint64_t end) {
        return [=, this] { client.requestView(start, end); };
    }

    static constexpr int xOffset = 5;
    testing::LogCapture log{tools::logSTARTUP};
    const std::string channel = test::uniqueName();
    std::optional<ScriptedServer> server{channel};
    Recorder recorder;
    Acquisition client{recorder};
};

TEST_F(AcquisitionTest, ReportsFramesLossesAndErrorsInLines) {
    run();
    deliver([&] { server->sendFrame(7, 1234); });
    loseFrame();
    deliver([&] { server->sendFrame(-1, 99); });
    deliver([&] { server->sendError(0x12345); });
    EXPECT_THAT(recorder.events(), ElementsAre("frame 0-10 signal 7 lps 1234", "lost 10-20",
                                               "frame 20-30 signal -1 lps 99", "error 9029"));
}

TEST_F(AcquisitionTest, ViewsAcrossTheEndOfTheRingPointIntoTheGuardSlots) {
    run();
    sendFrames(8);
    const auto* slot0 = client.requestView(0, 1).row_begin(0);
    client.releaseUntil(60);
    sendFrames(2);

    EXPECT_TRUE(serves(60, 90));
    EXPECT_EQ(client.requestView(60, 90).row_begin(0), slot0 + 60 * 16);
    EXPECT_TRUE(serves(73, 100));
    EXPECT_EQ(client.requestView(73, 100).row_begin(0), slot0 - 7 * 16);
    EXPECT_TRUE(serves(80, 80));
    EXPECT_TRUE(serves(100, 100));
}

TEST_F(AcquisitionTest, RefusesLinesThatItDoesNotHold) {
    run();
    EXPECT_THAT(request(0, 0), failsWith("no acquiered lines."));
    sendFrames(8);
    client.releaseUntil(50);
    sendFrames(3);
    EXPECT_THAT(request(61, 60), failsWith("start is greater than end!"));
    EXPECT_THAT(request(49, 60), failsWith("start is smaller than acquiredStart!"));
    EXPECT_THAT(request(100, 111), failsWith("end is greater than acquiredEnd!"));
    // Six frames, three on each side of the ring's end, are too many for 2 guard slots; the
    // five-frame views below split 3 to 2 and 2 to 3, and fit.
    EXPECT_THAT(request(59, 101), failsWith("exceeds the guard frames!"));
    EXPECT_TRUE(serves(50, 100));
    EXPECT_TRUE(serves(60, 110));
}

TEST_F(AcquisitionTest, ReleasesWholeFramesAndKeepsTheNewest) {
    run();
    // With nothing held yet this must release nothing, or the first frames would be missing later.
    client.releaseUntil(50);
    sendFrames(4);
    EXPECT_EQ(log.count("printStatus"), 0);
    sendFrames(1);
    EXPECT_TRUE(log.contains("SharedGrab::printStatus() +++++  5/3"));
    // 9 lies inside frame 0 and frees nothing; 29 frees frames 0 and 1; 10 lies behind what is
    // already released; 30 frees frame 2; 1000 lies far past the end, yet the newest frame stays.
    for (const auto& [end, held] : {std::pair{9, 5u}, {29, 3u}, {10, 3u}, {30, 2u}, {1000, 1u}}) {
        client.releaseUntil(end);
        EXPECT_EQ(server->fillCount(), held) << "after line " << end;
    }
    EXPECT_TRUE(serves(40, 50));
}

TEST_F(AcquisitionTest, RefusesExactlyTheViewsThatTouchALostFrame) {
    run();
    sendFrames(1);
    loseFrame();
    sendFrames(2);
    loseFrame();
    sendFrames(1);
    for (const auto& [start, end] : {std::pair{5, 11}, {19, 30}, {12, 15}, {0, 60}, {39, 41}})
        EXPECT_THAT(request(start, end), failsWith("lost frames requested!"));
    EXPECT_TRUE(serves(0, 10));
    EXPECT_TRUE(serves(20, 40));
    EXPECT_TRUE(serves(50, 60));
}

TEST_F(AcquisitionTest, StaysInStepWithTheServerThroughOverrunsLossesAndReleases) {
    run();
    std::minstd_rand random(1);
    // The model to compare with: whether each frame got a slot. Frames before `oldest` have been
    // released.
    std::vector<bool> stored;
    uint64_t oldest = 0;
    for (int step = 0; step < 200; ++step) {
        if (random() % 8 == 0) {
            loseFrame();
            stored.push_back(false);
        } else {
            deliver([&] { stored.push_back(server->sendFrame()); });
        }
        if (random() % 5 == 0) {
            // Up to 119 lines past the oldest held line, so a release can reach beyond the newest
            // frame, which is kept.
            const uint64_t line = oldest * 10 + random() % 120;
            client.releaseUntil(line);
            oldest = std::min(line / 10, stored.size() - 1);
        }
        ASSERT_EQ(server->fillCount(), std::count(stored.begin() + oldest, stored.end(), true));
        for (uint64_t first = oldest; first < stored.size(); ++first)
            for (uint64_t last = first; last < std::min(first + 4, stored.size()) && stored[last]; ++last)
                ASSERT_TRUE(serves(first * 10 + 3, last * 10 + 8)) << "frames " << first << " to " << last;
    }
}

TEST_F(AcquisitionTest, RestartCountsFromZeroAndForgetsLosses) {
    run();
    loseFrame();
    sendFrames(3);
    // Leaves a released loss and two held frames behind, none of which may count in the second
    // run.
    client.releaseUntil(20);
    client.stop();
    EXPECT_FALSE(server->state().started);
    client.start();
    sendFrames(2);
    EXPECT_TRUE(serves(0, 20));
    EXPECT_EQ(server->fillCount(), 2u);
}

TEST_F(AcquisitionTest, RefusesCallsInTheWrongState) {
    EXPECT_THAT([&] { configure(); }, failsWith("Acquisition.configure(): not connected!"));
    EXPECT_THAT([&] { client.setFlipH(true); }, failsWith("Acquisition.setFlipH(): not connected!"));
    EXPECT_THAT([&] { client.connect("a/b"); }, failsWith("Acquisition.connect()  failed"));
    client.connect(channel);
    // Only warns and keeps the first channel, on which the rest of the test still works.
    client.connect("another");
    EXPECT_THAT([&] { client.start(); }, failsWith("Acquisition.start(): not configured!"));
    EXPECT_THAT([&] { client.configure(0, 16, 0, 80, 30); }, failsWith("Acquisition.configure(): failed!"));
    EXPECT_THAT([&] { client.configure(0, 16, 10, 9, 30); }, failsWith("Acquisition.configure(): failed!"));
    configure();
    EXPECT_THAT(request(0, 1), failsWith("Acquisition.requestView(): Acquisition stopped!"));
    EXPECT_THAT([&] { client.releaseUntil(1); }, failsWith("Acquisition.releaseUntil(): Acquisition stopped!"));
    client.start();
    client.start();
    EXPECT_THAT([&] { client.connect(channel); }, failsWith("Acquisition.connect(): Acquisition started!"));
    EXPECT_THAT([&] { client.disconnect(); }, failsWith("Acquisition.disconnect(): Acquisition started!"));
    EXPECT_THAT([&] { configure(); }, failsWith("Acquisition.configure(): Acquisition started!"));
    EXPECT_THAT([&] { client.setFlipH(true); }, failsWith("Acquisition.setFlipH(): Acquisition started!"));
}

TEST_F(AcquisitionTest, SendsAConfigurationOnlyWhenTheServerLacksIt) {
    client.connect(channel);
    configure();
    configure();
    client.setFlipH(true);
    EXPECT_EQ(server->state().configures, 1);
    EXPECT_EQ(server->state().window, acq::Window(xOffset, 16, 10));
    EXPECT_TRUE(server->state().flipH);

    client.disconnect();
    client.connect(channel);
    configure();
    EXPECT_EQ(server->state().configures, 2);

    // The refusal also voids the earlier settings, so the same configure() as before is sent
    // rather than skipped.
    EXPECT_THAT([&] { client.configure(0, 5000, 10, 80, 30); }, failsWith("Acquisition.configure(): failed!"));
    EXPECT_FALSE(client.isConfigured());
    configure();
    client.start();
    sendFrames(1);
    EXPECT_TRUE(serves(0, 10));
}

TEST_F(AcquisitionTest, RefusedStartLeavesItStopped) {
    server->refuseStart(true);
    EXPECT_THAT([&] { run(); }, failsWith("Acquisition.start(): failed!"));
    EXPECT_FALSE(client.isStarted());
    server->refuseStart(false);
    // The refused start has left settings and buffer in place, so no new configure() is needed.
    client.start();
    sendFrames(1);
}

TEST_F(AcquisitionTest, UsesARestartedServerFromTheNextConfigure) {
    run();
    sendFrames(3);
    server.reset();
    server.emplace(channel);
    // The new server answers this stop, so the client configures it here, and the configure() that
    // follows has nothing to send.
    client.stop();
    configure();
    client.start();
    sendFrames(1);
    EXPECT_TRUE(serves(0, 10));
}

TEST_F(AcquisitionTest, GivesAServerStartedAgainItsConfigurationAtTheStopOrTheNextStart) {
    client.connect(channel);
    configure();
    client.setFlipH(true);
    for (const bool beforeStop : {true, false}) {
        SCOPED_TRACE(beforeStop ? "started again before the stop" : "started again after the stop");
        client.start();
        sendFrames(2);
        server.reset();
        if (beforeStop)
            server.emplace(channel);
        client.stop();
        if (!beforeStop)
            server.emplace(channel);
        // A new server counts from 0. One that is there at the stop answers it and is configured
        // at once; without one the stop times out, and start() sends the settings.
        EXPECT_EQ(server->state().configures, beforeStop ? 1 : 0);
        client.start();
        EXPECT_EQ(server->state().configures, 1);
        EXPECT_EQ(server->state().window, acq::Window(xOffset, 16, 10));
        EXPECT_TRUE(server->state().flipH);
        sendFrames(1);
        EXPECT_TRUE(serves(0, 10));
        client.stop();
    }
}

TEST_F(AcquisitionTest, CommandWithoutServerTimesOutAndALateAnswerIsNotTakenForTheNext) {
    server.reset();
    {
        ControlSvr control;
        EXPECT_EQ(control.sendStart(), -1);
        EXPECT_TRUE(log.contains("ControlSvr::sendStart() NULL Pointer"));
        ASSERT_EQ(control.init(channel), 0);

        const acq::ObjectNames names(channel);
        // Plays the late answer to an earlier command. Taken for the answer to the next one, it
        // would give 0 at once instead of -1 after two seconds.
        acq::SharedMemSync(names.response, 4).write(0);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(control.sendSetFlipH(true), -1);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
        EXPECT_TRUE(log.contains("ControlSvr::sendSetFlipH() timeout!"));
        EXPECT_THAT(acq::testing::objectWords(names.control), ElementsAre(3, 1, 0, 0, 0, 0, 1));

        EXPECT_EQ(control.sendSetFlipH(true), -1);
        EXPECT_EQ(acq::testing::objectWords(names.control).back(), 1) << "two tokens would run one record twice";

        const ScriptedServer late(channel);
        EXPECT_EQ(control.sendStop(), 0);
        EXPECT_FALSE(late.state().flipH) << "a server discards the commands that waited for it";
    }
    // Both ends have closed by now, and no shared object may remain.
    EXPECT_FALSE(acq::testing::anyObjectExists(channel));
}

} // namespace
} // namespace zel
