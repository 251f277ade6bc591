/*
 * Drives the combined view between recording clients and two test servers whose strips meet at x =
 * 0. A client's order is split into requests to the servers. A test can hold their answers and
 * release them one by one, and it injects images with `deliver`. Clients and servers write down
 * what they hear in order, so the expectations fix the sequence as well as the content. Reading a
 * client's news empties it, and `forgetAll` drops what the preparation has caused.
 */
#include "zel/src/ccm/multiliveview/multi_live_view.hpp"

#include "platform/vorn/values/image_ops.hpp"
#include "zel/src/ccm/common/testing/layout.hpp"
#include "zel/src/ccm/common/testing/view_server.hpp"

#include <gmock/gmock.h>

namespace zel::ccm::multiliveview {
namespace {

using namespace iimgview;
using namespace zel::testing;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Drect;
using vorn::Lpnt;

// Each colour uses a single channel, so that `runs` can name it. The mean of red and green on the
// seam is (100, 100, 0), which has two channels and reads as mixed.
constexpr auto red = vorn::rgb(200, 0, 0);
constexpr auto green = vorn::rgb(0, 200, 0);
// Both rectangles measure 200 by 100 mm. In the default 400 by 400 they give an image of 400 by
// 200, which is 2 pixels per mm.
constexpr Drect acrossTheSeam{-100, -50, 100, 50};
constexpr Drect leftOfTheSeam{-220, -50, -20, 50};

vorn::Mrcrd order(Drect rect, Lpnt size = {400, 400}, const std::string& id = "v") {
    vorn::Mrcrd views(rdfView());
    ViewOrder{rect, size, 0, 1}.appendTo(views, id);
    return views;
}

/// Runs of one colour along a line of pixels: "200 red, 1 mixed, 199 green".
std::string runs(const vorn::image& image, Lpnt from, Lpnt step) {
    const auto nameOf = [](vorn::rgb24 c) -> std::string {
        if ((c.red != 0) + (c.green != 0) + (c.blue != 0) > 1)
            return "mixed";
        return c.red ? "red" : c.green ? "green" : c.blue ? fmt::format("blue{}", c.blue) : "black";
    };
    vorn::Mstr result;
    // The inner loop moves `p` on. It takes at least one pixel, because the first one equals its
    // own colour, so the outer loop ends.
    for (Lpnt p = from; image.rect().contains(p);) {
        const auto colour = image.pixel(p.x, p.y);
        int length = 0;
        for (; image.rect().contains(p) && image.pixel(p.x, p.y) == colour; p = p + step)
            ++length;
        result.push_back(fmt::format("{} {}", length, nameOf(colour)));
    }
    return fmt::format("{}", fmt::join(result, ", "));
}

// Puts view lists, changes, refreshes and answers into one list, so that a test also sees their
// order, such as a refresh before the answer.
struct Viewer : RecordingClient<Client> {
    Viewer() {
        connect("out",
                {.cbViewlist = [this](const vorn::Mstr& ids) { heard.push_back("views " + frmw::logText(ids)); },
                 .cbUpdate = [this](const Update& update) { heard.push_back("changed " + describe(update.Views)); },
                 .cbRefresh = vorn::method(this, &Viewer::cbRefresh)});
        // Drops what connecting has caused, so a test starts with empty news.
        news();
    }

    void cbRefresh(const Refresh& refresh) {
        image = refresh.Views.get(0, ViewImage::Image);
        // The middle row is enough, because the parts lie side by side and are filled with one
        // colour.
        heard.push_back(fmt::format("#{}: {}", refresh.Format, runs(image, {0, image.height() / 2}, {1, 0})));
    }

    vorn::image image;
};

class MultiLiveViewTest : public ::testing::Test {
protected:
    static frmw::ZelAttributes settings() {
        return {{"spLiveimgOut", "out"},
                {"mcpLiveimgIn", vorn::Mstrpair{{"ipm1", "live1"}, {"ipm2", "live2"}}},
                {"FormatLength", 600.0},
                {"IpmMapping", twoChannels()}};
    }

    // Sends an image of the size that the server was last asked for, so an update must have
    // reached it before. It does not look at whether the view is enabled or still defined there,
    // which lets a test send images that come late.
    static void deliver(ViewServer& server, int32_t format, vorn::rgb24 colour) {
        const Lpnt size = server.lastViews.get(0, View::ImgSize);
        vorn::image image(vorn::ImageKind::Bgr, size.x, size.y);
        fillPixels(image, image.rect(), colour);
        vorn::Mrcrd views(rdfViewImage());
        views.append().set(ViewImage::Id, "v").set(ViewImage::Image, image);
        server.cbRefresh({format, views});
        test::settle();
    }

    // The order matters for the expectations: after the first call the view can already be
    // composed from ipm1 alone.
    void deliverBoth(int32_t format) {
        deliver(ipm1, format, red);
        deliver(ipm2, format, green);
    }

    // Clears the records only. Views, deliveries and held requests stay as they are.
    void forgetAll() {
        viewer.news();
        ipm1.heard.clear();
        ipm2.heard.clear();
    }

    /// Leaves "v" enabled, with format 1 delivered by both.
    void watch(Drect rect = acrossTheSeam) {
        ASSERT_EQ(answer(viewer, viewer.update(order(rect))), 0);
        ASSERT_EQ(answer(viewer, viewer.enable({}, {"v"})), 0);
        deliverBoth(1);
        forgetAll();
    }

    // Members are built in this order and destroyed in reverse: the servers exist before the live
    // view is created, and the viewer goes first.
    ViewServer ipm1{"live1", {-235, -300, 0, 300}};
    ViewServer ipm2{"live2", {0, -300, 235, 300}};
    Rig rig;
    MultiLiveView& live = rig.create<MultiLiveView>("multiliveview", settings());
    Viewer viewer;
};

// With 2 pixels per mm the grid is 0.5 mm. A frame that starts at 10 gives a part from 10.5, the
// first pixel strictly inside, and one that ends at 10.3 gives a part up to 10. Along the web only
// the frame's length counts: 4 mm are laid around the view's middle at 5, from 3 to 7. The frames
// in the loop leave less than one whole pixel.
TEST(PartialView, IsCutAtWholePixelsOfTheView) {
    const WholeView view{.rect = {0, 0, 20, 10}, .size = {40, 20}, .ppm = 2};
    EXPECT_EQ(cutToFrame(view, {-5, -9, 25, 9}), (Drect{0, 0, 20, 10}));
    EXPECT_EQ(cutToFrame(view, {10, -9, 25, 9}), (Drect{10.5, 0, 20, 10}));
    EXPECT_EQ(cutToFrame(view, {-5, -9, 10.3, 9}), (Drect{0, 0, 10, 10}));
    EXPECT_EQ(cutToFrame(view, {-5, -2, 25, 2}), (Drect{0, 3, 20, 7}));
    for (const Drect frame : {Drect{20, -9, 30, 9}, {19.9, -9, 30, 9}, {-5, -9, 0.4, 9}, {5.1, -9, 5.4, 9}})
        EXPECT_TRUE(cutToFrame(view, frame).empty()) << frame;
}

// The frame is as long as the format and centred on zero, so 600 gives -300 to 300 and 800 gives
// -400 to 400. Attributes that leave the frame alone are taken over without the clients noticing,
// and refused ones leave the running view untouched.
TEST_F(MultiLiveViewTest, IsOpenWhileItHasALayoutAndStartsAfreshWhenTheFrameChanges) {
    EXPECT_EQ(viewer.getFrameRect(), (Drect{-235, -300, 235, 300}));
    watch();
    EXPECT_EQ(rig.commit(live, {{"ResV", 0.3}, {"mcpLiveimgIn", vorn::Mstrpair{{"x", "y"}}}}), 0);
    for (const frmw::ZelAttributes& bad : {frmw::ZelAttributes{{"ResV", 0.0}},
                                           {{"FormatLength", 0.0}},
                                           {{"Rotation", int16_t{90}}},
                                           {{"IpmMapping", mapping_to_mrcrd({{"ipm1", 0, 0}})}}})
        EXPECT_EQ(rig.commit(live, bad), -1) << bad;
    EXPECT_THAT(viewer.news(), IsEmpty());

    // The request that the restart cuts off is neither answered nor sent again.
    ipm1.holds = true;
    viewer.update(order(leftOfTheSeam));
    forgetAll();
    rig.commit(live, {{"FormatLength", 800.0}});
    ipm1.holds = false;
    ipm1.release();
    EXPECT_THAT(viewer.news(), ElementsAre("close", "open"));
    EXPECT_EQ(viewer.getFrameRect(), (Drect{-235, -400, 235, 400}));
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{});
    // The restart has dropped "v", and enabling an unknown view is answered with success but is
    // not passed on.
    viewer.enable({}, {"v"});
    EXPECT_THAT(viewer.news(), ElementsAre("answer 0"));
    EXPECT_THAT(ipm1.heard, IsEmpty());

    rig.commit(live, {{"IpmMapping", vorn::Mrcrd()}});
    EXPECT_THAT(viewer.news(), ElementsAre("close"));
    rig.commit(live, {{"IpmMapping", twoChannels()}});
    EXPECT_THAT(viewer.news(), ElementsAre("open"));
}

// At 2 pixels per mm ipm1 gets columns 0 to 199 and ipm2 columns 201 to 399. Column 200 lies on
// the seam and is asked of neither. The first answer is kept back, and a failure from either
// server makes the whole answer a failure.
TEST_F(MultiLiveViewTest, SplitsAViewAndAnswersAfterBothServers) {
    ipm1.holds = ipm2.holds = true;
    viewer.update(order(acrossTheSeam));
    EXPECT_THAT(viewer.news(), ElementsAre("views v"));
    EXPECT_THAT(ipm1.heard, ElementsAre("update v -100:-50:0:50 200:200"));
    EXPECT_THAT(ipm2.heard, ElementsAre("update v 0.5:-50:100:50 199:200"));
    ipm2.release(-1);
    EXPECT_THAT(viewer.news(), IsEmpty());
    ipm1.release();
    EXPECT_THAT(viewer.news(), ElementsAre("answer -1"));

    viewer.update(order(acrossTheSeam));
    EXPECT_THAT(viewer.news(), ElementsAre("answer 0"));
}

TEST_F(MultiLiveViewTest, WrapsAlongTheWebAndFitsTheImageToTheAspect) {
    watch();
    // The middle at 1270 is moved by two formats of 600 mm to 70. The 30.25 by 40 mm are then
    // limited by the height of 480, at 12 pixels per mm, which makes the image 363 wide.
    viewer.update(order({-40.25, 1250, -10, 1290}, {640, 480}));
    EXPECT_THAT(viewer.news(), ::testing::Contains("changed v -40.25:50:-10:90 640:480"));
    EXPECT_THAT(ipm1.heard.take(), ElementsAre("update v -40.25:50:-10:90 363:480"));

    // 2.4 pixels high: the servers get two, around the same middle; a query gives what was asked for.
    viewer.update(order({-80, -1212, -40, -1188}, {4, 4}));
    forgetAll();
    EXPECT_EQ(describe(ipm1.lastViews), "v -80:-10:-40:10 4:2");
    ASSERT_EQ(answer(viewer, viewer.query({"nobody", "v"})), 0);
    EXPECT_EQ(describe(viewer.query_readres()), "v -80:-12:-40:12 4:4");
}

// A valid row stands before each bad one, and neither a view list nor a server request may come of
// it. The rows cover an empty id, swapped edges, values that are not finite, a width that
// overflows to infinity, and sizes below zero or above the limit.
TEST_F(MultiLiveViewTest, OneInvalidRowRefusesTheWholeUpdate) {
    for (const auto& bad : {order(acrossTheSeam, {9, 9}, ""), order({0, 1, 1, 0}), order({1, 0, 0, 1}),
                            order({0, 0, NAN, 1}), order({0, -INFINITY, 1, 1}), order({-1e308, 0, 1e308, 1}),
                            order(acrossTheSeam, {-1, 9}), order(acrossTheSeam, {9, MultiLiveView::maxImgSize + 1})}) {
        auto views = order(acrossTheSeam, {9, 9}, "good");
        views.appendAll(bad);
        viewer.update(views);
        EXPECT_THAT(viewer.news(), ElementsAre("answer -1")) << describe(bad);
    }
    EXPECT_THAT(ipm1.heard, IsEmpty());
}

TEST_F(MultiLiveViewTest, ComposesTheFormatsThatBothServersDeliver) {
    answer(viewer, viewer.update(order(acrossTheSeam)));
    answer(viewer, viewer.enable({}, {"v"}));
    forgetAll();
    deliverBoth(1);
    // ipm2 is not waited for until it has delivered once, so the first image shows the left half
    // alone.
    EXPECT_THAT(viewer.news(), ElementsAre("#1: 200 red, 200 black", "#1: 200 red, 1 mixed, 199 green"));
    EXPECT_EQ(viewer.image.size(), (Lpnt{400, 200}));

    for (int format : {2, 3, 4, 5})
        deliver(ipm1, format, red);
    deliver(ipm1, 5, green); // replaces the first image of 5, and pushes 3 out
    for (int format : {2, 3, 4, 5, 6})
        deliver(ipm2, format, green);
    // ipm1 still holds 4 and the second image of 5. Formats 2 and 3 have left its ring and 6 never
    // came, so those are not composed. In 5 both sides are green, and so is the mean on the seam.
    EXPECT_THAT(viewer.news(), ElementsAre("#4: 200 red, 1 mixed, 199 green", "#5: 400 green"));
}

// Formats 2 and 3 arrive while the change is under way and count as unstable. Once both servers
// have answered, the latest of them is taken as valid, so 3 is shown and 2 never is. The refresh
// comes before the answer. The view now starts at -50, which puts the seam on column 100.
TEST_F(MultiLiveViewTest, ImagesFromBeforeAChangeAreNotComposed) {
    watch();
    ipm1.holds = ipm2.holds = true;
    viewer.update(order({-50, -50, 150, 50}));
    forgetAll();
    deliverBoth(2);
    deliverBoth(3);
    ipm1.release();
    EXPECT_THAT(viewer.news(), IsEmpty());
    ipm2.release();
    EXPECT_THAT(viewer.news(), ElementsAre("#3: 100 red, 1 mixed, 299 green", "answer 0"));
}

// 800 mm in 400 pixels are 0.5 pixels per mm, so a format of 600 mm fills 300 rows and leaves 50
// free above and below.
TEST_F(MultiLiveViewTest, AViewLongerThanTheFormatShowsOneFormatInItsMiddle) {
    watch({-100, -400, 100, 400});
    EXPECT_EQ(runs(viewer.image, {0, 0}, {0, 1}), "50 black, 300 red, 50 black");
}

TEST_F(MultiLiveViewTest, AViewThatLeavesAStripIsRemovedThereUntilItReturns) {
    watch();
    answer(viewer, viewer.update(order(leftOfTheSeam)));
    EXPECT_THAT(ipm2.heard.take(), ElementsAre("remove v"));
    forgetAll();
    deliverBoth(2);
    // ipm2 delivers format 2 as well, but it has no part in the view any more, so there is a
    // single refresh and no trace of green.
    EXPECT_THAT(viewer.news(), ElementsAre("#2: 400 red"));

    // The failure of the first request of a chain is not forgotten.
    ipm2.holds = true;
    viewer.update(order(acrossTheSeam));
    viewer.news();
    ipm2.release(-1);
    ipm2.release(0);
    // ipm2 has forgotten the view, so it must be defined there before it can be enabled. The
    // second request succeeds, yet the answer stays -1.
    EXPECT_THAT(ipm2.heard, ElementsAre("update v 0.5:-50:100:50 199:200", "enable - +v"));
    EXPECT_THAT(viewer.news(), ElementsAre("answer -1"));
}

// Losing ipm2 composes format 1 once more with its part in blue. The next image leaves that part
// out, hence black. Format 2 of ipm1 is still kept when ipm2 returns, so one delivery from ipm2 is
// enough to complete it.
TEST_F(MultiLiveViewTest, ALostServerIsPaintedOnceAndGetsItsViewsAgain) {
    watch();
    ipm2.setUp(false);
    deliver(ipm1, 2, red);
    EXPECT_THAT(viewer.news(), ElementsAre("#1: 200 red, 1 mixed, 199 blue40", "#2: 200 red, 200 black"));
    ipm2.setUp(true);
    EXPECT_THAT(ipm2.heard, ElementsAre("update v 0.5:-50:100:50 199:200", "enable - +v"));
    deliver(ipm2, 2, green);
    EXPECT_THAT(viewer.news(), ElementsAre("#2: 200 red, 1 mixed, 199 green"));
}

// The loss has to count as the end of the outstanding request, or the viewer would wait for ever.
// It also must not leave the source marked as updating, since later deliveries would then stay
// unstable and format 2 would not appear.
TEST_F(MultiLiveViewTest, AServerLostDuringAnUpdateNeitherBlocksTheAnswerNorFreezesTheView) {
    watch();
    ipm2.holds = true;
    viewer.update(order({-50, -50, 150, 50}));
    forgetAll();
    ipm2.holds = false;
    ipm2.setUp(false);
    EXPECT_THAT(viewer.news(), ::testing::Contains("answer 0"));
    ipm2.setUp(true);
    deliver(ipm2, 2, green);
    deliver(ipm1, 2, red);
    EXPECT_THAT(viewer.news(), ElementsAre("#2: 100 red, 1 mixed, 299 green"));
}

// Coming up brings ipm2 no request, as the view has no part there. When the view moves, the enable
// must follow the update although the client enabled it long before.
TEST_F(MultiLiveViewTest, AViewDefinedWhileAServerWasAwayIsEnabledWhenItMovesThere) {
    ipm2.setUp(false);
    answer(viewer, viewer.update(order(leftOfTheSeam)));
    answer(viewer, viewer.enable({}, {"v"}));
    ipm2.setUp(true);
    EXPECT_THAT(ipm2.heard, IsEmpty());
    answer(viewer, viewer.update(order(acrossTheSeam)));
    EXPECT_THAT(ipm2.heard, ElementsAre("update v 0.5:-50:100:50 199:200", "enable - +v"));
}

// ipm2 opens while the answer of ipm1 is outstanding and gets requests of its own. Neither these
// nor its second loss may overwrite the -1 of ipm1.
TEST_F(MultiLiveViewTest, AServerThatOpensDuringAWaitDoesNotHideAFailure) {
    watch();
    ipm2.setUp(false);
    ipm1.holds = ipm2.holds = true;
    viewer.update(order({-50, -50, 150, 50}));
    forgetAll();
    ipm2.setUp(true);
    ipm1.release(-1);
    ipm2.holds = false;
    ipm2.setUp(false);
    EXPECT_THAT(viewer.news(), ::testing::Contains("answer -1"));
}

// A second client joins before the first one leaves, so the view is watched throughout and ipm1
// hears nothing. When the last client detaches, that counts as its disable. Unknown and repeated
// ids in a removal do no harm, and the server is told once.
TEST_F(MultiLiveViewTest, OnlyTheFirstEnableAndTheLastDisableReachTheServers) {
    watch();
    Viewer second;
    answer(second, second.enable({}, {"v", "unknown"}));
    answer(viewer, viewer.enable({"v"}, {}));
    EXPECT_THAT(ipm1.heard, IsEmpty());
    forgetAll();
    deliverBoth(2);
    EXPECT_THAT(viewer.news(), IsEmpty());
    EXPECT_THAT(second.news(), ElementsAre("answer 0", "#2: 200 red, 1 mixed, 199 green"));
    second.detach();
    test::settle();
    EXPECT_THAT(ipm1.heard.take(), ElementsAre("enable -v +"));

    viewer.remove({"unknown", "v", "v"});
    EXPECT_THAT(viewer.news(), ElementsAre("views ", "answer 0"));
    EXPECT_THAT(ipm1.heard, ElementsAre("remove v"));
}

// The departures are collected while ipm1 owes an answer, and then go out as one request that
// disables both views. The query waits behind that request too, so it takes a second release to
// answer it.
TEST_F(MultiLiveViewTest, ClientsThatLeaveDuringAWaitAreDealtWithAfterIt) {
    Viewer detaching, aborting, later;
    for (const auto& [client, id] : {std::pair{&detaching, "a"}, {&aborting, "b"}}) {
        answer(*client, client->update(order(leftOfTheSeam, {8, 8}, id)));
        answer(*client, client->enable({}, {id}));
    }
    ipm1.holds = true;
    viewer.update(order(leftOfTheSeam));
    forgetAll();
    later.news();
    later.query({"v"});
    detaching.detach();
    aborting.abort();
    EXPECT_THAT(viewer.news(), IsEmpty());

    ipm1.release();
    EXPECT_THAT(viewer.news(), ElementsAre("answer 0"));
    EXPECT_THAT(ipm1.heard, ElementsAre("enable -a,b +"));
    EXPECT_THAT(later.news(), IsEmpty());
    ipm1.release();
    EXPECT_THAT(later.news(), ElementsAre("answer 0"));
}

} // namespace
} // namespace zel::ccm::multiliveview
