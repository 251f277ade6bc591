/*
 * Runs the simacq program as a separate process and checks through its shared objects what clients
 * get from it. The images carry a numbered web, so the pixels of a frame tell which lines and
 * columns it was cut from, and loopOf() gives the web expected when a set repeats. RawClient tests
 * the protocol step by step, while Acquisition with a Consumer tests the real client. Settings and
 * images have to be in place before the simulator starts, because it gets its configuration files
 * at launch.
 */
#include "acquisition/testing/raw_client.hpp"
#include "acquisition/testing/scripted_server.hpp"
#include "zel/src/ipm/acquisition/acquisition.hpp"
#include "zel/src/simuProgs/simuSharedAcq/testing/simulator.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <sys/wait.h>

namespace zel::testing {
namespace {

using namespace acq::testing;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr int imageWidth = 24;
constexpr int imageHeight = 10;

/// Image `index` of the numbered web.
::pixkit::bgr8_image_t webImage(int index) {
    ::pixkit::bgr8_image_t image(imageWidth, imageHeight);
    for (int y = 0; y < imageHeight; ++y)
        for (int x = 0; x < imageWidth; ++x)
            view(image)(x, y) = ScriptedServer::numberedWeb(x, index * imageHeight + y);
    return image;
}

ScriptedServer::Web loopOf(int images, bool mirrored = false) {
    return [=](int32_t x, uint64_t line) {
        return ScriptedServer::numberedWeb(mirrored ? imageWidth - 1 - x : x, line % (images * imageHeight));
    };
}

/// A ring so long that a slow test loses none of the frames that it looks at.
acq::Geometry roomy(uint32_t width, uint32_t height) {
    return {.width = width, .height = height, .size = 64, .extension = 1};
}

// Call it right after a start, since it expects the frames to count from 0 and frame n to begin at
// line n times the height. A failed ASSERT leaves only this function; the calling test goes on.
void expectFrames(RawClient& client, int count, int xOffset, const ScriptedServer::Web& web) {
    for (int frame = 0; frame < count; ++frame) {
        const auto [entry, image] = client.nextFrame();
        ASSERT_EQ(entry.frame, frame);
        ASSERT_TRUE(showsLines(const_view(image), frame * image.height(), xOffset, web)) << "frame " << frame;
    }
}

struct Consumer final : IAcqCallbFrame {
    void cbFrame(uint64_t, uint64_t end, int32_t, uint32_t) override { lines = end; }
    void cbFrameLost(uint64_t, uint64_t) override {}
    void cbError(int16_t) override {}

    // Atomic, as the tests poll it while callbacks may be writing it.
    std::atomic<uint64_t> lines = 0;
};

// Leaves starting the simulator to the test, which can thus still change settings and add images.
// `names` is built from `simulator` and has to stay declared after it.
class Simacq : public ::testing::Test {
protected:
    explicit Simacq(int channels = 1) : simulator(channels) {}

    // Each call begins with image 0 of the web again, so a test that wants one continuous web adds
    // its images in a single call.
    void addImages(int count) {
        for (int index = 0; index < count; ++index)
            simulator.addImage(const_view(webImage(index)));
    }

    Simulator simulator;
    const acq::ObjectNames names{simulator.channel()};
};

TEST_F(Simacq, CreatesItsObjectsAndLeavesNothingBehind) {
    addImages(1);
    simulator.start();
    EXPECT_EQ(objectSize(names.control), 28u);
    EXPECT_EQ(objectSize(names.response), 8u);
    EXPECT_EQ(objectSize(names.semaphore), 4u);
    EXPECT_EQ(objectSize(names.error), std::nullopt);
    {
        RawClient client(simulator.channel());
        EXPECT_EQ(client.send({acq::Cmd_GetCamWidth}), imageWidth);
        // Posted without waiting for an answer. Once the Alive command sent after it has been
        // answered, a reply to code 0 would show up among the waiting answers.
        client.post({0});
        EXPECT_EQ(client.send({acq::Cmd_Alive}), 0);
        EXPECT_EQ(client.waitingAnswers(), 0u) << "code 0 is answered";
        // 5 + 20 columns exceed the image width of 24, while 4 + 20 just reach it.
        EXPECT_EQ(client.configure(5, roomy(20, 4)), -1);
        EXPECT_EQ(client.configure(4, roomy(20, 4)), 0);
        EXPECT_EQ(client.start(), 0);
    }
    // The client has left its scope by now, so the simulator is the last user and nothing may
    // remain after it.
    EXPECT_EQ(simulator.process().stop(), 0);
    EXPECT_FALSE(anyObjectExists(simulator.channel()));
}

TEST_F(Simacq, FillsRingAndGuardSlotsThenReportsLossesAndRestartsFromLineZero) {
    addImages(2);
    simulator.start();
    RawClient client(simulator.channel());
    ASSERT_EQ(client.configure(3, {.width = 16, .height = 7, .size = 8, .extension = 2}), 0);
    // 16 pixels of 3 bytes, 7 lines and 12 slots, which are the ring's 8 and 2 guard slots at
    // either end, make 4032 bytes; 8 more bring the object to 4040.
    EXPECT_EQ(objectWords(names.buffer)[0], 16 * 3 * 7 * 12 + 8);
    // The second run starts without a new configure() and must number its frames and lines from 0
    // just the same.
    for (int run = 0; run < 2; ++run) {
        ASSERT_EQ(client.start(), 0);
        for (uint32_t frame = 0; frame < 8; ++frame)
            EXPECT_THAT(client.nextEntry(), ::testing::FieldsAre(1, frame, -1, ::testing::Gt(0u)));
        // Eight entries have filled the ring, so the ninth tells of the loss that begins with
        // frame 8.
        EXPECT_EQ(client.nextEntry(), acq::SharedFrameInfo(0, 8, -1, 0));
        for (int slot = -2; slot < 10; ++slot)
            EXPECT_TRUE(showsLines(client.frames().getView(slot), (slot + 8) % 8 * 7, 3, loopOf(2))) << slot;
        ASSERT_EQ(client.stop(), 0);
    }
}

TEST_F(Simacq, PlaysFramesOfAnyHeightFromTheFirstFiles) {
    addImages(3);
    // It has the prefix but only three letters, fewer than the ending. That costs a printed
    // message and must not keep the other files from being played.
    simulator.folder().write("web", "a name too short to end in .png");
    // Fewer than the three images present, so the loop expected below has 20 lines and the third
    // image must not appear.
    simulator.imageSet["NUMBER_OF_FILES"] = "2";
    simulator.start();
    EXPECT_TRUE(simulator.process().printed("web basic_string::substr"));
    RawClient client(simulator.channel());
    for (const uint32_t height : {5, 20, 47}) {
        ASSERT_EQ(client.configure(0, roomy(imageWidth, height)), 0);
        ASSERT_EQ(client.start(), 0);
        expectFrames(client, 6, 0, loopOf(2));
    }
}

TEST_F(Simacq, StreamsMatchingFilesInNameOrderMirrored) {
    int index = 0;
    // Upper and lower case alternate while the images count up. In plain byte order B, D, F, H and
    // J would come before a, so the expected web appears only if the order of names ignores case.
    for (const char letter : std::string("aBcDeFgHiJ"))
        simulator.addImage(const_view(webImage(index++)), std::string("web_") + letter + ".png");
    for (const char* other : {"Web_a.png", "web_b.PNG", "web_"})
        simulator.addImage(const_view(webImage(20)), other);
    simulator.imageSet["PREFIX"] = "web_";
    simulator.imageSet["READ_ONCE"] = "false";
    // When streaming, 0 stands for all files; with READ_ONCE set to true the same value leaves
    // nothing to play, as RefusesToStartWithoutSomethingToPlay checks.
    simulator.imageSet["NUMBER_OF_FILES"] = "0";
    simulator.imageSet["FLIP_RIGHT_LEFT"] = "true";
    simulator.start();
    RawClient client(simulator.channel());
    // Twenty frames of 65 lines are 1300 lines, or 13 rounds through the ten files, so each slot
    // has to be refilled in time and in order even when a single frame spans several images.
    for (const uint32_t height : {13, 65}) {
        ASSERT_EQ(client.configure(2, roomy(20, height)), 0);
        ASSERT_EQ(client.start(), 0);
        expectFrames(client, 20, 2, loopOf(10, true));
    }
}

TEST_F(Simacq, EndsWhenAStreamedFileIsDamagedOrGone) {
    addImages(9);
    simulator.imageSet["READ_ONCE"] = "false";
    const std::filesystem::path ninth = simulator.folder() / "web0008.png";
    for (const bool gone : {false, true}) {
        // start() succeeds in spite of the damage, because the ninth file is not read until its
        // turn comes. In the second round the file has to exist at first, so that it gets listed
        // before it is removed.
        simulator.folder().write("web0008.png", "no image");
        simulator.start();
        if (gone)
            std::filesystem::remove(ninth); // after the files were listed
        RawClient client(simulator.channel());
        ASSERT_EQ(client.configure(0, roomy(8, 3)), 0);
        // Posted, not sent: the process may end before it could answer.
        client.post({acq::Cmd_Start});
        // The exception reaches the handler of the frame thread, which ends the whole process with
        // status 1.
        EXPECT_EQ(simulator.process().wait(), 1);
        EXPECT_THAT(simulator.process().output(), HasSubstr("SimGrabber::thread_timedCbs(0)  std::exception:("));
        EXPECT_THAT(simulator.process().output(),
                    HasSubstr(gone ? "web0008.png: file_mgr: failed to open file)" : "web0008.png: "));
    }
}

/// Two image sets, so two grabbers, each feeding one channel.
class SimacqWithTwoGrabbers : public Simacq {
protected:
    SimacqWithTwoGrabbers() : Simacq(2) { simulator.settings["SimDataFiles"] = "images.cfg $ images.cfg"; }
};

TEST_F(SimacqWithTwoGrabbers, EachPeriodHoldsFallsHoldsAndRisesOnItsOwn) {
    addImages(1);
    for (const auto& [label, value] : Simulator::Settings{{"MIN", "10"},
                                                          {"MAX", "40"},
                                                          {"HOLDMAX_CNT", "2"},
                                                          {"FALL_CNT", "3"},
                                                          {"HOLDMIN_CNT", "2"},
                                                          {"RISE_CNT", "3"}})
        simulator.settings["DURATION_" + label] = value;
    simulator.start({"-d", "4", "-f"});
    RawClient left(simulator.channel(0)), right(simulator.channel(1));
    for (RawClient* client : {&left, &right})
        ASSERT_EQ(client->configure(0, roomy(8, 4)), 0);
    const auto begin = std::chrono::steady_clock::now();
    for (RawClient* client : {&left, &right})
        ASSERT_EQ(client->start(), 0);
    for (RawClient* client : {&left, &right})
        expectFrames(*client, 14, 0, loopOf(1));
    // The first frame comes at once, so 14 frames take 13 periods, and those listed below add up
    // to 360 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(360));

    const std::string log = simulator.process().output();
    // Both grabbers write to the same output, so the name in `lead` picks out the lines of one.
    // More periods may have been logged by now; only the first 13 are compared.
    for (const std::string grabber : {"0", "1"}) {
        const std::string lead = "SimGrabber::variableSleep(" + grabber + ") ";
        std::vector<int> periods;
        for (size_t at = 0; periods.size() < 13 && (at = log.find(lead, at + 1)) != log.npos;)
            periods.push_back(std::stoi(log.substr(log.find(" t=", at) + 3, 4)));
        // Two frames hold 40; the fall takes (40 - 10) / 3 = 10 off per frame and gives 30, 20,
        // 10; two frames hold 10; the rise gives 20, 30, 40. Then it begins again with 40, 40, 30.
        EXPECT_THAT(periods, ElementsAre(40, 40, 30, 20, 10, 10, 10, 20, 30, 40, 40, 40, 30)) << "grabber " << grabber;
    }
}

TEST_F(Simacq, StopDoesNotWaitOutThePeriod) {
    addImages(1);
    // One hour: if stop() waited for the period to end, the test would not get past it.
    simulator.setPeriod(3'600'000);
    simulator.start();
    RawClient client(simulator.channel());
    ASSERT_EQ(client.configure(0, roomy(8, 4)), 0);
    ASSERT_EQ(client.start(), 0);
    // The first frame is not preceded by a sleep; after it the frame thread goes into the long
    // one.
    client.nextEntry();
    EXPECT_EQ(client.stop(), 0);
}

TEST_F(Simacq, ServesTheSameClientAgainAfterBeingKilled) {
    Consumer consumer;
    const LogCapture log;
    addImages(2);
    {
        // One client object lives through both servers, so it has to notice that the first is gone
        // and get along with the second.
        Acquisition client(consumer);
        client.connect(simulator.channel());
        for (const bool mirrored : {false, true}) {
            // Mirroring changes from round to round, so lines left over from the killed server
            // cannot pass for those of the new one.
            simulator.imageSet["FLIP_RIGHT_LEFT"] = mirrored ? "true" : "false";
            simulator.start();
            // Otherwise the count of the previous round would satisfy the wait below at once.
            consumer.lines = 0;
            client.configure(1, 16, 6, 60, 30);
            client.start();
            ASSERT_TRUE(test::waitFor([&] { return consumer.lines >= 30; }));
            EXPECT_TRUE(showsLines(client.requestView(2, 30), 2, 1, loopOf(2, mirrored)));
            client.stop();
            simulator.process().kill();
            // Until the kernel has dropped the killed server's locks, the client would take the buffer for served
            // still, and when leaving count the server as another user and leave the objects to it.
            ASSERT_TRUE(test::waitFor([&] { return atMostOneUser(simulator.channel()); }));
        }
    }
    EXPECT_FALSE(anyObjectExists(simulator.channel()));
}

TEST_F(Simacq, CountsFromLineZeroAgainAfterSleepingThroughAStop) {
    Consumer consumer;
    LogCapture log;
    addImages(2);
    simulator.start();
    Acquisition client(consumer);
    client.connect(simulator.channel());
    client.configure(1, 16, 6, 60, 30);
    client.start();
    ASSERT_TRUE(test::waitFor([&] { return consumer.lines == 60; }));

    simulator.process().signal(SIGSTOP);
    siginfo_t frozen{};
    // A signal takes effect at some later moment. Only when the process is known to be frozen is
    // it certain that it cannot handle the stop sent next.
    ASSERT_EQ(waitid(P_PID, simulator.process().pid(), &frozen, WSTOPPED), 0);
    client.stop();
    consumer.lines = 0;
    // Removes the message of the first start, which the waker would otherwise take for that of the
    // second.
    log.clear();
    // The simulator has to be woken from another thread, because this one is inside client.start()
    // meanwhile.
    const std::jthread waker([&] {
        EXPECT_TRUE(test::waitFor([&] { return log.contains("SharedGrab::start()"); }));
        // Leaves the client a moment in which to overwrite the stop, as it must not.
        EXPECT_FALSE(test::waitFor([&] { return objectWords(names.control)[0] == acq::Cmd_Start; },
                                   std::chrono::milliseconds(100)));
        simulator.process().signal(SIGCONT);
    });
    client.start();
    // Two enables, one for each start: the second was not lost behind the stop that the frozen
    // simulator had yet to handle.
    EXPECT_TRUE(simulator.process().printed(".enable(1)", 2));
    ASSERT_TRUE(test::waitFor([&] { return consumer.lines >= 30; }));
    EXPECT_TRUE(showsLines(client.requestView(0, 30), 0, 1, loopOf(2)));
}

TEST_F(Simacq, RefusesToStartWithoutSomethingToPlay) {
    // Each case changes one label of a working configuration; without a value the label is left
    // out.
    struct Case {
        std::string label;
        std::optional<std::string> value;
        int status;
        std::string message;
    };
    const std::string initError = "main(): An exception occurred. (simGrabber->init() ERROR.).";
    addImages(1);
    // For the FILETYPE case: the name has the prefix "web" and the ending ".cfg", but the content
    // cannot be read as an image.
    simulator.folder().write("web.cfg", "no image");
    const auto settings = simulator.settings, imageSet = simulator.imageSet;
    for (const Case& c : std::vector<Case>{{"NumberOfIpm", {}, 1, "can't find Label <NumberOfIpm>"},
                                           {"NumberOfIpm", "0", 0, "can't find Label <IpmIds>"},
                                           {"NumberOfIpm", "2", 2, " NOfIpm != ipmIds.size()."},
                                           {"IpmIds", "../x", 2, "main(): An exception occurred."},
                                           {"DURATION_MIN", {}, 2, "SimGrabber::SimGrabber() ERROR cfgfile."},
                                           {"SimDataFiles", {}, 2, initError},
                                           {"PREFIX", "none", 2, initError},
                                           {"DIRECTORY", "none", 2, "fileFinder() Not found: "},
                                           {"FILETYPE", ".cfg", 2, "Could not read image: "},
                                           {"NUMBER_OF_FILES", "0", 2, initError}}) {
        simulator.settings = settings;
        simulator.imageSet = imageSet;
        // The label itself tells which of the two files it belongs to, looked up in the untouched
        // copy.
        auto& file = settings.contains(c.label) ? simulator.settings : simulator.imageSet;
        file.erase(c.label);
        if (c.value)
            file[c.label] = *c.value;
        // launch() and not start(), which would throw when the simulator ends without reporting
        // that it is ready.
        EXPECT_EQ(simulator.launch().wait(), c.status) << c.label;
        EXPECT_THAT(simulator.process().output(), HasSubstr(c.message));
    }
    EXPECT_EQ(simulator.launch({"-?"}).wait(), 1);
    EXPECT_THAT(simulator.process().output(), HasSubstr("--flushout"));
    EXPECT_EQ(simulator.launch({"-d", "x"}).wait(), 2);
}

// Two channels on one image set and so on one grabber. The clients are members and therefore made
// before the constructor's body starts the simulator; they are also destroyed before it.
class SimacqWithTwoChannels : public Simacq {
protected:
    SimacqWithTwoChannels() : Simacq(2) {
        addImages(3);
        simulator.start({"-f"});
    }

    RawClient left{simulator.channel(0)};
    RawClient right{simulator.channel(1)};
};

TEST_F(SimacqWithTwoChannels, RunsOnlyWhileBothAreStarted) {
    ASSERT_EQ(left.configure(0, roomy(14, 4)), 0);
    ASSERT_EQ(right.configure(10, roomy(14, 4)), 0);
    ASSERT_EQ(left.start(), 0);
    // Stopping and starting again while the other channel has not started must neither fail nor
    // set the thread going.
    ASSERT_EQ(left.stop(), 0);
    ASSERT_EQ(left.start(), 0);
    EXPECT_EQ(left.send({acq::Cmd_Alive}), 0);
    EXPECT_EQ(left.waitingEntries(), 0u);
    EXPECT_FALSE(simulator.process().printed("Started thread"));

    ASSERT_EQ(right.start(), 0);
    expectFrames(left, 9, 0, loopOf(3));
    expectFrames(right, 9, 10, loopOf(3));

    // Ends the frame thread for both channels, although left has not been stopped.
    ASSERT_EQ(right.stop(), 0);
    // Empties left's queue, so that the entry awaited at the end can only come from the restarted
    // thread.
    while (left.waitingEntries() > 0)
        left.nextEntry();
    ASSERT_EQ(right.start(), 0);
    expectFrames(right, 3, 10, loopOf(3));
    // Left is still enabled and gets frames again without a start of its own.
    left.nextEntry();
}

TEST_F(SimacqWithTwoChannels, RefusedChannelDoesNotHoldUpTheOther) {
    ASSERT_EQ(left.configure(0, roomy(14, 4)), 0);
    ASSERT_EQ(right.configure(10, roomy(14, 4)), 0);
    ASSERT_EQ(left.start(), 0);
    // 11 + 14 columns are one too many. The refusal takes right out of the client map, and left,
    // now the only client and already enabled, starts running.
    ASSERT_EQ(right.configure(11, roomy(14, 4)), -1);
    expectFrames(left, 3, 0, loopOf(3));
}

TEST_F(SimacqWithTwoChannels, LastHeightAppliesAndOthersGetNoFrames) {
    ASSERT_EQ(left.configure(0, roomy(14, 4)), 0);
    ASSERT_EQ(left.start(), 0);
    left.nextEntry();
    ASSERT_EQ(right.configure(10, roomy(14, 9)), 0);
    // Counted after right's configure(), from which on frames have 9 lines and left, still set to
    // 4, is passed over even though right has not started yet.
    const uint32_t delivered = left.waitingEntries();
    EXPECT_EQ(right.waitingEntries(), 0u);
    ASSERT_EQ(right.start(), 0);
    // Right joins a thread that is already running, so only the arrival of frames is checked, not
    // their lines.
    for (int frame = 0; frame < 3; ++frame)
        right.nextEntry();
    EXPECT_EQ(left.waitingEntries(), delivered);
    EXPECT_TRUE(simulator.process().printed("no frames for a client with h=4"));
    // Several frames have passed left by, yet the message must have been printed just once.
    EXPECT_FALSE(simulator.process().printed("no frames for a client", 2));

    ASSERT_EQ(left.configure(0, roomy(14, 9)), 0);
    ASSERT_EQ(left.start(), 0);
    expectFrames(left, 3, 0, loopOf(3));
}

} // namespace
} // namespace zel::testing
