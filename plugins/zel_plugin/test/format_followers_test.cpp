// The classes that follow the format information: the anchor display and the web synchronisation.
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/zel_plugin/test/operator_fixture.hpp"

namespace {

using namespace izelformat::AnchorState;
using testing::ElementsAre;
using testing::IsEmpty;

struct Anchor : OperatorFixture {
    void start() {
        host.configure(R"([zelanchordsp.it]
            MinGoodCnt = 2
            scpZelFormat = "core.format"
            scpZelCtrl = "core.ctrl"
            AnchorStateIf = "state"
            AnchorImageIf = "image")");
    }
};

TEST_F(Anchor, ShortRunsOfBadFormatsAreSmoothedOut) {
    start();
    EXPECT_EQ(shown("state"), "ANCHOR_OFF");
    // MinGoodCnt = 2 makes the second stable format in a row the first one shown, while AnchorOff
    // shows at once and does not make the next stable format wait again. Two bad formats only
    // blank the display, and the stable one after them starts the count anew. Lost, PosError and
    // Lost then count together as three in a row, after which another kind of fault is shown
    // immediately.
    const std::pair<uint16_t, const char*> steps[] = {
        {AnchorStable, ""},
        {AnchorStable, "ANCHOR_STABLE"},
        {AnchorOff, "ANCHOR_OFF"},
        {AnchorStable, "ANCHOR_STABLE"},
        {AnchorLost, ""},
        {AnchorLost, ""},
        {AnchorStable, ""},
        {AnchorLost, ""},
        {AnchorPosError, ""},
        {AnchorLost, "ANCHOR_LOST"},
        {AnchorDistError, "ANCHOR_DIST_ERROR"},
        {AnchorPosError, "ANCHOR_POS_ERROR"},
    };
    for (const auto& step : steps) {
        core.sendFormat(0, 0, 0, step.first);
        EXPECT_EQ(shown("state"), step.second) << &step - steps;
    }
}

TEST_F(Anchor, TheFirstPictureIsStretchedToTheAnchorsProportions) {
    core.setAnchor({0, 0, 30, 20});
    // The empty picture in front is passed over. The anchor is 30 by 20, so a width of 10 needs a
    // height of 10 * 20 / 30 = 6.67, cut to 6.
    core.setAnchorImages({{}, convert(test::plainImage(70, {10, 40}), vorn::ImageKind::Grey), test::plainImage(90)});
    start();
    EXPECT_EQ(panel.display("image").picture(), test::plainImage(70, {10, 6}));

    // An anchor of zero width has no proportions to stretch to, so no picture is shown.
    core.setAnchor({0, 0, 0, 20});
    core.setAnchorImages({test::plainImage(90)});
    EXPECT_EQ(greyOf("image"), -1);
}

TEST_F(Anchor, ARefusedQueryIsTriedAgainAfterAnUpdate) {
    core.refuse("reference_query");
    start();
    EXPECT_EQ(host.state("it"), "stRscFault");
    core.refuse("reference_query", false);
    host.update("it", {{"MinBadCnt", 1}});
    EXPECT_EQ(host.state("it"), "stOperational");
}

using WebSync = OperatorFixture;

TEST_F(WebSync, PassesOnFormatEndsOneAtATimeForAValidCamera) {
    test::Script trigger;
    itrgsync::Server sync{{.format_adj = trigger.handler("adj")}};
    test::serveAt(sync, "sync");
    host.configure(R"([zelwebsync.it]
        ValidCamList = ["front", "back"]
        SensId = "back"
        scpTrgsync = "sync"
        scpZelFormat = "core.format")");
    // While the request for format 1 is held, the end of format 2 is dropped, not queued. The
    // refusal does not stop format 3 from being passed on. The "adj 0" dates from the start,
    // before any format.
    trigger.hold("adj");
    trigger.refuse("adj");
    // The positions lie beyond 4294967295, so a cut to 32 bits would show up in the requests.
    core.sendFormat(1, 5'000'000'000, 100);
    core.sendFormat(2, 5'000'000'100, 100);
    trigger.release("adj");
    core.sendFormat(3, 5'000'000'200, 100);
    EXPECT_THAT(trigger.take(), ElementsAre("adj 0", "adj 5000000000", "adj 5000000200"));

    // The update repeats the last end, 5000000200; format 4 is then ignored because "back" is no
    // longer in the list.
    host.update("it", {{"ValidCamList", vorn::Mstr{"front"}}});
    EXPECT_THAT(trigger.take(), ElementsAre("adj 5000000200"));
    core.sendFormat(4, 5'000'000'300, 100);
    EXPECT_THAT(trigger.take(), IsEmpty());
}

} // namespace
