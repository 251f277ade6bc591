// grabserver on a GigE Vision camera that speaks the real network protocol: Aravis's fake camera on the loopback
// interface, opened by its address, so that no search is broadcast.
#include "acquisition/testing/raw_client.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

#include <fstream>

namespace {

using namespace acq::testing;
using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

/// Whether a process listens on UDP port `port` of 127.0.0.1.
bool listening(uint16_t port) {
    std::ifstream table("/proc/net/udp");
    const std::string local = fmt::format(" 0100007F:{:04X} ", port);
    for (std::string line; std::getline(table, line);)
        if (line.find(local) != std::string::npos)
            return true;
    return false;
}

constexpr uint16_t controlPort = 3956; // GigE Vision's

class GigECamera : public ::testing::Test {
protected:
    GigECamera() {
        startCamera();
        folder.write("start.cfg",
                     fmt::format("IPM_ID_0 = {};\nIPM_ID_1 = unused;\nDUAL_MODE = false;\nMIL_ERROR_PRINT = 0;\n", id));
        folder.write("grabserver0.cfg", "FILE_PATH = dcf/;\nFILE_DCF = line.dcf;\nFILE_DCF_FR = line_free.dcf;\n"
                                        "EXPOSURE_TIMER2_PULSE = true;\nEXPOSURE_TIMER2_DELAY = false;\n");
    }
    void startCamera() {
        camera.emplace("arv-fake-gv-camera-0.8", std::vector<std::string>{"-i", "127.0.0.1", "-s", "NEWC01"});
        EXPECT_TRUE(test::waitFor([] { return listening(controlPort); }));
    }
    void writeCameraFile(const std::string& extra) {
        folder.write("dcf/line_free.dcf",
                     "Transport = GigEVision\nCamera = 127.0.0.1\n" + extra + "PixelFormat = RGB8\n");
    }
    std::unique_ptr<test::Process> grabserver() {
        auto program = std::make_unique<test::Process>("grabserver", std::vector<std::string>{"-c=start.cfg", "-f"},
                                                       test::ProcessOptions{.folder = folder.path()});
        EXPECT_TRUE(program->waitForLine("ControlClt::start() ipmId=" + id)) << program->errors();
        return program;
    }
    /// A client of the channel that has asked for frames of 64 x 8 pixels.
    std::unique_ptr<RawClient> startedClient() {
        auto client = std::make_unique<RawClient>(id);
        EXPECT_EQ(client->configure(0, {.width = 64, .height = 8, .size = 64, .extension = 1}), 0);
        EXPECT_EQ(client->start(), 0);
        return client;
    }

    test::TempDir folder;
    const std::string id = test::uniqueName("gige");
    // The camera's control port is fixed, so the tests that use it run one at a time.
    std::optional<test::Process> camera;
};

TEST_F(GigECamera, DeliversFramesThroughTheSharedMemoryChannel) {
    writeCameraFile("PacketSocket = false\n");
    const auto program = grabserver();
    {
        const auto client = startedClient();
        for (uint32_t frame = 0; frame < 5; ++frame) {
            const auto [entry, image] = client->nextFrame();
            EXPECT_EQ(entry.valid, 1);
            EXPECT_EQ(entry.frame, frame);
            EXPECT_NE(const_view(image)(0, 0), const_view(image)(63, 7)) << "the camera's pattern, not a white buffer";
        }
    }
    EXPECT_EQ(program->stop(), 0);
    EXPECT_THAT(program->errors(), Not(HasSubstr("ERROR")));
    EXPECT_THAT(program->errors(), Not(HasSubstr("no frame")));
    EXPECT_FALSE(anyObjectExists(id));
}

TEST_F(GigECamera, AStartedCameraThatSendsNoFrameIsNamedInTheLog) {
    // Waiting for a trigger that never comes, the camera answers all the while and sends nothing.
    writeCameraFile("PacketSocket = false\nTriggerSelector = FrameStart\nTriggerMode = On\nTriggerSource = Software\n");
    const auto program = grabserver();
    {
        const auto client = startedClient();
        EXPECT_TRUE(program->waitForLine("WARNING:\tMilDigitizer_Dev0: no frame from camera 127.0.0.1 for 3 s\n"))
            << program->errors();
        EXPECT_EQ(client->waitingEntries(), 0u);
    }
    EXPECT_EQ(program->stop(), 0);
    EXPECT_THAT(program->errors(), Not(HasSubstr("again")));
}

// A camera that reboots, or a switch that restarts: the channel's grab goes on without a restart of any process.
TEST_F(GigECamera, ACameraThatWentAwayIsTakenUpAgainOnceItAnswers) {
    writeCameraFile("PacketSocket = false\nTriggerSelector = FrameStart\nTriggerMode = Off\n");
    const auto program = grabserver();
    const auto client = startedClient();
    struct Outage {
        const char* name;
        std::function<void()> leave, comeBack;
    };
    const Outage outages[] = {
        {"killed and started again", [&] { camera->kill(); }, [&] { startCamera(); }},
        {"stopped and continued", [&] { camera->signal(SIGSTOP); }, [&] { camera->signal(SIGCONT); }},
    };
    const std::string lost = "WARNING:\tMilDigitizer_Dev0: lost camera 127.0.0.1\n";
    int losses = 0;
    for (const auto& [name, leave, comeBack] : outages) {
        EXPECT_EQ(client->nextFrame().first.valid, 1) << name;
        leave();
        ++losses;
        ASSERT_TRUE(test::waitFor([&] { return program->printed(lost, losses); })) << name << program->errors();
        while (client->waitingEntries() >
               0) // the frames from before, all valid: the ring fills no sooner than its slots
            client->nextFrame();
        comeBack();
        // The camera is looked for every 2 s, and opening it takes well under a second more: frames came 2.1 to
        // 2.6 s after it answered again (Aravis had given up its control 6 s after it went silent).
        EXPECT_TRUE(test::waitFor([&] { return client->waitingEntries() > 0; }, 10s)) << name << program->errors();
        for (int frame = 0; frame < 3; ++frame) {
            const auto [entry, image] = client->nextFrame();
            EXPECT_EQ(entry.valid, 1) << name;
            EXPECT_NE(const_view(image)(0, 0), const_view(image)(63, 7)) << name;
        }
        EXPECT_TRUE(program->printed("WARNING:\tMilDigitizer_Dev0: camera 127.0.0.1 is back\n", losses)) << name;
        EXPECT_FALSE(program->printed(lost, losses + 1)) << name;
    }
    EXPECT_EQ(program->stop(), 0);
}

} // namespace
