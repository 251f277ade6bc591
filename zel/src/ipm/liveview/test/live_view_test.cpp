/*
 * Drives a real LiveView from a format producer and watches it through client ports, after one
 * table test of cutView alone. Formats carry their line and id as colours, so one pixel tells
 * which line of which format an image shows. Images of 2000 x 2000 make the scaling long where a
 * test needs something to happen in the middle of a cycle, and small ones are used elsewhere.
 * Buffers that are not given back show up as log entries once the pool runs dry.
 */
#include "zel/src/ipm/formatbuffer/testing/producer.hpp"
#include "zel/src/ipm/liveview/live_view.hpp"

#include <gmock/gmock.h>

namespace zel::ipm::liveview {
namespace {

using namespace iimgview;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Drect;
using vorn::Lpnt;
using zel::testing::answer;

TEST(ViewPieces, AViewRunsAcrossTheEndOfTheFormatButNeverOutsideIt) {
    const Piece start{{0, 0, 10, 150}, {0, 50, 10, 200}}, end{{0, 950, 10, 1000}, {0, 0, 10, 50}};
    // Lines -50 to 150 give the same two pieces as 950 to 1150. A view that begins or ends exactly
    // on the format's edge must yield one piece without an empty partner. The refused ones are a
    // column too wide, empty, one line taller than the format, or so tall that the height
    // overflows 32 bits.
    const std::pair<vorn::Lrect, std::vector<Piece>> cases[] = {
        {{0, 100, 10, 300}, {{{0, 100, 10, 300}, {0, 0, 10, 200}}}},
        {{0, 0, 10, 1000}, {{{0, 0, 10, 1000}, {0, 0, 10, 200}}}},
        {{0, 950, 10, 1150}, {start, end}},
        {{0, -50, 10, 150}, {start, end}},
        {{0, 1000, 10, 1100}, {{{0, 0, 10, 100}, {0, 0, 10, 200}}}},
        {{0, -100, 10, 0}, {{{0, 900, 10, 1000}, {0, 0, 10, 200}}}},
        {{0, 0, 501, 10}, {}},
        {{0, 0, 0, 0}, {}},
        {{0, 5, 10, 5}, {}},
        {{0, -1, 10, 1000}, {}},
        {{0, INT32_MIN, 10, INT32_MAX}, {}},
    };
    for (const auto& [camera, expected] : cases) {
        const auto [pieces, problem] = cutView(camera, {500, 1000}, {10, 200});
        EXPECT_EQ(pieces, expected) << camera;
        EXPECT_EQ(problem != nullptr, expected.empty()) << camera;
    }
}

// A client that logs its callbacks: "A" for an answer, "R" for a refresh, so that a test can check
// their sequence. Only the latest refresh is kept with its images, while the format ids pile up
// until a test clears them.
struct Viewer : Client {
    Viewer()
        : Client({.cbRespond = [this] { order += 'A'; },
                  .cbRefresh =
                      [this](const Refresh& refresh) {
                          order += 'R';
                          formats.push_back(refresh.Format);
                          last = refresh.Views;
                      }}) {
        attach("live");
        test::settle();
    }

    // Sends a single view and waits for the answer, so a refresh sent before that answer has been
    // recorded on return.
    int define(const std::string& id, Drect rect, Lpnt size, int16_t repeat = 1) {
        vorn::Mrcrd views(rdfView());
        views.append().set(View::Id, id).set(View::ViewRect, rect).set(View::ImgSize, size).set(View::Repeat, repeat);
        return answer(*this, update(views));
    }
    int show(const vorn::Mstr& ids) { return answer(*this, enable({}, ids)); }
    /// Requests are served only between cycles.
    void awaitIdle() { answer(*this, query({})); }
    vorn::image image() const { return last.get(0, ViewImage::Image); }

    std::string order;
    std::vector<int32_t> formats;
    vorn::Mrcrd last;
};

/// Formats of 352 x 250 pixels, one line to the millimetre, in a pool of five.
class LiveViewTest : public ::testing::Test {
protected:
    LiveViewTest() {
        live.connect(producer.buffer.mFormatDataSvrPort);
        frmw::ZelAttributes attributes{
            {"FormatLength", 250.0}, {"ResV", 1.0}, {"IpmId", "ipm0"}, {"IpmMapping", zel::testing::oneChannel(511)}};
        attributes.add("spImgView", "live");
        rig.start(live, attributes);
        // 1250 lines at 250 lines a format make the pool of five.
        attributes.add("BufferedLines", 1250u);
        rig.start(producer.buffer, attributes);
    }

    /// Blue is the line, green the format.
    void publish() {
        // The highest line is 249, so a line number fits the 8-bit channel without wrapping.
        producer.publish([this](const boost::gil::bgr8_view_t& view) {
            for (int y = 0; y < view.height(); ++y)
                std::fill_n(view.row_begin(y), view.width(), boost::gil::bgr8_pixel_t(y, producer.lastId, 0));
        });
    }

    // Waiting after each format ends its cycle before the next one arrives, so none has to be
    // deferred and the ids received are predictable.
    void publishAndShow(int count) {
        while (count-- > 0) {
            publish();
            viewer.awaitIdle();
        }
    }

    static constexpr Drect middle{-10, -25, 10, 25};

    zel::testing::Rig rig;
    zel::testing::FormatProducer producer{rig};
    LiveView& live = rig.construct<LiveView>("liveview");
    Viewer viewer;
};

TEST_F(LiveViewTest, AnEnabledViewComesAtOnceAndThenForEveryMultipleOfItsRepeat) {
    EXPECT_EQ(viewer.getFrameRect(), (Drect{-22, -125, 22, 125}));
    publishAndShow(1);
    viewer.define("v", middle, {20, 50}, 3);
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{"v"});
    viewer.order.clear();
    EXPECT_EQ(viewer.show({"v"}), 0);
    // The images go out before the request is answered.
    EXPECT_EQ(viewer.order, "RA");

    publishAndShow(12);
    // Format 1 comes from the enable. Format 3 is a multiple of the repeat but less than three
    // formats later, so 6 is next; 13 formats were published and the last multiple is 12.
    EXPECT_THAT(viewer.formats, ElementsAre(1, 6, 9, 12));
    EXPECT_EQ(viewer.image().pixel(5, 7), (vorn::rgb24{107, 12, 0}));
    EXPECT_EQ(viewer.retval(), -1) << "query";
}

TEST_F(LiveViewTest, AViewAcrossTheEndShowsTheLastLinesAboveTheFirst) {
    viewer.define("v", {10, 275, -10, 75}, {20, 200});
    viewer.show({"v"});
    EXPECT_TRUE(viewer.image().empty()) << "no format yet";
    publishAndShow(1);
    for (const auto& [row, line] : {std::pair{0, 200}, {49, 249}, {50, 0}, {199, 149}})
        EXPECT_EQ(viewer.image().pixel(0, row).blue, line);
}

TEST_F(LiveViewTest, EachClientGetsOnlyItsOwnViewsUntilItAborts) {
    Viewer other;
    viewer.define("a", middle, {4, 4});
    viewer.define("b", middle, {8, 8});
    viewer.show({"a", "b"});
    other.show({"b"});
    publishAndShow(1);
    EXPECT_THAT(viewer.last.column(ViewImage::Id), ElementsAre("a", "b"));
    EXPECT_THAT(other.last.column(ViewImage::Id), ElementsAre("b"));

    answer(viewer, viewer.remove({"b"}));
    viewer.define("b", middle, {6, 6});
    // The other client did not enable "b" again, yet it receives the image that the first client's
    // update caused.
    EXPECT_EQ(other.image().size(), (Lpnt{6, 6})) << "the enable outlives the view";
    other.abort();
    // Cleared after the abort, so that a later entry could only stem from the next format.
    other.formats.clear();
    publishAndShow(1);
    EXPECT_THAT(other.formats, IsEmpty());
}

TEST_F(LiveViewTest, ImpossibleViewsStayEmptyAndHarmNothing) {
    publishAndShow(1);
    // In turn: beside the frame, far taller than a format, not a number, a negative width, and an
    // image too large to allocate.
    const std::pair<Drect, Lpnt> views[] = {{{100, 0, 200, 10}, {8, 8}},
                                            {{-10, -1e12, 10, 1e12}, {8, 8}},
                                            {{-10, NAN, 10, NAN}, {8, 8}},
                                            {middle, {-1, 8}},
                                            {middle, {INT32_MAX, INT32_MAX}}};
    // The enable comes before the view exists, so each define below is followed by a refresh for
    // it.
    viewer.show({"v"});
    for (const auto& [rect, size] : views) {
        // The request itself succeeds; the missing image is the only sign that the view cannot be
        // shown.
        EXPECT_EQ(viewer.define("v", rect, size), 0);
        EXPECT_TRUE(viewer.image().empty()) << rect;
    }
    // A usable definition under the same name must work after all the failed ones.
    viewer.define("v", middle, {8, 8});
    EXPECT_EQ(viewer.image().size(), (Lpnt{8, 8}));
}

TEST_F(LiveViewTest, ABurstDropsTheOldestWaitingFormatsAndGivesAllOthersBack) {
    viewer.define("v", middle, {2000, 2000});
    viewer.show({"v"});
    // Three bursts of four need twelve buffers from a pool of five, so a few formats kept for good
    // would exhaust it.
    for (int burst = 0; burst < 3; ++burst) {
        for (int format = 0; format < 4; ++format)
            publish();
        // Formats in between may be dropped, but the newest of each burst must arrive.
        ASSERT_TRUE(test::runUntil([&] { return viewer.formats.back() == int32_t(producer.lastId); }));
        EXPECT_EQ(viewer.image().pixel(0, 0).green, producer.lastId);
    }
    EXPECT_FALSE(rig.log.contains("no Views available"));
    EXPECT_FALSE(rig.log.contains("garbageCollector"));
}

TEST_F(LiveViewTest, ANewFormatLengthDuringACycleReopensThePortWithoutViews) {
    viewer.define("v", middle, {2000, 2000});
    viewer.show({"v"});
    publish();
    // Starts the cycle without waiting for its end, so the changes below meet a running scale job.
    vorn::loop().dispatchPending();
    // 1000 lines at 200 a format keep the pool at five.
    rig.commit(producer.buffer, {{"FormatLength", 200.0}, {"BufferedLines", 1000u}});
    rig.commit(live, {{"FormatLength", 200.0}});
    EXPECT_EQ(viewer.getFrameRect(), (Drect{-22, -100, 22, 100}));
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{});
    // The enables went with the views, so the next format must not lead to any refresh.
    viewer.formats.clear();
    publishAndShow(1);
    EXPECT_THAT(viewer.formats, IsEmpty());
}

TEST_F(LiveViewTest, ANewLayoutReopensThePortOnlyWhenItMovesTheFrame) {
    viewer.define("v", middle, {20, 50});
    viewer.show({"v"});
    publishAndShow(1);
    // The added rows belong to another channel, so this channel's frame stays where it is.
    vorn::Mrcrd neighbour = zel::testing::oneChannel(511);
    neighbour.append().set("IpmId", "ipm1").set<int16_t>("CamX", 0).set("ToolX", 100.0);
    neighbour.append().set("IpmId", "ipm1").set<int16_t>("CamX", 511).set("ToolX", 164.0);
    // Ensures that the "no change" found below comes from this commit.
    rig.log.clear();
    EXPECT_EQ(rig.commit(live, {{"IpmMapping", neighbour}}), 0);
    EXPECT_TRUE(rig.log.contains("liveview.cbAttributes() no change"));
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{"v"});
    viewer.formats.clear();
    publishAndShow(1);
    EXPECT_THAT(viewer.formats, ElementsAre(2)) << "still enabled";

    // A wider range of camera columns changes the frame itself, from 44 to 50 across, and so the
    // port reopens.
    EXPECT_EQ(rig.commit(live, {{"IpmMapping", zel::testing::oneChannel(559)}}), 0);
    EXPECT_EQ(viewer.getFrameRect(), (Drect{-25, -125, 25, 125}));
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{}) << "the port has opened again";
}

TEST_F(LiveViewTest, RefusesUnusableAttributesAndNamesTheRefusedValue) {
    const std::pair<frmw::ZelAttributes, const char*> refused[] = {
        {{{"KX", int16_t{0}}}, "KX=0"},
        {{{"Rotate", int16_t{90}}}, "Rotate=90"},
        {{{"ResV", 0.0}}, "ResV=0"},
        {{{"IpmId", ""}}, "IpmId="},
    };
    for (const auto& [change, logged] : refused) {
        // The refused change must not stick, as the following cases and the final commit start
        // from the same component.
        EXPECT_EQ(rig.commit(live, change), -1) << change;
        EXPECT_TRUE(rig.log.contains(std::string("ERROR:\tliveview.checkAttributes() nok ") + logged)) << logged;
    }
    // Half a turn and a mirrored axis are usable, unlike the 90 degrees above.
    EXPECT_EQ(rig.commit(live, {{"Rotate", int16_t{180}}, {"XDir", int16_t{-1}}}), 0);
}

TEST_F(LiveViewTest, EndsWhileItScalesAndGivesBackItsFormats) {
    viewer.define("v", middle, {2000, 2000});
    viewer.show({"v"});
    publish();
    publish();
    // Lets the component take up the formats and begin scaling, so that it is destroyed with
    // buffers in its hands.
    vorn::loop().dispatchPending();
    rig.destroy(live);
    // Five formats need the whole pool, including what the destroyed view held.
    for (int format = 0; format < 5; ++format)
        publish();
    test::settle();
    EXPECT_FALSE(rig.log.contains("no Views available"));
    EXPECT_FALSE(rig.log.contains("garbageCollector"));
}

} // namespace
} // namespace zel::ipm::liveview
