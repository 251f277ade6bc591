/*
 * Checks a view that sets up one sheet rectangle on several image sources and displays the picture
 * of the source assigned to the selected camera. The sources and the selection are servers of the
 * test: a script logs and answers the view's calls, and refreshes sent by the test travel back
 * through the view to a simulated panel. The servers must exist before the view is configured,
 * because it sets up its sources at the start.
 */
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;

/// A live image source that the script answers; `show` refreshes it with a picture of that grey value.
struct Source {
    // The parameter has been moved from by the time of the body, so the address is taken from the
    // member.
    Source(test::Script& script, Str name) : script(script), name(std::move(name)) { test::serveAt(port, this->name); }

    // The picture carries the Id "fmt", the ViewId of the configured view.
    void show(std::uint8_t grey) {
        iimgview::Refresh refresh{.Views = vorn::Mrcrd(iimgview::rdfViewImage())};
        vorn::image picture(vorn::ImageKind::Grey, 4, 3);
        std::ranges::fill(picture.writableBytes(), grey);
        refresh.Views.append().set(iimgview::ViewImage::Id, "fmt").set(iimgview::ViewImage::Image, picture);
        port.cbRefresh(refresh);
        test::settle();
    }

    test::Script& script;
    Str name;
    // Each call is logged with the source's name and its first view or rectangle, so that the
    // tests can check the order across both sources.
    iimgview::Server port{
        {.getFrameRect =
             [] {
                 return vorn::Drect{0, 0, 752, 572};
             },
         .enable = [this](const vorn::cltpctxt& client, const vorn::Mstr&,
                          const vorn::Mstr& on) { script.serve(client, "enable " + name, {}, on.at(0)); },
         .update =
             [this](const vorn::cltpctxt& client, const vorn::Mrcrd& views) {
                 script.serve(client, "update " + name, {}, views.get(0, iimgview::View::ViewRect));
             }}};
};

/// The format view over two sources, the camera chosen by a selection that the test serves.
struct Vlformatview : testing::Test {
    Vlformatview() {
        test::serveAt(selection, "camsel");
        host.configure(R"(modules = ["vistral_plugin"]
            [vlformatview.format]
            ViewId = "fmt"
            CamImgAss = [["cam1", "src1"], ["cam2", "src2"]]
            mcpImgsrc = [["src1", "img1"], ["src2", "img2"]]
            scpSelect = "camsel"
            SheetW = 400
            SheetH = 300
            SheetOffsX = 50
            FormatDspIf = "format.display")");
    }

    // 0 stands for no picture, which is why the tests show greys above 0.
    std::uint8_t shownGrey() {
        const vorn::image picture = panel.display("format.display").picture();
        return picture.empty() ? 0 : picture.bytes()[0];
    }

    // Comes before the sources, which keep a reference to it.
    test::Script script;
    Source first{script, "img1"}, second{script, "img2"};
    Str selected = "cam2";
    istrin::Server selection{{.getValue = [this] { return selected; }}};
    test::Host host;
    test::Operator panel;
};

TEST_F(Vlformatview, SetsUpTheSheetViewOnEachSourceInTurnAndShowsTheSelectedCamerasImage) {
    // The rectangle is the sheet about its offset: with SheetW 400 and SheetOffsX 50, x runs from
    // 50 - 200 = -150 to 50 + 200 = 250; with SheetH 300, y runs from -150 to 150.
    EXPECT_THAT(script.take(), ElementsAre("update img1 -150:-150:250:150", "enable img1 fmt",
                                           "update img2 -150:-150:250:150", "enable img2 fmt"));
    first.show(10);
    EXPECT_EQ(shownGrey(), 0); // cam2 is selected
    second.show(20);
    EXPECT_EQ(shownGrey(), 20);

    selected = "cam1";
    selection.cbValue();
    test::settle();
    EXPECT_EQ(shownGrey(), 10); // kept from its last refresh
}

TEST_F(Vlformatview, ASheetChangeBelowThePrecisionKeepsTheViewsAndARefusalFailsOnlyItsSource) {
    script.take();
    ASSERT_TRUE(host.update("format", {{"SheetW", 400.0 * (1 + 1e-17)}})); // within the precision: no restart
    EXPECT_THAT(script.take(), testing::IsEmpty());

    script.refuse("update img1");
    ASSERT_TRUE(host.update("format", {{"SheetW", 200.0}}));
    // At width 200, x runs from 50 - 100 = -50 to 150. The refusal spares img1 the enable call,
    // while img2 is set up in full.
    EXPECT_THAT(script.take(),
                ElementsAre("update img1 -50:-150:150:150", "update img2 -50:-150:150:150", "enable img2 fmt"));
}

TEST_F(Vlformatview, ASourceThatClosesShowsNothingAndIsSetUpAgainWhenItOpens) {
    script.take();
    second.show(20);
    second.port.close();
    test::settle();
    EXPECT_EQ(shownGrey(), 0);
    EXPECT_TRUE(panel.display("format.display").enabled());
    second.port.open();
    test::settle();
    // Only the source that reopened is set up again; img1 receives no calls.
    EXPECT_THAT(script.take(), ElementsAre("update img2 -150:-150:250:150", "enable img2 fmt"));

    // Without a selection the default camera's source is shown.
    ASSERT_TRUE(host.update("format", {{"scpSelect", Str()}, {"DefaultCam", Str("cam1")}, {"SheetH", 200.0}}));
    // With no selection, DefaultCam leads by way of cam1 and src1 to img1, the first source.
    first.show(30);
    EXPECT_EQ(shownGrey(), 30);
}

} // namespace
