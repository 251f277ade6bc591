// Cameras fed by an image-view server: made when the configuration names a view that the server offers, shown
// like any camera, and gone when the server drops the view.
#include "imgserver/test/fixture.hpp"

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/testing/unique.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/values/text.hpp"

namespace imgserver::testing {
namespace {

using zurovo::Request;
constexpr uint8_t app = 1;

// The test plays the image-view server itself. The image server connects to views at address,
// reads offered, and sends enable and query requests, which the handlers log in heard and queried.
// Tests push pictures back with refresh and announce list changes with cbViewlist.
struct LiveImages : Server {
    test::Broker broker;
    std::string address = test::uniqueName("liveimg");
    // The handler returns this list whenever it is asked. A change made here reaches the image
    // server only once cbViewlist announces it.
    vorn::Mstr offered{"view1"};
    bool holdAnswers = false;
    std::vector<std::string> heard;
    vorn::cltpctxt held; // the enable request not answered yet
    std::vector<std::string> queried;
    vorn::cltpctxt question; // the query not answered yet
    iimgview::Server views;

    void SetUp() override {
        // A test with Closes in its name starts with the enable request held back. The choice is
        // made here because the first such request already arrives during SetUp, before the test
        // body can set the flag. Renaming that test would change what it checks.
        holdAnswers = std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()).find("Closes") !=
                      std::string::npos;
        views.setHandlers({.getViewlist = [this] { return offered; },
                           .enable =
                               [this](const vorn::cltpctxt& client, const vorn::Mstr& off, const vorn::Mstr& on) {
                                   // The log gives the views to switch off, then those to switch
                                   // on, so "enable - +view1" switches nothing off.
                                   heard.push_back("enable -" + vorn::toText(off) + " +" + vorn::toText(on));
                                   if (holdAnswers)
                                       held = client;
                                   else
                                       client.respond(0);
                               },
                           .query =
                               [this](const vorn::cltpctxt& client, const vorn::Mstr& ids) {
                                   queried.push_back(vorn::toText(ids));
                                   // Only the latest query is kept. A test that needs an earlier
                                   // one must copy it before the next arrives.
                                   question = client;
                               }});
        views.provide(address);
        views.open();
        // Made directly and not through start, whose port name leads to no view server.
        server =
            std::make_unique<imgserver::Server>(channel, screen, ManagerSettings{system, std::nullopt, false, address});
        // The connection is up before any section names a view, so the enable request below
        // follows from the commit.
        ASSERT_TRUE(test::runUntil([&] { return !views.clients().empty(); }));
        test::settle();
        openApp();
        // For a camera of type ZEL the address field holds the name of a view. The increment of 10
        // is the pixel step that the view adjustment test counts on.
        configure({{"Cam_2.MacAddr", "view1"},
                   {"Cam_2.Type", "ZEL"},
                   {"Cam_2.Size", "640:480"},
                   {"Pmon_0.Dim", "640:480"},
                   {"Pmon_0.VmonAssign", "Vmon_0"},
                   {"Icu.PipIncr", "10"}});
        // Each test therefore begins with exactly one enable request heard, answered or held.
        ASSERT_TRUE(test::runUntil([&] { return !heard.empty(); }));
    }

    void refresh(const vorn::image& picture) {
        vorn::Mrcrd images(iimgview::rdfViewImage());
        images.append().set(iimgview::ViewImage::Id, std::string("view1")).set(iimgview::ViewImage::Image, picture);
        views.cbRefresh({.Format = 1, .Views = images});
    }
    static vorn::image filled(uint8_t value) {
        // One value fills the whole image, so a single byte of the grabbed data tells which image
        // was taken.
        vorn::image picture(vorn::ImageKind::Bgr, 64, 48);
        std::ranges::fill(picture.writableBytes(), value);
        return picture;
    }
    /// Whether the grab of camera 2 is done, as the server tells each new state once.
    bool grabDone() {
        const std::string state = ask(request(Request::cam_getGrabState));
        // The reply has the status in bytes 0 to 3, then the camera id and its state. A poll that
        // sees another state uses that report up, and a reply too short reads as camera 0, so both
        // count as not done.
        return as<int16_t>(state, 4) == 2 && as<uint16_t>(state, 6) == uint16_t(zurovo::GrabState::done);
    }
    // Eight bytes are enough to ask for, as the first picture byte follows the four bytes of
    // status.
    uint8_t grabbedByte() { return uint8_t(ask(request(Request::cam_getImageData, int16_t(2), uint32_t(8))).at(4)); }
    /// Answers the query that the server has been asked last, as MultiLiveView does.
    void answerQuestion(int16_t result = 0) {
        if (!question)
            return;
        // A negative result goes out as a bare error. Otherwise the reply is an empty view record,
        // since it is the arrival of an answer that lets the grab go on, not what it says.
        if (result < 0)
            return question.respond(result);
        views.query_respond(question, vorn::Mrcrd(iimgview::rdfView()));
    }
};

TEST_F(LiveImages, AConfiguredViewBecomesACameraThatShowsAndGrabsItsImages) {
    EXPECT_EQ(heard, std::vector<std::string>{"enable - +view1"});
    EXPECT_EQ(ask(request(Request::cam_getRdylist, uint16_t(4))), le(int32_t(0), int16_t(2), int16_t(1)));

    const zurovo::RelRect whole{0, 0, 1, 1};
    // The request names monitor 0 and one view, then carries the view's entry and the number of
    // pictures that follow, here none.
    ASSERT_EQ(status(ask(request(Request::icu_set, uint16_t(0), uint16_t(1)) +
                         viewEntry(0, 2, zurovo::KeyType::camera, whole, whole) + le(uint16_t(0)))),
              0);
    ASSERT_EQ(status(ask(request(Request::cam_grab, int16_t(2)))), 0);
    // The picture must come after the answer to this query, or the grab would pass it over.
    ASSERT_TRUE(test::runUntil([&] { return !queried.empty(); }));
    answerQuestion();
    test::settle();
    vorn::image picture(vorn::ImageKind::Bgr, 320, 240);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            picture.setPixel(x, y, vorn::rgb(uint8_t(x), uint8_t(y), 40));
    refresh(picture);
    MemoryScreen::Surface& shown = *screen.opened.back();
    ASSERT_TRUE(test::runUntil([&] { return shown.words[10 * 640 + 10] != 0; }));
    // The image is drawn at its own size from the upper left: screen pixel 10,10 is image pixel
    // 10,10, or 0A 0A 28. Column 400 lies past the image's 320 columns.
    EXPECT_EQ(shown.words[10 * 640 + 10], 0x0A0A28u) << "red first on the screen";
    EXPECT_EQ(shown.words[10 * 640 + 400], 0u) << "black beside the image";

    const std::string data = ask(request(Request::cam_getImageData, int16_t(2), uint32_t(1u << 24)));
    // The limit of 1 << 24 is far above what is needed, so the reply is the status and the whole
    // 640x480 camera rectangle, not just the 320x240 that the view sent.
    ASSERT_EQ(data.size(), 4u + 640 * 480 * 3);
    EXPECT_EQ(test::hex(data.substr(4 + (10 * 640 + 10) * 3, 3)), "280a0a") << "blue first";
    EXPECT_EQ(test::hex(data.substr(4 + (10 * 640 + 400) * 3, 3)), "000000");

    // a smaller camera rectangle: the views draw what the camera has now, without a new layout
    configure({{"Cam_2.Size", "100:50"}});
    refresh(picture);
    test::settle();
    EXPECT_EQ(shown.words[10 * 640 + 10], 0x0A0A28u);
    // A row of 100 pixels takes 300 bytes, already a multiple of four, so there is no padding to
    // count.
    EXPECT_EQ(ask(request(Request::cam_getImageHdr, int16_t(2))),
              le(int32_t(0), zurovo::zurovo_imghdr{2, 100, 50, 300, {}}));
    vorn::image grey(vorn::ImageKind::Grey, 320, 240);
    std::ranges::fill(grey.writableBytes(), uint8_t(0x40));
    refresh(grey);
    ASSERT_TRUE(test::runUntil([&] { return shown.words[10 * 640 + 10] == 0x404040u; })) << "a grey image in grey";

    // Empties the record of earlier pulses, so that the count at the end is about the withdrawn
    // view alone.
    channel.takeFired(app);
    offered.clear();
    views.cbViewlist();
    ASSERT_TRUE(test::runUntil([&] { return shown.words[10 * 640 + 10] == 0; })) << "black once the view is gone";
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(0)));
    EXPECT_TRUE(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::camlist)) > 0);
}

// The view server's images and the grab's request come on different connections, so images that the server sent
// before it heard of the grab, such as those of a view still on its way to where a preset moved it, may come after
// the request. Each grab takes the first image after the server's answer to a question of its own.
TEST_F(LiveImages, AGrabTakesAnImageThatTheServerSentAfterItHeardOfTheGrab) {
    const auto grab = [&] { return status(ask(request(Request::cam_grab, int16_t(2)))); };
    ASSERT_EQ(grab(), 0);
    EXPECT_TRUE(test::runUntil([&] { return queried.size() == 1; })) << "the server is asked";
    refresh(filled(0x10)); // sent before the server answered: on the way
    test::settle();
    EXPECT_FALSE(grabDone()) << "an image from before the answer";
    answerQuestion();
    refresh(filled(0x20));
    EXPECT_TRUE(test::runUntil([&] { return grabDone(); }));
    EXPECT_EQ(grabbedByte(), 0x20) << "the first image after the answer";
    ASSERT_EQ(queried, std::vector<std::string>{"view1"});

    // A grab begun while an earlier grab's question is unanswered waits for an answer to its own.
    ASSERT_EQ(grab(), 0);
    ASSERT_TRUE(test::runUntil([&] { return queried.size() == 2; }));
    ASSERT_EQ(status(ask(request(Request::cam_grab_cancel, int16_t(2)))), 0);
    // Kept aside because a second query would overwrite it, and the point is to answer the first
    // one while the second grab waits.
    const vorn::cltpctxt first = question;
    ASSERT_EQ(grab(), 0);
    test::settle();
    // Cancelling the grab does not withdraw its question. That question is still open, so the new
    // grab holds its own back.
    EXPECT_EQ(queried.size(), 2u) << "one question at a time";
    question = first;
    answerQuestion();
    // This image follows the first answer but precedes the second. The new grab must let it pass,
    // although the cancelled one could have taken it.
    refresh(filled(0x30));
    ASSERT_TRUE(test::runUntil([&] { return queried.size() == 3; })) << "then the second grab's";
    test::settle();
    EXPECT_FALSE(grabDone()) << "the first question's answer does not let the second grab through";
    answerQuestion(-1); // a server that cannot tell the view answers all the same, after the images before it
    refresh(filled(0x40));
    ASSERT_TRUE(test::runUntil([&] { return grabDone(); }));
    EXPECT_EQ(grabbedByte(), 0x40) << "not the image that came before its own question's answer";
}

TEST_F(LiveImages, AViewShowsAPictureOrACameraInTurn) {
    const zurovo::RelRect whole{0, 0, 1, 1};
    const Bitmap picture = Bitmap::filled(7, 640, 480, [](uint32_t, uint32_t) {
        return std::array<uint8_t, 3>{0x11, 0, 0};
    });
    ASSERT_EQ(status(ask(request(Request::icu_set, uint16_t(0), uint16_t(1)) +
                         viewEntry(0, 7, zurovo::KeyType::picture, whole, whole) + le(uint16_t(1)) + picture.wire())),
              0);
    test::settle();
    MemoryScreen::Surface& shown = *screen.opened.back();
    ASSERT_EQ(shown.words[10 * 640 + 10], 0x11u);

    ASSERT_EQ(status(ask(request(Request::icu_view_assign_live, uint16_t(0), uint32_t(0), uint32_t(2)))), 0);
    // The reply gives the status, one view and no pictures: once view 0 shows camera 2, nothing
    // holds picture 7 any longer.
    EXPECT_EQ(ask(request(Request::icu_query_size, uint16_t(0))), le(int32_t(0), uint16_t(1), uint16_t(0)))
        << "the picture that no view shows is gone";
    vorn::image frame(vorn::ImageKind::Bgr, 640, 480);
    std::ranges::fill(frame.writableBytes(), uint8_t(0x22));
    refresh(frame);
    ASSERT_TRUE(test::runUntil([&] { return shown.words[10 * 640 + 10] == 0x222222u; }));

    // The two refused requests must leave the view as it was, since the assignment after them
    // still addresses view 0.
    EXPECT_EQ(status(ask(request(Request::icu_view_assign_live, uint16_t(0), uint32_t(5), uint32_t(2)))), -1)
        << "no such view";
    EXPECT_EQ(status(ask(request(Request::icu_view_assign_live, uint16_t(0), uint32_t(0), uint32_t(9)))), -1)
        << "no such camera";
    // The picture travels with the request, as the server dropped its earlier copy when the view
    // went to the camera.
    EXPECT_EQ(status(ask(request(Request::icu_view_assign_img, uint16_t(0), uint32_t(0)) + picture.wire())), 0);
    test::settle();
    EXPECT_EQ(shown.words[10 * 640 + 10], 0x11u);
}

TEST_F(LiveImages, AViewWhoseCameraHasGoneLeavesTheOtherViewsLaidOut) {
    const zurovo::RelRect whole{0, 0, 1, 1}, left{0, 0, 0.5, 1}, right{0.5, 0, 1, 1};
    const Bitmap picture = Bitmap::filled(7, 100, 100, [](uint32_t, uint32_t) {
        return std::array<uint8_t, 3>{0x11, 0, 0};
    });
    ASSERT_EQ(status(ask(request(Request::icu_set, uint16_t(0), uint16_t(2)) +
                         viewEntry(0, 2, zurovo::KeyType::camera, whole, left) +
                         viewEntry(1, 7, zurovo::KeyType::picture, whole, right) + le(uint16_t(1)) + picture.wire())),
              0);
    test::settle();
    MemoryScreen::Surface& shown = *screen.opened.back();
    // The right view starts at column 320 and its picture is 100 wide, so it covers columns 320 to
    // 419: 330 is inside and 425 outside.
    ASSERT_EQ(shown.words[10 * 640 + 330], 0x11u);
    ASSERT_EQ(shown.words[10 * 640 + 425], 0u);

    // The left view keeps pointing at camera 2 after the camera has gone, so the new layout below
    // has to cope with a view that has no source.
    offered.clear();
    views.cbViewlist();
    ASSERT_TRUE(
        test::runUntil([&] { return ask(request(Request::cam_getCamlistSize)) == le(int32_t(0), uint16_t(0)); }));
    // one step of 10 pixels to the right lays the monitor out anew, and the next request stops the steps
    for (const int32_t step : {1, 0})
        ASSERT_EQ(status(ask(request(Request::icu_view_adjust, uint16_t(0), uint32_t(1), zurovo::IntRect{},
                                     zurovo::IntRect{step, 0, step, 0}))),
                  0);
    test::settle();
    // Ten pixels on, the picture covers columns 330 to 429: 425 is now inside and 325 is bare.
    EXPECT_EQ(shown.words[10 * 640 + 425], 0x11u) << "the picture moved";
    EXPECT_EQ(shown.words[10 * 640 + 325], 0u);
}

TEST_F(LiveImages, AViewOfferedAfterTheCommitBecomesACameraAndChangesMadeInFlightGoOutTogether) {
    configure({{"Cam_3.MacAddr", "view2"},
               {"Cam_3.Type", "ZEL"},
               {"Cam_4.MacAddr", "view3"},
               {"Cam_4.Type", "ZEL"},
               {"Cam_5.MacAddr", "view4"},
               {"Cam_5.Type", "ZEL"}});
    // The sections for view2 to view4 are stored, but those views are not offered yet, so the
    // request names view1 only.
    EXPECT_EQ(heard.back(), "enable - +view1") << "each commit asks for the configured views it has";
    EXPECT_EQ(ask(request(Request::cam_getCamlistSize)), le(int32_t(0), uint16_t(1))) << "view2 is not offered yet";
    const std::size_t asked = heard.size();
    channel.takeFired(app);

    // From here on the view server leaves its enable requests unanswered, which keeps the one for
    // view2 in flight while the list changes twice.
    holdAnswers = true;
    offered = {"view1", "view2"};
    views.cbViewlist();
    ASSERT_TRUE(test::runUntil([&] { return heard.size() == asked + 1; }));
    // Only the new view is named; view1, enabled before, is not asked for again.
    EXPECT_EQ(heard.back(), "enable - +view2");
    EXPECT_EQ(ask(request(Request::cam_getCamlist, uint16_t(4))), le(int32_t(0), int16_t(2), int16_t(-1), int16_t(2)))
        << "made, with its id at the next commit";
    EXPECT_GE(std::ranges::count(channel.takeFired(app), int16_t(zurovo::AppPulse::camlist)), 1);

    offered = {"view1", "view2", "view3"};
    views.cbViewlist();
    offered = {"view1", "view2", "view3", "view4", "view5"};
    // Both announcements arrive while the request for view2 is open. They must be neither sent
    // alongside it nor lost.
    views.cbViewlist();
    test::settle();
    EXPECT_EQ(heard.size(), asked + 1) << "one request at a time";
    // The answer frees the server to send what has piled up, worked out from the latest list:
    // view3 from the first change and view4 from the second, in one request.
    held.respond(0);
    ASSERT_TRUE(test::runUntil([&] { return heard.size() == asked + 2; }));
    EXPECT_EQ(heard.back(), "enable - +view3,view4") << "both changes, and not view5, which no section names";
}

TEST_F(LiveImages, AServerThatClosesWithARequestOutstandingHearsTheViewsAgainOnceItOpens) {
    ASSERT_EQ(heard, std::vector<std::string>{"enable - +view1"});
    // The enable request from SetUp is still unanswered here. Closing must drop the camera and
    // also forget that request; a server still waiting for its answer would never send another.
    views.close();
    ASSERT_TRUE(
        test::runUntil([&] { return ask(request(Request::cam_getCamlistSize)) == le(int32_t(0), uint16_t(0)); }));
    // Cleared before opening, so that the request made on the new connection is answered at once.
    holdAnswers = false;
    views.open(); // and nothing else: no commit follows
    ASSERT_TRUE(test::runUntil([&] { return heard.size() >= 2; }));
    // The same view is asked for again from the configuration already committed, as the new
    // connection knows nothing of the earlier request.
    EXPECT_EQ(heard[1], "enable - +view1");
}

} // namespace
} // namespace imgserver::testing
