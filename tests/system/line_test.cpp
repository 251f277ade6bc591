// The whole line, from the frames of two simulated cameras to the combined results and views of ccmproc.

#include "ifaces/vistral_ifc/iimgview.hpp"
#include "ifaces/zel_ifc/iccmsens.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "tests/system/testing/line_fixture.hpp"
#include "zel/src/frmw/testing/rig.hpp"

namespace zel::testing {
namespace {

using ::testing::ElementsAre;
namespace Defect = izelresult::Defect;

/// The share of a rectangle of the picture, which shows `shown`, that has the flaws' blue.
double blueShare(const vorn::image& picture, const vorn::Drect& shown, const vorn::Drect& part) {
    // Each pixel is mapped by its centre into the coordinates of `shown`, and only centres inside
    // `part` are counted, its edges included. If no centre falls inside, the result is 0.0 / 0, a
    // NaN, for which both > and < are false, so a check in either direction fails.
    int blue = 0, all = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            // With 200 units shown across 100 pixels, pixel 0 lies at x0 + 1 and pixel 99 at x0 +
            // 199.
            const double atX = shown.x0 + (x + 0.5) * shown.width() / picture.width();
            const double atY = shown.y0 + (y + 0.5) * shown.height() / picture.height();
            if (atX < part.x0 || atX > part.x1 || atY < part.y0 || atY > part.y1)
                continue;
            const vorn::rgb24 colour = picture.pixel(x, y);
            // Blue has to exceed red by more than 128, so white and grey, where the two are equal,
            // don't count.
            blue += colour.blue > colour.red + 128;
            ++all;
        }
    return double(blue) / all;
}

// Looks at row 0 only, so the caller must have a defect that has begun. A failed ASSERT leaves
// this function but not the test that called it.
void expectImageOfItsPlace(const vorn::Mrcrd& defects) {
    const vorn::image picture = defects[0][Defect::Image];
    const vorn::Drect shown = defects[0][Defect::ImgRect], place = defects[0][Defect::Rect];
    ASSERT_EQ(picture.kind(), vorn::ImageKind::Bgr);
    EXPECT_LE(picture.width(), LineClient::imageSize.x);
    EXPECT_LE(picture.height(), LineClient::imageSize.y);
    EXPECT_GT(defects[0][Defect::ImgScale], 0);
    // The two shares work as a pair: the defect's own rectangle is mostly blue while the whole
    // picture is mostly not, which an image of the wrong place or one filled with blue would not
    // meet.
    EXPECT_GT(blueShare(picture, shown, place), 0.75);
    EXPECT_LT(blueShare(picture, shown, shown), 0.25);
}

TEST_F(Line, RunsFromTheLayoutToACombinedDefectWithItsImageAndStops) {
    client.awaitOpen();
    EXPECT_EQ(client.ctrl.getState(), izelctrl::State::Off);
    EXPECT_EQ(answer(client.ctrl, client.ctrl.format_train()), -1);
    client.sendMask();
    EXPECT_EQ(client.sens.getSensVersion(), 1);
    EXPECT_FALSE(client.result.isopen());
    client.runUp();
    // ElementsAre wants the exact sequence, so a state that is skipped, repeated or out of order
    // fails.
    EXPECT_THAT(client.states, ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10));
    client.learn();
    // These formats pass before any flaw is painted; the count of begun defects further down
    // covers them too, so a false alarm here would show there.
    client.awaitFormats(10);

    press.paintFlaws({spot});
    const izelresult::Result found = client.awaitDefect();
    expectFlawAt(spot, found);
    EXPECT_EQ(found.DefectBeg[0][Defect::Id], "0");
    EXPECT_EQ(found.DefectBeg[0][Defect::Strategy], vorn::Mstr{"pixcomp"});
    EXPECT_NEAR(found.DefectBeg[0][Defect::Value].get(0, iccmsens::Flaw::Size), spot.width() * spot.height(), 2.5);
    expectImageOfItsPlace(found.DefectBeg);

    press.paintFlaws({});
    // The end is reported under the Id that the defect began with, "0".
    await("the defect's end", [&] { return client.results.back().DefectEnd == vorn::Mstr{"0"}; });
    size_t begun = 0;
    // The first result sets the number to start from, and each later one must be one higher: after
    // 7 come 8 and 9, so a lost or doubled format fails.
    for (int32_t format = client.results.front().Format; const izelresult::Result& result : client.results) {
        EXPECT_EQ(result.Format, format++);
        EXPECT_TRUE(result.Aligned);
        begun += result.DefectBeg.size();
    }
    EXPECT_EQ(begun, 1);

    client.stop();
    EXPECT_TRUE(std::ranges::count(client.states, izelctrl::State::PrepOff));
    // The results close when the channels stop inspecting, which may come after the control port has reopened.
    await("the results to close", [&] { return !client.result.isopen(); });
}

TEST_F(Line, AFlawAcrossTheSeamIsOneDefectWithOneImage) {
    client.startInspecting();
    // Reaches from -4 to 4 and so lies on both sides of x = 0; two defects, one for each half,
    // would not match the whole rectangle.
    const vorn::Drect flaw{-4, 30, 4, 36};
    press.paintFlaws({flaw});
    const izelresult::Result found = client.awaitDefect();
    expectFlawAt(flaw, found);
    expectImageOfItsPlace(found.DefectBeg);
}

TEST_F(Line, TheLiveViewShowsBothCamerasAndFollowsItsMotors) {
    const vorn::Drect left{-70, -10, -50, 10}, right{30, 40, 50, 60};
    press.paintFlaws({left, right});
    client.awaitOpen();
    client.runUp();

    // Declared ahead of `views`, whose handlers write to them by reference, so that they outlive
    // it.
    vorn::Drect shown;
    vorn::image picture;
    iimgview::Client views{
        {.cbUpdate =
             [&](const iimgview::Update& update) {
                 // The rectangle and the picture arrive through separate callbacks and may not
                 // belong together for a moment, which is why the checks below are repeated by
                 // await rather than made once.
                 for (const auto view : update.Views)
                     if (view[iimgview::View::Id] == "view1")
                         shown = view[iimgview::View::ViewRect];
             },
         .cbRefresh =
             [&](const iimgview::Refresh& refresh) { picture = refresh.Views.get(0, iimgview::ViewImage::Image); }}};
    imotor::Client zoom, across;
    constexpr double fullSpeed = 1;
    views.attach("ccm.view");
    zoom.attach("ccm.view1.zoom");
    across.attach("ccm.view1.x");
    await("the view", [&] { return views.isopen() && zoom.isopen() && across.isopen(); });
    ASSERT_EQ(answer(views, views.enable({}, {"view1"})), 0);
    const auto shows = [&](const vorn::Drect& flaw) { return blueShare(picture, shown, flaw) > 0.8; };

    ASSERT_EQ(answer(zoom, zoom.gotoabs(2.0, fullSpeed)), 0);
    // The width shown is 400 / zoom: 200 at 2.0, enough for both flaws, which span -70 to 50, and
    // 50 at 8.0.
    await("both flaws", [&] { return std::abs(shown.width() - 200) < 0.1 && shows(left) && shows(right); });

    ASSERT_EQ(answer(zoom, zoom.gotoabs(8.0, fullSpeed)), 0);
    await("the close-up", [&] { return std::abs(shown.width() - 50) < 0.1; });
    ASSERT_EQ(answer(across, across.gotoabs(-60, fullSpeed)), 0);
    // The view is centred on the motor's position: at -60 with a width of 50 it begins at -60 - 25
    // = -85, and the left flaw, -70 to -50, lies within it.
    await("the left flaw", [&] { return std::abs(shown.x0 + 85) < 0.1 && shows(left); });
}

} // namespace
} // namespace zel::testing
