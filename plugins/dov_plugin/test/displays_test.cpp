/*
 * Tests two classes of the plug-in from outside, through their ports and panel addresses. The
 * picture display gets its images from an overlay server that the fixture plays, and the tests
 * read back what the panel shows. The result sender runs against a store whose answers a script
 * holds back, which shows what it does while it waits.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;

vorn::image plain(uint8_t grey) {
    vorn::image picture(vorn::ImageKind::Bgr, 80, 60);
    vorn::fillPixels(picture, picture.rect(), vorn::rgb(grey, grey, grey));
    return picture;
}

// Serves the overlay port before the configuration that names it is loaded. Members are destroyed
// in reverse order, so the panel and the host go before the server and the picture that its
// handler returns.
struct Zurovodisp : testing::Test {
    Zurovodisp() {
        test::serveAt(overlays, "overlay");
        host.configure(R"(modules = ["dov_plugin"]
            [zurovodisp.errors]
            scpOverlay = "overlay"
            Display1If = "err.pic1"
            Display2If = "err.pic2"
            Display3If = "err.pic3"
            Time1If = "err.time1"
            Time2If = "err.time2"
            Time3If = "err.time3")");
    }

    // The picture is set before the callback, because the display fetches it through `getImage`,
    // which returns whatever `current` holds then.
    void show(uint8_t grey) {
        current = plain(grey);
        overlays.cbImage();
        test::settle();
    }

    /// The grey of each slot's picture, or "-" for none.
    vorn::Mstr slots() {
        // Reading red alone is enough, since `plain` gives all three channels the same value.
        vorn::Mstr greys;
        for (const char* address : {"err.pic1", "err.pic2", "err.pic3"}) {
            const vorn::image picture = panel.display(address).picture();
            greys.push_back(picture.empty() ? "-" : std::to_string(picture.pixel(0, 0).red));
        }
        return greys;
    }

    vorn::image current;
    iimagesvr::Server overlays{{.getImage = [this] { return current; }}};
    test::Host host;
    test::Operator panel;
};

TEST_F(Zurovodisp, ShowsTheLastThreeImagesNewestFirstAtTheirSize) {
    EXPECT_THAT(slots(), ElementsAre("-", "-", "-"));
    // Four images for three slots: 10 is pushed out.
    for (const uint8_t grey : {10, 20, 30, 40})
        show(grey);
    EXPECT_THAT(slots(), ElementsAre("40", "30", "20"));
    EXPECT_EQ(panel.display("err.pic1").picture().size(), (vorn::Lpnt{40, 30}));
    EXPECT_EQ(panel.text("err.time1").refresh().value().size(), 8u); // hh:mm:ss
    // A new width empties the slots. The next picture is 20 by 30, so the height stays and the
    // proportions of the 80 by 60 source are not kept.
    ASSERT_TRUE(host.update("errors", {{"Width", 20}}));
    EXPECT_THAT(slots(), ElementsAre("-", "-", "-"));
    show(50);
    EXPECT_EQ(panel.display("err.pic1").picture().size(), (vorn::Lpnt{20, 30}));
}

TEST_F(Zurovodisp, ATimeTooLongForItsTextLeavesItEmptyButShowsTheImage) {
    // This format yields 32 characters, 8 for the time and 24 of fixed text.
    ASSERT_TRUE(host.update("errors", {{"DateTimeFormat", Str("%H:%M:%S and then some more text")}}));
    show(10);
    EXPECT_THAT(slots(), ElementsAre("10", "-", "-"));
    EXPECT_EQ(panel.text("err.time1").refresh().value(), "");
}

TEST(Dovresulttest, StoresARandomResultOnEveryTickOnceTheLastIsAnswered) {
    test::Script script;
    std::vector<dovresultmeasure> stored;
    idovresult::Server results{{.store = [&](const vorn::cltpctxt& client, const dovresultmeasure& measure) {
        // Recorded before the answer, so `stored` grows even while the script holds the answer
        // back.
        stored.push_back(measure);
        script.serve(client, "store", {});
    }}};
    test::serveAt(results, "results");
    // Must come before the host starts the sender, or the first answer could get through.
    script.hold("store");
    const vorn::Module module{"dov_test", {class_dovresulttest}};
    test::Host host(module, R"(
        [dovresulttest.sender]
        DovResultPort = "results"
        SheetW = 0
        SheetH = 0
        Rating = 0.7)");
    ASSERT_TRUE(test::runUntil([&] { return !stored.empty(); }));
    EXPECT_EQ(host.state("sender"), "stSend");
    const dovresultmeasure& first = stored.front();
    EXPECT_EQ(first.Mode, 2);
    EXPECT_EQ(first.SheetRect, (vorn::Drect{-100, -100, 100, 100}));
    EXPECT_DOUBLE_EQ(first.Rating, 0.7);
    EXPECT_EQ(first.Correlation, (vorn::Dpnt{1, 2}));
    // Unanswered, it sends nothing more.
    EXPECT_FALSE(test::runUntil([&] { return stored.size() > 1; }, std::chrono::milliseconds(50)));
    script.release("store");
    ASSERT_TRUE(test::runUntil([&] { return stored.size() > 1; }));
}

} // namespace
