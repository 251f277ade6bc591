// zeldisplay on a real X server. The test is the image-view server, and looks at the screen.

#include "platform/testing/display.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "tests/system/testing/sample_program.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/zel/display/testing/view_server.hpp"

#include <gmock/gmock.h>

// Last, because of its macros.
#include <X11/Xutil.h>

namespace zel::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

/// A white desktop, which the programs that are started from now on use.
class Desktop {
public:
    // The variables are set in the test's own environment, which programs inherit when they start,
    // so a Desktop has to exist before them. A new background shows only once the window is
    // cleared, and XSync waits until the server has done both.
    Desktop() {
        setenv("DISPLAY", mServer.name().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        XSetWindowBackground(x(), root(), 0xFFFFFF);
        XClearWindow(x(), root());
        XSync(x(), False);
    }

    /// As 0xRRGGBB.
    unsigned long pixel(int column, int row) const {
        XImage* image = XGetImage(x(), root(), column, row, 1, 1, AllPlanes, ZPixmap);
        const unsigned long colour = XGetPixel(image, 0, 0);
        XDestroyImage(image);
        return colour;
    }

    void coverAndUncover() const {
        // The cover spans 0 to 499 both ways and so includes the pixel at 300, 300 that the test
        // reads afterwards. Destroying it exposes what lies below, which the program then has to
        // draw again.
        const Window cover = XCreateSimpleWindow(x(), root(), 0, 0, 500, 500, 0, 0, 0x00FF00);
        XMapRaised(x(), cover);
        XDestroyWindow(x(), cover);
        XSync(x(), False);
    }

private:
    ::Display* x() const { return mConnection.get(); }
    Window root() const { return DefaultRootWindow(x()); }

    // Declared before the connection, which needs its name to open and must be closed before the
    // server goes.
    test::Display mServer;
    std::unique_ptr<::Display, int (*)(::Display*)> mConnection{XOpenDisplay(mServer.name().c_str()), XCloseDisplay};
};

class DisplayProgram : public ::testing::Test {
protected:
    test::Broker broker;
    vorn::RemotePorts remotePorts;
    // Optional so that a test can replace it: emplace destroys the old server before it constructs
    // the new one, which to the program is a restart.
    std::optional<ViewServer> server{std::in_place, "views", vorn::Mstr{"view1", "view2"}};
    SampleConfig config = SampleConfig("display.cfg").set("Dsp_scpImgview", "views");
};

TEST_F(DisplayProgram, ShowsItsViewThroughACoverAResizeAndARestartOfTheServer) {
    const Desktop desktop;
    SampleProgram display("zeldisplay", "display",
                          config.set("Dsp_ScreenPosX", "100")
                              .set("Dsp_ScreenPosY", "50")
                              .set("Dsp_ScreenWidth", "1024")
                              .set("Dsp_ScreenHeight", "768")
                              .set("Dsp_Gamma", "2.0"));
    // left is the screen column where the picture starts. The picture is centred: (1024 - 1000) /
    // 2 = 12 and (768 - 700) / 2 = 34, added to the window's corner at 100, 50.
    const auto showAfterEnable = [&](int left) {
        display.await("the request", [&] { return !server->enables.empty(); });
        // The exchange empties the list, so the next call waits for a new request instead of
        // finding this one.
        EXPECT_THAT(std::exchange(server->enables, {}), ElementsAre("off view2 on view1"));
        server->refresh(7, {{"view1", plainImage(1000, 700, {.green = 64, .red = 128})}});
        // Gamma 2.0 turns red 128 into 255 * sqrt(128 / 255), about 180 or B4, and green 64 into
        // about 127 or 7F. This is the bottom right pixel; the checks below take the top left one,
        // the black margins and the desktop beside the window.
        display.await("the picture", [&] { return desktop.pixel(left + 999, 50 + 34 + 699) == 0xB47F00; });
        EXPECT_EQ(desktop.pixel(left, 50 + 34), 0xB47F00);
        EXPECT_EQ(desktop.pixel(left - 1, 50 + 34), 0);
        EXPECT_EQ(desktop.pixel(left, 50 + 33), 0);
        EXPECT_EQ(desktop.pixel(99, 50), 0xFFFFFF);
    };
    showAfterEnable(100 + 12);

    desktop.coverAndUncover();
    display.await("the repaint", [&] { return desktop.pixel(300, 300) == 0xB47F00; });

    ConfigClient transactions("display.config");
    ASSERT_EQ(transactions.transact({{"Display", "display", "Width"}}, int16_t{1100}), 0);
    // At a width of 1100 the margin is (1100 - 1000) / 2 = 50, and the program must ask for its
    // view again.
    showAfterEnable(100 + 50);

    server.emplace("views", vorn::Mstr{"view1", "view2"});
    showAfterEnable(100 + 50);

    EXPECT_EQ(display.stop(), 0) << display.errors();
    EXPECT_THAT(display.output(), HasSubstr("DispApp::setAttributes() mDsp returned 0"));
    EXPECT_THAT(display.output(), ::testing::Not(HasSubstr("ERROR")));
}

TEST_F(DisplayProgram, EndsWithAStatusThatSaysWhatIsWrong) {
    const auto expectEnd = [](const SampleConfig& file, int status, const char* complaint) {
        SampleProgram display("zeldisplay", "display", file);
        ASSERT_TRUE(test::runUntil([&] { return !display.running(); })) << complaint;
        EXPECT_EQ(display.exitStatus(), status) << complaint;
        EXPECT_THAT(display.output(), HasSubstr(complaint));
    };
    const Desktop desktop;
    // The cases change copies, so config still has its gamma and width for the calls further down.
    expectEnd(SampleConfig(config).remove("Dsp_Gamma"), 1, "Dsp_Gamma");
    expectEnd(SampleConfig(config).set("Dsp_ScreenWidth", "20000"), 2,
              "main(): An exception occurred (SDL_SetVideoMode() failed).");

    // The X server still runs, but programs started from here on are not told where. With the x11
    // driver still demanded SDL itself fails; once that is lifted as well, the complaint is a
    // different one.
    unsetenv("DISPLAY");
    expectEnd(config, 2, "The SDL back-end could not be started.");
    unsetenv("SDL_VIDEODRIVER");
    setenv("WAYLAND_DISPLAY", "none", 1);
    expectEnd(config, 2, "there is no screen");
}

} // namespace
} // namespace zel::testing
