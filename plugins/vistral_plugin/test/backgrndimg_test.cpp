/*
 * Checks how a background picture of a sheet is put together from camera grabs at the stops of an
 * automatic mode. A test announces a stop, the plugin asks the capture server for a grab, the test
 * hands over its prepared image and signals completion, and the plugin pastes the image and sends
 * its continue. The script records the calls in their order, while the result is read back through
 * an image client or through views. Changed settings move the picture, clear it or take the client
 * out of a running stop.
 */
#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "ifaces/vistral_ifc/iimgview.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/image_ops.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
const vorn::rgb24 white = vorn::rgb(255, 255, 255), black = vorn::rgb(0, 0, 0), red = vorn::rgb(255, 0, 0);

/// A picture of the 400 × 300 sheet at 1.5 pixels per mm, its centre at 100 mm in camera coordinates, made over an
/// automatic mode and an image capture that the test plays.
struct Backgrndimg : testing::Test {
    // Both servers have their names before the configuration refers to them, and picture connects
    // after it, because "bgi.image" is provided by the configured object.
    Backgrndimg() {
        test::serveAt(mode, "mode");
        test::serveAt(capture, "grab");
        host.configure(R"(modules = ["vistral_plugin"]
            [backgrndimg.bgi]
            SheetW = 400
            SheetH = 300
            DestImgW = 600
            SheetOffsX = 100
            CamId = "cam1"
            CategoryList = ["cam1"]
            spImage = "bgi.image"
            spImgView = "bgi.views"
            scpAutoCtrl = "mode"
            scpGrab = "grab")");
        test::connect(picture, "bgi.image");
        // cbState carries no value, so modeState has to be set before the call; the new state is
        // read through getState.
        modeState = 5; // the automatic mode starts
        mode.cbState();
        test::settle();
    }

    /// A stop of `camera` at `rect`; the capture, if asked, grabs `grab`.
    void stop(vorn::Drect rect, std::int16_t fault = 0, const vorn::Str& camera = "cam1",
              const vorn::Str& posId = "7") {
        iautoctrl::Stopped stopped{.Cameras = vorn::Mrcrd(iautoctrl::rdfVlCamera()), .PosId = posId, .State = fault};
        stopped.Cameras.append().set(iautoctrl::VlCamera::SrcKey, camera).set(iautoctrl::VlCamera::CamRect, rect);
        mode.cbStopped(stopped);
        test::settle();
        // An empty grabber means that no grab was requested, as at a stop of another camera, so
        // there is nothing to deliver.
        if (!grabber)
            return;
        capture.grab_result(grabber, grab);
        // The exchange leaves grabber empty, so that the next stop does not take an answered
        // request for a new one.
        capture.cbDone(std::exchange(grabber, {}));
        test::settle();
    }

    // A missing image becomes an empty one, which lets the tests check a cleared picture with
    // empty().
    vorn::image shown() const { return picture.getImage().value_or(vorn::image()); }

    test::Script script;
    std::int16_t modeState = 0;
    int aborts = 0; ///< of the client, which then leaves the automatic mode
    iautoctrl::Server mode{{.abort = [this](const vorn::cltpctxt&) { ++aborts; },
                            .getState = [this] { return modeState; },
                            .attach = script.handler("attach"),
                            .continue_ = script.handler("continue"),
                            .enable = script.handler("enable")}};
    vorn::image grab{vorn::ImageKind::Bgr, 752, 572};
    vorn::cltpctxt grabber;
    iimgcpt::Server capture{{.grab =
                                 [this](const vorn::cltpctxt& client) {
                                     // The context is kept because the grab is answered after this
                                     // call has returned: stop() or the test itself sends the
                                     // result, the completion or the fault to it.
                                     grabber = client.context();
                                     script.serve(client, "grab", {});
                                 },
                             .grab_cancel = script.handler("grab_cancel")}};
    test::Host host;
    iimagesvr::Client picture;
};

TEST_F(Backgrndimg, AGrabIsScaledToThePicturesResolutionAtThePlaceThatTheCameraSaw) {
    EXPECT_THAT(script.take(), ElementsAre("attach  cam1", "enable 1"));
    vorn::fillPixels(grab, grab.rect(), white);
    stop({50, -80, 250, 80});
    EXPECT_THAT(script.take(), ElementsAre("grab", "continue 1"));
    const vorn::image sheet = shown();
    ASSERT_EQ(sheet.size(), (vorn::Lpnt{600, 450}));
    // The sheet reaches from -100 to 300 mm in x and from -150 to 150 mm in y. The rect's left
    // edge at 50 therefore lands in column (50 + 100) * 1.5 = 225, its right edge at 250 in column
    // 525, and its edge at y = -80 in row (150 - 80) * 1.5 = 105.
    EXPECT_EQ(sheet.pixel(225, 105), white);
    EXPECT_EQ(sheet.pixel(224, 200), black);
    EXPECT_EQ(sheet.pixel(300, 104), black);
    EXPECT_EQ(sheet.pixel(525, 300), white);

    ASSERT_TRUE(host.update("bgi", {{"XDir", std::int16_t(-1)}})); // a new geometry clears the picture
    EXPECT_TRUE(shown().empty());
    stop({50, -80, 250, 80});
    // Mirrored about the centre at 100 mm, the edge at 250 becomes the left one: (200 - 150) * 1.5
    // = column 75.
    EXPECT_EQ(shown().pixel(75, 200), white);
    EXPECT_EQ(shown().pixel(74, 200), black);
}

TEST_F(Backgrndimg, AGrabOverTheLeftEdgeLosesWhatLiesBesideTheSheet) {
    vorn::fillPixels(grab, grab.rect(), white);
    // The grab has 752 columns for 200 mm, or 3.76 per mm, so 20 mm are about 75 columns. Red in
    // column 0 of the sheet would mean that the wrong part was cut off.
    vorn::fillPixels(grab, {0, 0, 75, 572}, red); // the 20 mm left of the sheet
    stop({-120, -80, 80, 80});
    const vorn::image sheet = shown();
    EXPECT_EQ(sheet.pixel(0, 200), white);
    // The right edge at 80 mm lands in column (80 + 100) * 1.5 = 270; the two checks lie on either
    // side of it.
    EXPECT_EQ(sheet.pixel(269, 200), white);
    EXPECT_EQ(sheet.pixel(272, 200), black);
}

TEST_F(Backgrndimg, TheSheetsOffsetsRollAndShiftThePicture) {
    vorn::fillPixels(grab, grab.rect(), white);
    stop({50, -80, 250, 80}); // from row 105 and column 225
    ASSERT_TRUE(host.update("bgi", {{"SheetOffsY", 150.0}}));
    // The picture rolls up by 150 * 1.5 = 225 rows, and rows that leave at the top come back at
    // the bottom: 105 - 225 + 450 = 330.
    EXPECT_EQ(shown().pixel(300, 0), white); // old row 225
    EXPECT_EQ(shown().pixel(300, 90), white);
    // The rect's 160 mm would reach row 120 after the roll. Black in row 110 fits a grab that
    // keeps its proportions: 300 columns give 300 / 752 * 572, about 228 rows, which end near row
    // 333 - 225 = 108.
    EXPECT_EQ(shown().pixel(300, 110), black);
    EXPECT_EQ(shown().pixel(300, 330), white); // old row 105

    ASSERT_TRUE(host.update("bgi", {{"SheetOffsX", 100.4}})); // less than a millimetre: nothing yet
    EXPECT_EQ(shown().pixel(225, 0), white);
    // The shift counts from the offset at which the picture was last moved, so the 0.4 mm passed
    // over before is not lost.
    ASSERT_TRUE(host.update("bgi", {{"SheetOffsX", 110.0}})); // ten millimetres together: 15 columns to the left
    EXPECT_EQ(shown().pixel(210, 0), white);
    EXPECT_EQ(shown().pixel(209, 0), black);

    ASSERT_TRUE(host.update("bgi", {{"SheetW", 300.0}}));
    EXPECT_TRUE(shown().empty());
}

TEST_F(Backgrndimg, AStopWithoutItsCameraOrThatThePresetMissedGoesOnAtOnce) {
    script.take();
    stop({50, -80, 250, 80}, 0, "cam2");
    stop({50, -80, 250, 80}, 1);
    EXPECT_THAT(script.take(), ElementsAre("continue 1", "continue 1"));
    EXPECT_TRUE(shown().empty());
}

TEST_F(Backgrndimg, ASheetWithoutSizeOrAnAxisWithoutSignIsNotGrabbed) {
    vorn::fillPixels(grab, grab.rect(), white);
    const test::Host::Settings restore{
        {"XDir", std::int16_t(1)}, {"YDir", std::int16_t(1)}, {"SheetW", 400.0}, {"SheetH", 300.0}};
    // One setting is zero at a time, and restore puts the others back before the next round. Calls
    // caused by the update itself are dropped by take(), so the list holds just what the stop
    // caused.
    for (const vorn::Setting& zero :
         test::Host::Settings{{"XDir", std::int16_t(0)}, {"YDir", std::int16_t(0)}, {"SheetW", 0.0}, {"SheetH", 0.0}}) {
        ASSERT_TRUE(host.update("bgi", {zero}));
        script.take();
        stop({50, -80, 250, 80});
        EXPECT_THAT(script.take(), ElementsAre("continue 1")) << zero.attribute;
        EXPECT_TRUE(shown().empty());
        ASSERT_TRUE(host.update("bgi", restore));
    }
}

TEST_F(Backgrndimg, WithAutoStopItLeavesAfterOneCycleUntilTheModeStartsAgain) {
    ASSERT_TRUE(host.update("bgi", {{"AutoStop", true}}));
    script.take();
    for (const char* posId : {"7", "9", "7"})
        stop({50, -80, 250, 80}, 0, "cam1", posId);
    // The third stop returns to position "7", which completes the cycle: it brings neither a grab
    // nor a continue, but the disabling.
    EXPECT_THAT(script.take(), ElementsAre("grab", "continue 1", "grab", "continue 1", "enable 0"));
    modeState = 0;
    mode.cbState();
    modeState = 5;
    mode.cbState();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("enable 1"));
}

TEST_F(Backgrndimg, ARefusedGrabTakesTheClientOutOfTheAutomaticMode) {
    script.refuse("grab");
    stop({50, -80, 250, 80});
    EXPECT_EQ(host.state("bgi"), "stFault");
    EXPECT_EQ(aborts, 1); // so that the mode does not wait for its continue
}

TEST_F(Backgrndimg, AChangeDuringAStopTakesTheClientOutOfTheStopAndAChangeBetweenStopsKeepsIt) {
    ASSERT_TRUE(host.update("bgi", {{"SheetOffsX", 120.0}}));
    EXPECT_EQ(aborts, 0);
    // Sent directly because stop() would also complete the grab, and the request has to be still
    // open when the setting changes.
    mode.cbStopped(
        iautoctrl::Stopped{.Cameras = test::rows("{SrcKey:string,CamRect:drect}{cam1,50:-80:250:80}"), .PosId = "7"});
    test::settle();
    ASSERT_TRUE(host.update("bgi", {{"SheetOffsX", 100.0}})); // while the grab is under way
    EXPECT_EQ(aborts, 1);
    EXPECT_EQ(host.state("bgi"), "stIdle");
}

TEST_F(Backgrndimg, ACaptureFaultAndTheModesCancelGoOnWithoutAPicture) {
    script.take();
    mode.cbStopped(
        iautoctrl::Stopped{.Cameras = test::rows("{SrcKey:string,CamRect:drect}{cam1,50:-80:250:80}"), .PosId = "7"});
    test::settle();
    capture.cbFault(std::exchange(grabber, {}));
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab", "continue 0")); // no picture is complete yet

    mode.cbStopped(
        iautoctrl::Stopped{.Cameras = test::rows("{SrcKey:string,CamRect:drect}{cam1,50:-80:250:80}"), .PosId = "8"});
    test::settle();
    // The mode leaves its running state while the second grab is open, so the grab is cancelled
    // before the continue goes out.
    modeState = 0;
    mode.cbState();
    test::settle();
    EXPECT_THAT(script.take(), ElementsAre("grab", "grab_cancel", "continue 0"));
}

TEST_F(Backgrndimg, ViewsShowTheWholePictureToTheClientsThatEnabledThem) {
    // The viewer's callback holds a reference to this list, so the list is declared first and
    // outlives the viewer.
    std::vector<vorn::Lpnt> refreshed;
    iimgview::Client viewer{{.cbRefresh = [&](const iimgview::Refresh& refresh) {
        for (const auto view : refresh.Views)
            refreshed.push_back(view[iimgview::ViewImage::Image].size());
    }}};
    test::connect(viewer, "bgi.views");
    const auto update = [&](vorn::Lpnt size) {
        vorn::Mrcrd views(iimgview::rdfView());
        views.append()
            .set(iimgview::View::Id, "small")
            .set(iimgview::View::ViewRect, vorn::Drect{0, 0, 100, 100})
            .set(iimgview::View::ImgSize, size);
        return test::answer(viewer, viewer.update(views));
    };
    EXPECT_EQ(update({4000, 3000}), -1); // larger than any picture
    ASSERT_EQ(update({400, 300}), 0);
    EXPECT_EQ(viewer.getViewlist(), vorn::Mstr{"small"});
    ASSERT_EQ(test::answer(viewer, viewer.enable({}, {"small", "other"})), 0);
    // A single entry arrives: "other" names no view and is passed over without failing the enable.
    EXPECT_THAT(refreshed, ElementsAre(vorn::Lpnt{0, 0})); // empty until a grab is pasted

    refreshed.clear();
    vorn::fillPixels(grab, grab.rect(), white);
    stop({50, -80, 250, 80});
    EXPECT_THAT(refreshed, ElementsAre(vorn::Lpnt{400, 300}));
}

} // namespace
