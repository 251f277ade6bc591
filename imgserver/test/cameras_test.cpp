// Network cameras of the scripted system, driven through the requests as the client drives them.
#include "imgserver/test/fixture.hpp"

#include <thread>

namespace imgserver::testing {
namespace {

using zurovo::Request;
constexpr uint8_t app = 1, params = 2;

// Two scripted cameras on the network and no server yet. Each test makes its own after it has set
// or removed the devices as it needs, because the server searches for cameras while it is
// constructed.
struct Cameras : Server {
    grabber::testing::ScriptedDevice& a = system.device("A");
    grabber::testing::ScriptedDevice& b = system.device("B");

    void SetUp() override {
        for (auto* device : {&a, &b}) {
            device->set("DeviceModelName", "scripted");
            device->set("UserSetSelector", "Default");
            device->set("OffsetY", "0");
            device->set("GainAbs", "2.5");
        }
        a.set("BlackLevelRaw", "7");
    }

    // Brings camera A up as camera 0 with both clients open and returns once the device has
    // started; B stays unconfigured. A failed ASSERT leaves only this helper, and the test goes on
    // after it.
    void startWithCameraA(bool withParams = false) {
        server = std::make_unique<imgserver::Server>(
            channel, screen, ManagerSettings{system, grabber::Transport::Fake, withParams, zelPort});
        openApp();
        ASSERT_EQ(status(ask(request(Request::open_app_camparam) + handles(params, 3))), 0);
        configure({{"Cam_0.MacAddr", "02:00:00:00:00:01"}, {"Cam_0.Size", "640:480"}});
        ASSERT_TRUE(test::runUntil([&] { return a.started(); }));
    }

    /// Waits for a pulse of the application client, dropping others.
    bool awaitPulse(zurovo::AppPulse pulse) {
        // A pulse already waiting ends the wait at once, so a test that wants the pulse of a later
        // event takes the earlier ones out first.
        return test::runUntil([&] {
            const auto fired = channel.takeFired(app);
            return std::ranges::find(fired, int16_t(pulse)) != fired.end();
        });
    }

    // The pattern wraps at 256 and differs by colour: at 17, 300 red is 2151 modulo 256, so 103,
    // and blue is 203.
    static uint8_t byteAt(int x, int y, int c) { return uint8_t(x * 3 + y * 7 + c * 50); }
    void deliverTwice() {
        a.deliver(byteAt);
        a.deliver(byteAt);
    }
};

TEST_F(Cameras, ACommittedCameraIsReadyAndGrabsItsFrameBlueFirst) {
    startWithCameraA();
    EXPECT_EQ(ask(request(Request::cam_getRdylistSize)), le(int32_t(0), uint16_t(1)));
    EXPECT_EQ(ask(request(Request::cam_getRdylist, uint16_t(4))), le(int32_t(0), int16_t(0), int16_t(1)));
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(2)));
    // The ids come first and the total last. Camera B is found but not configured and has id -1;
    // asked for one id, the reply still ends in the total 2.
    EXPECT_EQ(ask(request(Request::cam_getCamlist, uint16_t(4))), le(int32_t(0), int16_t(0), int16_t(-1), int16_t(2)));
    EXPECT_EQ(ask(request(Request::cam_getCamlist, uint16_t(1))), le(int32_t(0), int16_t(0), int16_t(2)));
    EXPECT_EQ(a.get("PixelFormat"), "RGB8");
    EXPECT_EQ(a.get("Width"), "640");

    channel.takeFired(app);
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    EXPECT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), -1);
    EXPECT_EQ(ask(request(Request::cam_getGrabState)), le(int32_t(0), int16_t(0), uint16_t(0)));
    EXPECT_EQ(channel.takeFired(app), std::vector<int16_t>{int16_t(zurovo::AppPulse::grabstate)});
    deliverTwice(); // a grab that began before the request takes the first
    ASSERT_TRUE(awaitPulse(zurovo::AppPulse::grabstate));
    EXPECT_EQ(ask(request(Request::cam_getGrabState)), le(int32_t(0), int16_t(0), uint16_t(1)));
    // A finished grab is reported once. The next question gets camera -1, which means there is
    // nothing to tell.
    EXPECT_EQ(ask(request(Request::cam_getGrabState)), le(int32_t(0), int16_t(-1), uint16_t(0)));
    EXPECT_EQ(ask(request(Request::cam_getImageHdr, int16_t(0))),
              le(int32_t(0), zurovo::zurovo_imghdr{0, 640, 480, 1920, {}}));

    // The limit is larger than the image, so the reply is the 4-byte status and all of 640 * 480 *
    // 3 = 921600 bytes.
    const std::string data = ask(request(Request::cam_getImageData, int16_t(0), uint32_t(1u << 24)));
    ASSERT_EQ(data.size(), 4u + 921600);
    // The camera delivers red first and the reply is blue first, hence 2 - c. The 4 skips the
    // status.
    for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {17, 300}, {639, 479}})
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(uint8_t(data[4 + (y * 640 + x) * 3 + c]), byteAt(x, y, 2 - c)) << x << "," << y << "," << c;

    // Mirrored and turned by 180 degrees: the turn moves x, y to 639 - x, 479 - y and the mirror
    // brings the column back, so 0, 0 lands in row 479, column 0.
    ASSERT_EQ(status(ask(request(Request::cam_setMrt, uint16_t(0), uint16_t(1), uint16_t(180)))), 0);
    EXPECT_EQ(ask(request(Request::cam_getMrt, int16_t(0))), le(int32_t(0), uint16_t(1), uint16_t(180)));
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    // The request has fired a grabstate pulse of its own. Left in the channel, it would end the
    // wait below before the turned frame has arrived.
    channel.takeFired(app);
    deliverTwice(); // a grab that began before the request takes the first
    ASSERT_TRUE(awaitPulse(zurovo::AppPulse::grabstate));
    const std::string turned = ask(request(Request::cam_getImageData, int16_t(0), uint32_t(1u << 24)));
    for (const auto& [x, y] : {std::pair{0, 0}, {639, 0}, {17, 300}})
        EXPECT_EQ(uint8_t(turned[4 + ((479 - y) * 640 + x) * 3]), byteAt(x, y, 2))
            << "upside down at " << x << "," << y;
}

TEST_F(Cameras, ACancelledGrabIsNotDeliveredByTheGrabThatWasRunning) {
    startWithCameraA();
    // The health reply has the state at byte 4, the good frames at 8 and the failed grabs at 12.
    const auto goodFrames = [&] { return as<uint32_t>(ask(request(Request::cam_getHealth, int16_t(0))), 8); };
    // After a frame the grab thread is in its next grab within a moment; a request is carried by the grab after it.
    const auto frameAndNextGrab = [&](uint32_t frames) {
        a.deliver(byteAt);
        ASSERT_TRUE(test::runUntil([&] { return goodFrames() == frames; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    // Puts the thread into its second grab before the request exists. That grab does not carry the
    // request, the third does, so the cancel below meets a grab already running for it.
    frameAndNextGrab(1);
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    frameAndNextGrab(2); // the grab that carries the request runs
    ASSERT_EQ(status(ask(request(Request::cam_grab_cancel, int16_t(0)))), 0);
    // The third frame is counted as good all the same; cancelling drops the client's picture, not
    // the frame.
    a.deliver(byteAt);
    ASSERT_TRUE(test::runUntil([&] { return goodFrames() == 3; }));
    EXPECT_EQ(ask(request(Request::cam_getGrabState)), le(int32_t(0), int16_t(0), uint16_t(2))) << "cancelled";
    EXPECT_EQ(ask(request(Request::cam_getGrabState)), le(int32_t(0), int16_t(-1), uint16_t(0)));
    const std::string data = ask(request(Request::cam_getImageData, int16_t(0), uint32_t(16)));
    EXPECT_EQ(data, le(int32_t(0)) + std::string(16, '\0')) << "no grab image";
}

TEST_F(Cameras, ACameraWithoutFramesWarnsSilentlyUntilTheWatchdogTakesItDown) {
    startWithCameraA();
    channel.takeFired(app);
    ASSERT_TRUE(test::runUntil([&] { return as<uint32_t>(ask(request(Request::cam_getHealth, int16_t(0))), 12) > 0; },
                               std::chrono::seconds(5)));
    EXPECT_EQ(as<uint16_t>(ask(request(Request::cam_getHealth, int16_t(0))), 4), uint16_t(zurovo::Health::warning));
    // The warning can be read but is not announced. Taking the pulses here also makes the single
    // healthstate at the end belong to the removal.
    EXPECT_EQ(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::healthstate)), 0);

    // the eleventh change of the trigger count finds no good image since the last check
    ::testing::internal::CaptureStdout();
    for (int32_t count = 1; count <= 10; ++count)
        ASSERT_EQ(status(ask(request(Request::cam_trgcnt, int16_t(0), count))), 0);
    test::settle();
    EXPECT_TRUE(server->cameras().find(0)) << "ten changes are not checked";
    ASSERT_EQ(status(ask(request(Request::cam_trgcnt, int16_t(0), int32_t(11)))), 0);
    ASSERT_TRUE(test::runUntil([&] { return !server->cameras().find(0); }));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    // No frame was delivered, so good is 0; the bad count is left open because it depends on how
    // many grabs have timed out by then.
    EXPECT_NE(printed.find("============= camera not functioning[0](02:00:00:00:00:01) good=0 bad="), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("REMOVE DRIVER START("), std::string::npos);
    EXPECT_EQ(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::healthstate)), 1);
}

TEST_F(Cameras, ACameraThatStopsDeliveringIsNamedOnceAndAgainWhenItsFramesReturn) {
    startWithCameraA();
    const auto health = [&](std::size_t offset) {
        return as<uint32_t>(ask(request(Request::cam_getHealth, int16_t(0))), offset);
    };
    ::testing::internal::CaptureStdout();
    a.deliver(byteAt);
    ASSERT_TRUE(test::runUntil([&] { return health(8) == 1; }));
    // two grabs in a row that time out
    ASSERT_TRUE(test::runUntil([&] { return health(12) >= 2; }, std::chrono::seconds(10)));
    a.deliver(byteAt);
    ASSERT_TRUE(test::runUntil([&] { return health(8) == 2; }));
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const auto lines = [&](const std::string& text) {
        std::size_t count = 0;
        for (std::size_t at = printed.find(text); at != std::string::npos; at = printed.find(text, at + 1))
            ++count;
        return count;
    };
    const std::string name = "camera 0 (A at 127.0.0.1): ";
    // At least two grabs timed out, yet the outage gets one line and not one for each timeout.
    EXPECT_EQ(lines(name + "no frame for 2.4 s\n"), 1u) << printed;
    EXPECT_EQ(lines(name + "frames again\n"), 1u) << printed;
    EXPECT_LT(printed.find("no frame"), printed.find("frames again"));
}

TEST_F(Cameras, TheCameraListNamesACameraByTheIdentityItHas) {
    // An older camera calls its serial number DeviceID; one that has neither is named as it announced itself.
    a.set("DeviceID", "NEWC01");
    ::testing::internal::CaptureStdout();
    server = std::make_unique<imgserver::Server>(channel, screen,
                                                 ManagerSettings{system, grabber::Transport::Fake, false, zelPort});
    openApp();
    test::settle(); // the search is over once the server is made
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_THAT(printed, ::testing::HasSubstr("SERIAL=NEWC01\nINFO=\nNAME=\nMAC-ADDRESS=02:00:00:00:00:01\n"));
    EXPECT_THAT(printed, ::testing::HasSubstr("SERIAL=serial-B\nINFO=\nNAME=\nMAC-ADDRESS=02:00:00:00:00:02\n"));
}

TEST_F(Cameras, DigitalZoomAndParametersAnswerWithTheirSupport) {
    startWithCameraA();
    const std::string zoom = "DigitalZoom";
    // The length counts the closing zero: DigitalZoom has 11 letters and is sent with length 12.
    const auto named = [](const std::string& name) { return le(uint16_t(name.size() + 1)) + name + '\0'; };
    // Status 0 means only that the change was accepted. The result comes later, as a pulse to the
    // parameter client, which then fetches it.
    ASSERT_EQ(status(ask(request(Request::camparam_setDouble, uint16_t(0), 2.5) + named(zoom))), 0);
    ASSERT_TRUE(test::runUntil([&] {
        const auto fired = channel.takeFired(params);
        return std::ranges::find(fired, int16_t(zurovo::CamparamPulse::paramrsp)) != fired.end();
    }));
    // Camera 0 and 1 for success. Fetching takes the result out, so the second request fails with
    // -1.
    EXPECT_EQ(ask(request(Request::camparam_getRsp)), le(int32_t(0), int16_t(0), int16_t(1)));
    EXPECT_EQ(ask(request(Request::camparam_getRsp)), le(int32_t(-1), int16_t(0), int16_t(0)));
    // After the status come the value, its range and whether it is supported: zoom 2.5, from 1 to
    // 4, supported. BlackLevelRaw is set on the device, but this server runs without parameters
    // and answers status 0 with support 0.
    EXPECT_EQ(ask(request(Request::camparam_getDouble, uint16_t(0)) + named(zoom)),
              le(zurovo::DoubleValueReply{0, 2.5, 1, 4, 1}));
    EXPECT_EQ(ask(request(Request::camparam_getInt32, uint16_t(0)) + named("BlackLevelRaw")),
              le(zurovo::Int32ValueReply{0, 0, 0, 0, 0}));
    EXPECT_EQ(status(ask(request(Request::camparam_getDouble, uint16_t(5)) + named(zoom))), -1);
    EXPECT_EQ(ask(request(Request::camparam_getDouble, uint16_t(0)) + named("GainAbs")),
              le(zurovo::DoubleValueReply{0, 2.5, 0, 65535, 1}));
}

TEST_F(Cameras, WithParametersAPresentFeatureHasItsRange) {
    a.set("BalanceWhiteAuto", "Continuous");
    startWithCameraA(true);
    const auto enumSize = [&](const std::string& name) {
        return ask(request(Request::camparam_getEnumSize, uint16_t(0), uint16_t(name.size() + 1)) + name + '\0');
    };
    // Sizes count the closing zeros: Off takes 4 bytes and Off,Once,Continuous 19 + 1 = 20. The
    // last number is the handle for fetching the texts. The device was set to Continuous before
    // the start and now answers Off.
    EXPECT_EQ(enumSize("BalanceWhiteAuto"), le(zurovo::EnumSizeReply{0, 4, 20, 1, 1}));
    const std::string texts = std::string("Off\0Off,Once,Continuous\0", 24);
    EXPECT_EQ(ask(request(Request::camparam_getEnum, uint32_t(1))), le(int32_t(0)) + texts);
    EXPECT_EQ(enumSize("BalanceWhiteAuto"), le(zurovo::EnumSizeReply{0, 4, 20, 1, 2}));
    // Handle 1 went stale with the second size request. The reply says -1 but still carries the
    // texts.
    EXPECT_EQ(ask(request(Request::camparam_getEnum, uint32_t(1))), le(int32_t(-1)) + texts) << "an old handle";
    // Even the failed request uses up a handle, and its two empty texts have size 1 each, so
    // fetching handle 3 gives two zeros.
    EXPECT_EQ(enumSize("GainAbs"), le(zurovo::EnumSizeReply{-1, 1, 1, 1, 3})) << "a double is not an enumeration";
    EXPECT_EQ(ask(request(Request::camparam_getEnum, uint32_t(3))), le(int32_t(0)) + std::string(2, '\0'));

    const auto named = [](const std::string& name) { return le(uint16_t(name.size() + 1)) + name + '\0'; };
    EXPECT_EQ(ask(request(Request::camparam_getInt32, uint16_t(0)) + named("BlackLevelRaw")),
              le(zurovo::Int32ValueReply{0, 7, 0, 65535, 1}));
    // A grab without a frame ends after 2.4 s and serves a queued change; right after a grabbed frame the next
    // grab has just begun, so the change stays queued while the second one is asked.
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    channel.takeFired(app);
    deliverTwice(); // a grab that began before the request takes the first
    ASSERT_TRUE(awaitPulse(zurovo::AppPulse::grabstate));
    ASSERT_EQ(status(ask(request(Request::camparam_setInt32, uint16_t(0), int32_t(9)) + named("BlackLevelRaw"))), 0);
    EXPECT_EQ(status(ask(request(Request::camparam_setInt32, uint16_t(0), int32_t(10)) + named("BlackLevelRaw"))), -1)
        << "one change at a time";
    a.deliver(byteAt); // the grab thread serves the change at its next wake-up
    // asked meanwhile, the parameter keeps its value until the camera has taken the new one
    ASSERT_TRUE(test::runUntil([&] {
        const auto reply = ask(request(Request::camparam_getInt32, uint16_t(0)) + named("BlackLevelRaw"));
        return as<int32_t>(reply, 4) == 9;
    }));
    EXPECT_EQ(a.get("BlackLevelRaw"), "9");
}

} // namespace
} // namespace imgserver::testing

namespace imgserver::testing {
namespace {

TEST_F(Cameras, TheLiveImageShowsTheZoomedMiddleWithItsLabelAndTheGrabHasNone) {
    server = std::make_unique<imgserver::Server>(channel, screen,
                                                 ManagerSettings{system, grabber::Transport::Fake, false, zelPort});
    openApp();
    configure({{"Cam_0.MacAddr", "02:00:00:00:00:01"},
               {"Cam_0.Size", "1280:1024"},
               {"Pmon_0.Dim", "1280:1024"},
               {"Pmon_0.VmonAssign", "Vmon_0"}});
    // The whole camera image on the whole screen. Both are 1280 by 1024, so the view adds no
    // scaling to that of the zoom.
    const zurovo::RelRect whole{0, 0, 1, 1};
    ASSERT_EQ(status(ask(request(Request::icu_set, uint16_t(0), uint16_t(1)) +
                         viewEntry(0, 0, zurovo::KeyType::camera, whole, whole) + le(uint16_t(0)))),
              0);
    const std::string zoom = "DigitalZoom";
    ASSERT_EQ(status(ask(request(Request::camparam_setDouble, uint16_t(0), 2.5) + le(uint16_t(zoom.size() + 1)) + zoom +
                         '\0')),
              0);
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    // Red tells the column and green the row without wrapping: 1279 / 5 = 255 and 1023 / 4 = 255.
    // Blue stays at 77, so a pixel that shows the frame is not zero.
    const auto frameByte = [](int x, int y, int c) { return uint8_t(c == 0 ? x / 5 : c == 1 ? y / 4 : 77); };
    MemoryScreen::Surface& shown = *screen.opened.back();
    // Frames are delivered until both the view and the grab have one. A finished grab is reported
    // once, so its state is asked last: asked while the screen is still empty, the 1 would be used
    // up and the wait would fail.
    ASSERT_TRUE(test::runUntil([&] {
        a.deliver(frameByte);
        test::settle();
        return shown.words[512 * 1280 + 640] != 0 && as<uint16_t>(ask(request(Request::cam_getGrabState)), 6) == 1;
    }));

    // the middle of the frame, three times as large, sampled in 16.16 fixed point
    const auto column = [](int x) { return 427 + ((x * ((426 << 16) / 1280)) >> 16); };
    // A third of the frame is 426 by 341 pixels and starts at (1280 - 426) / 2 = 427 and (1024 -
    // 341) / 2 = 341. Screen 640, 512 thus shows column 427 + 212 = 639 and row 341 + 170 = 511. A
    // zoom of 2.5 was asked for and is drawn as 3.
    const auto row = [](int y) { return 341 + ((y * ((341 << 16) / 1024)) >> 16); };
    const auto frameAt = [&](int x, int y) {
        return uint32_t(frameByte(x, y, 0)) << 16 | uint32_t(frameByte(x, y, 1)) << 8 | frameByte(x, y, 2);
    };
    for (const auto& [x, y] : {std::pair{640, 512}, {1279, 1023}, {100, 900}})
        EXPECT_EQ(shown.words[y * 1280 + x], frameAt(column(x), row(y))) << x << "," << y;
    // " X 3 " at 5, 5: the blank cell is red, the X's top-left stroke white
    EXPECT_EQ(shown.words[6 * 1280 + 6], 0xFF0000u);
    EXPECT_EQ(shown.words[(5 + 2) * 1280 + 5 + 7], 0xFFFFFFu);

    const std::string data = ask(request(Request::cam_getImageData, int16_t(0), uint32_t(1u << 24)));
    // The grab is zoomed like the view: pixel 6, 6 comes from column 428, whose red is 428 / 5 =
    // 85, while the label would give 255. Red is the third byte, hence + 2.
    EXPECT_EQ(uint8_t(data[4 + (6 * 1280 + 6) * 3 + 2]), frameByte(column(6), row(6), 0)) << "no label in the grab";
}

} // namespace
} // namespace imgserver::testing

namespace imgserver::testing {
namespace {

TEST_F(Cameras, ARemovedCameraTakesTheDriverDownUntilTheRetryFindsItAgain) {
    // In place before the server is made, so that the retry waits for advance and not for real
    // time.
    vorn::ManualClock clock;
    b.remove(); // camera A is the only one on the network
    startWithCameraA();
    channel.takeFired(app);
    ::testing::internal::CaptureStdout();
    a.remove();
    ASSERT_TRUE(test::runUntil([&] { return !server->cameras().find(0); }));
    const std::vector<int16_t> fired = channel.takeFired(app);
    EXPECT_EQ(std::ranges::count(fired, int16_t(zurovo::AppPulse::healthstate)), 1);
    EXPECT_GE(std::ranges::count(fired, int16_t(zurovo::AppPulse::camlist)), 1);
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(0)));

    // The retry is due after 10 s. An empty list at 9 s is also what a retry in vain would leave,
    // so the printed lines counted below tell the two apart.
    clock.advance(std::chrono::milliseconds(9000));
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(0)));
    clock.advance(std::chrono::milliseconds(1000));
    test::settle();
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(0))) << "still away";
    EXPECT_FALSE(a.started());

    a.reconnect();
    channel.takeFired(app);
    // The retry in vain has armed the next one, due 10 s later, and that one finds camera A and
    // starts it.
    clock.advance(std::chrono::milliseconds(10000));
    ASSERT_TRUE(test::runUntil([&] { return a.started(); }));
    test::settle();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(printed.find("camera removed[0](02:00:00:00:00:01)"), std::string::npos) << printed;
    EXPECT_NE(printed.find("REMOVE DRIVER START(20"), std::string::npos);
    EXPECT_NE(printed.find("REMOVE DRIVER DONE - TIMER ARM"), std::string::npos);
    const auto retries = [&] {
        int count = 0;
        for (auto at = printed.find("TIMER PROC - INIT START"); at != std::string::npos;
             at = printed.find("TIMER PROC - INIT START", at + 1))
            ++count;
        return count;
    };
    EXPECT_EQ(retries(), 2) << "one retry finds nothing and arms the next";
    EXPECT_EQ(ask(request(Request::cam_getRdylist, uint16_t(4))), le(int32_t(0), int16_t(0), int16_t(1)));
    EXPECT_GE(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::camlist)), 1);

    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(0)))), 0);
    deliverTwice(); // a grab that began before the request takes the first
    EXPECT_TRUE(awaitPulse(zurovo::AppPulse::grabstate)) << "the camera grabs again";
}

TEST_F(Cameras, ACommitThatMissesACameraRestartsTheDriverOnceAndCommitsNone) {
    vorn::ManualClock clock;
    b.remove();
    ::testing::internal::CaptureStdout();
    start(grabber::Transport::Fake);
    openApp();
    // Sent entry by entry, because the test commits by itself and looks at each answer. No device
    // has the address of Cam_1, so the commit comes up one camera short.
    for (const auto& [entry, value] :
         std::vector<std::pair<std::string, std::string>>{{"Cam_0.MacAddr", "02:00:00:00:00:01"},
                                                          {"Cam_0.Size", "640:480"},
                                                          {"Cam_1.MacAddr", "02:00:00:00:00:09"},
                                                          {"Cam_1.Size", "640:480"}})
        ASSERT_EQ(status(ask(pair(entry, value))), 0);
    // Status 0 only accepts the commit. Its work is still pending when the next request arrives,
    // which is therefore refused; settle lets it finish.
    EXPECT_EQ(status(ask(request(Request::cfg_set))), 0);
    EXPECT_EQ(status(ask(request(Request::cfg_set))), -1) << "one commit at a time";
    test::settle();
    EXPECT_FALSE(a.started()) << "the camera that is there is not committed";
    // cfgready is fired although no camera was committed: it tells that the commit is over, not
    // that it succeeded.
    EXPECT_EQ(channel.takeFired(app),
              (std::vector<int16_t>{int16_t(zurovo::AppPulse::camlist), int16_t(zurovo::AppPulse::cfgready)}))
        << "the driver took its camera along";
    // The earlier commit is over, so this one is accepted. It misses the same camera, but the
    // clock stands still and the retry is still waiting, so the driver is not taken down a second
    // time.
    EXPECT_EQ(status(ask(request(Request::cfg_set))), 0);
    test::settle();
    const std::string printed = ::testing::internal::GetCapturedStdout();
    const auto count = [&](const std::string& line) {
        int n = 0;
        for (auto at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1))
            ++n;
        return n;
    };
    EXPECT_EQ(count("ONE CAMERA FOUND -> TRY TO FIND SECOND CAMEREA"), 1) << printed;
    EXPECT_EQ(count("Trying to find Cameras("), 2) << "one camera twice is enough";
    EXPECT_EQ(count("CamobjMng::commitConfig() failure - commit already in process"), 1);
    EXPECT_EQ(count("REMOVE DRIVER START("), 1) << "not again while the retry is armed";
}

TEST_F(Cameras, ClosingTheApplicationStopsTheCamerasAndKeepsThemListed) {
    startWithCameraA();
    ASSERT_EQ(status(ask(request(Request::close_app))), 0);
    // Checked without a wait: the camera has stopped by the time close_app is answered.
    EXPECT_FALSE(a.started());
    EXPECT_EQ(ask(request(Request::cam_getRdylistSize)), le(int32_t(0), uint16_t(0)));
    // Both devices are still found, total 2, but camera A has lost its id and is -1 like B.
    EXPECT_EQ(ask(request(Request::cam_getCamlist, uint16_t(4))), le(int32_t(0), int16_t(-1), int16_t(-1), int16_t(2)));
}

} // namespace
} // namespace imgserver::testing
