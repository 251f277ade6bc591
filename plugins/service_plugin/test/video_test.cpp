// The video camera page in a machine edit: live images of the selected camera, turned to preview the changes.
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

namespace {

/// A camera that delivers the same picture at every grab.
struct Camera {
    // The default member initialisers run before this body, so the port already has its grab
    // handler when it is put at the address.
    explicit Camera(const vorn::Str& address) { test::serveAt(port, address); }

    // Counts the requests, which lets a test tell a running live image from a stopped one.
    int grabs = 0;
    // Two pixels of different brightness side by side are the smallest picture on which a half
    // turn can be seen.
    vorn::image picture{vorn::ImageKind::Bgr, 2, 1, std::array<std::uint8_t, 6>{1, 1, 1, 9, 9, 9}};
    // The request is answered first and the picture follows as a separate callback with the same
    // client context, both within the call.
    iimgcpt::Server port{{.grab = [this](const vorn::cltpctxt& client) {
        ++grabs;
        client.respond(0);
        port.cbDone(client.context(), picture);
    }}};
};

class Video : public testing::Test {
protected:
    // Declared before the edit, so the grab address is served before the page is built and looks
    // for it.
    Camera camera{"grab.top"};
    // Only camTop has a grab channel. The extra row gives camSide a rotation of 90, a value that
    // is neither 0 nor a half turn.
    test::PageEdit edit{R"(
        [servicevideo.video]
        SysArch = "System"
        CamselEvt = "CamSel"
        DataPort = "database"
        scpCopCtrl = "copctrl"
        spCtrl = "video.ctrl"
        mcpGrab = [["camTop", "grab.top"]]
        ImagePosCamAct = "video.posact"
        ImagePosCamDsp = "video.posdsp"
        DisplayCamIf = "video.camera"
        PressDirectAct = "video.diract"
        PressDirectDsp = "video.dirdsp"
        DisplayMonIf = "video.monitor"
    )",
                        {{"video", "video.ctrl"}},
                        R"(
        [System.Camera]
        rows = [{Id = "camSide", Rotate = 90}]
    )"};
    // Stands in for the owner of the CamSel event, through which the tests choose the camera.
    test::ProcessOwner selector;
    test::Operator& panel = edit.panel;

    // The camera's picture after a half turn: the two pixels have changed places.
    const vorn::image turned{vorn::ImageKind::Bgr, 2, 1, std::array<std::uint8_t, 6>{9, 9, 9, 1, 1, 1}};

    // Refreshes the display before reading it, so that the picture reflects the turns made up to
    // now and not an earlier one.
    vorn::image shown(const char* display) { return panel.display(display).refresh().picture(); }
};

// The two buttons act on different displays. The position button turns both the camera and the
// monitor image, the direction button the monitor image alone. That is why the second press leaves
// the camera image as it was.
TEST_F(Video, GrabsTheSelectedCameraWhileAnEditRunsAndPreviewsTheTurns) {
    EXPECT_EQ(selector.status(selector.port.event_register("CamSel", "camTop")), 0);
    EXPECT_EQ(panel.text("video.posdsp").value(), "INACTIVE");
    EXPECT_EQ(panel.text("video.dirdsp").value(), "ACTIVE"); // camTop's transform and the cameras without one
    ASSERT_EQ(edit.begin(), 0);
    // Waiting for a second grab proves that the page keeps asking while the edit runs and doesn't
    // stop after one picture.
    ASSERT_TRUE(test::runUntil([&] { return camera.grabs >= 2; }));
    EXPECT_EQ(shown("video.camera"), camera.picture);
    EXPECT_EQ(panel.activator("video.posact").press(), 0);
    EXPECT_EQ(shown("video.camera"), turned);
    EXPECT_EQ(shown("video.monitor"), turned);
    EXPECT_EQ(panel.activator("video.diract").press(), 0);
    EXPECT_EQ(shown("video.camera"), turned);
    EXPECT_EQ(shown("video.monitor"), camera.picture); // the two turns cancel
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(shown("video.camera"), camera.picture); // the load takes the turn as the camera's own
    const int grabs = camera.grabs;
    // The edit is over, so the count must stand still. The wait is meant to run out, and the test
    // therefore takes at least these one and a half seconds.
    EXPECT_FALSE(test::runUntil([&] { return camera.grabs > grabs; }, std::chrono::milliseconds(1500)));
    // The press turned camTop from 0 to 180. The camSide row began with 90 and is expected to hold
    // 0, so the write also reaches cameras that aren't selected.
    EXPECT_EQ(edit.db.text({"System", "Camera"}, "Id:string,Rotate:int16"), "{camTop,180}{camBot,0}{camSide,0}");
    EXPECT_EQ(edit.db.text({"System", "CoTransf"}, "Id:string,Dim:string,Direction:int16"), "{camTop,D,-1}");
}

TEST_F(Video, TracesTheGrabChannelsTheDisplaysAndTheButtons) {
    // Checked before the traces are taken below, because the channel opens while the page starts
    // and its line would be gone afterwards.
    EXPECT_TRUE(edit.host.traced(".mcpGrab_cbOpen chn="));
    EXPECT_EQ(selector.status(selector.port.event_register("CamSel", "camTop")), 0);
    ASSERT_EQ(edit.begin(), 0);
    ASSERT_TRUE(test::runUntil([&] { return camera.grabs >= 1; }));
    edit.host.takeTraces();
    EXPECT_EQ(panel.activator("video.posact").press(), 0);
    EXPECT_EQ(panel.activator("video.diract").press(), 0);
    // Called only for its effect: fetching the picture makes the monitor display trace its
    // request. The picture itself isn't needed.
    shown("video.monitor");
    EXPECT_EQ(panel.text("video.posdsp").refresh().value(), "ACTIVE");
    EXPECT_EQ(panel.text("video.dirdsp").refresh().value(), "INACTIVE");
    const vorn::Mstr lines = edit.host.takeTraces();
    for (const char* text :
         {".ImagePosCamAct_onActivate", ".servicevideo_camera_SwitchImagePos", ".PressDirectAct_onActivate",
          ".DisplayMonIf_onGetValue(): ", ".servicevideo_camera_GetImageRot", ".servicevideo_monitor_GetImageRot",
          ".servicevideo_camera_GetImagePos", ".servicevideo_camera_GetPressDirection"})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
}

// camBot is a known camera, so its position is shown, but without a channel the picture stays
// empty. An id that no camera has leaves the position text empty too.
TEST_F(Video, ShowsNoImageOfACameraWithoutGrabChannel) {
    EXPECT_EQ(selector.status(selector.port.event_register("CamSel", "camBot")), 0);
    EXPECT_TRUE(panel.display("video.monitor").refresh().picture().empty());
    EXPECT_EQ(panel.text("video.posdsp").value(), "INACTIVE");
    EXPECT_EQ(selector.status(selector.port.notify("CamSel", "none")), 0);
    test::settle();
    EXPECT_EQ(panel.text("video.posdsp").refresh().value(), ""); // no such camera
}

// The turn is meant for camTop, whose row has been deleted. A write by row number would hit
// camBot, which has moved to the front. The expected rows show that camBot stays at 0, that camNew
// keeps its 180 and that no row is created again for camTop.
TEST_F(Video, WritesEachCameraIntoTheRowsOfItsId) {
    EXPECT_EQ(selector.status(selector.port.event_register("CamSel", "camTop")), 0);
    ASSERT_EQ(edit.db.erase({"System", "Camera"}, "[]\nId\ncamTop"), 0);
    ASSERT_EQ(edit.db.insert({"System", "Camera"}, test::rows("{Id:string,Rotate:int16}{camNew,180}")), 0);
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(edit.apply(), 0); // camTop's row is gone, and every row after it moved up
    EXPECT_EQ(panel.activator("video.posact").press(), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(edit.db.text({"System", "Camera"}, "Id:string,Rotate:int16"), "{camBot,0}{camSide,0}{camNew,180}");
}

} // namespace
