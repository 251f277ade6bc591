/*
 * Checks where a selected camera looks on a printed sheet, in the plain geometry functions and in
 * the display object built on such values. The geometry tests turn motor positions into sheet
 * coordinates and find the repeat under a point. The display tests simulate X, Y and zoom motors
 * for two cameras, announce the selected camera by an event and read the texts from a panel. Each
 * of them calls configure() before anything else, because the fixture's constructor sets up no
 * objects.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/camera/sheet_view.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;
using vistral::AxisSigns;
using vistral::Repeat;
using vistral::StepRepeat;

TEST(SheetView, MotorPositionsOnTheSheet) {
    // X counts from the middle of the sheet: -150 + 300 = 150. A negative sign turns the position
    // first: 150 + 300 = 450. In the third case 50, the offset 100 and the half width 300 add up
    // to 450.
    EXPECT_EQ(vistral::sheetX(-150, {}, 0, 600), 150);
    EXPECT_EQ(vistral::sheetX(-150, {-1, 1}, 0, 600), 450);
    EXPECT_EQ(vistral::sheetX(-50, {1, -1}, 100, 600), 450);
    // The values fit half the height less the position, wrapped into the sheet: 200 - 100 = 100,
    // while 200 - 300 = -100 wraps to 300. At 200 the difference is 0, which is given as 400
    // unless the last argument is true.
    EXPECT_EQ(vistral::sheetY(100, {}, 400), 100);
    EXPECT_EQ(vistral::sheetY(300, {}, 400), 300);
    EXPECT_EQ(vistral::sheetY(-300, {-1, 1}, 400), 300);
    EXPECT_EQ(vistral::sheetY(200, {}, 400), 400); // half the height is the height
    EXPECT_EQ(vistral::sheetY(200, {}, 400, true), 0);
}

TEST(SheetView, TheRepeatUnderAPoint) {
    struct Case {
        StepRepeat layout;
        double x, y;
        std::optional<Repeat> repeat;
    };
    // The plain layout has columns of 300 and rows of 200, with row 1 at y from 200 to 400; each
    // variant below changes one value of it.
    const StepRepeat plain{.sheetW = 600, .sheetH = 400, .numX = 2, .numY = 2};
    StepRepeat channel = plain, shifted = plain, staggered = plain, bounded = plain;
    channel.chaWidth = 20;
    // The second column moves down by 50, so its row 1 covers 150 to 350, and y = 380 falls into
    // row 2 of the following sheet. The first column stays, and there 380 is still row 1.
    shifted.offsetY = 50;
    // The row at y = 100 starts 100 further right: its first column covers 100 to 400, so x = 350
    // is still in column 1 and x = 50 in none.
    staggered.offsetX = 100;
    // The bound leaves 500 of the width: column 1 covers 100 to 350, and x = 360 is already in
    // column 2.
    bounded.boundLeft = 100;
    for (const auto& [layout, x, y, repeat] : {
             Case{plain, 150, 100, Repeat{1, 2}}, // rows count the other way along the sheet
             Case{plain, 450, 300, Repeat{2, 1}},
             Case{plain, 300, 400, Repeat{2, 1}},   // the upper edge is the lower edge of the next sheet
             Case{channel, 100, 395, std::nullopt}, // in the channel
             Case{shifted, 450, 380, Repeat{2, 2}}, // below the shifted column: the next sheet's
             Case{shifted, 150, 380, Repeat{1, 1}}, Case{staggered, 50, 100, std::nullopt}, // left of the shifted row
             Case{staggered, 350, 100, Repeat{1, 2}}, Case{bounded, 50, 100, std::nullopt},
             Case{bounded, 360, 100, Repeat{2, 2}}, // columns of 250
         }) {
        const auto found = vistral::repeatAt(layout, vistral::repeatRects(layout), x, y);
        // Ends the test when just one side has a repeat, so that below, a found repeat guarantees
        // an expected one to compare with.
        ASSERT_EQ(found.has_value(), repeat.has_value()) << x << " " << y;
        if (found) {
            EXPECT_EQ(std::pair(found->column, found->row), std::pair(repeat->column, repeat->row)) << x << " " << y;
        }
    }
}

/// Two cameras with X, Y and zoom motors: camA at (-150, 100) with zoom 4, camB at (0, 200) with zoom 2, both with
/// a field of 800 by 600 at zoom 1, on a sheet of 600 by 400 in two columns and two rows.
struct Vlcamdisplay : testing::Test {
    // The settings are appended behind the display's own keys and so belong to its table; they
    // must be further keys of that table.
    void configure(std::string_view settings = "ShowStepRepeat = true") {
        static constexpr const char* motors = R"(
            [motorsim.{0}x]
            MotCtrl = "{0}.x"
            NoLimit = false
            MinPos = -300
            MaxPos = 300
            StartPos = {1}
            [motorsim.{0}y]
            MotCtrl = "{0}.y"
            NoLimit = false
            MaxPos = 400
            StartPos = {2}
            [motorsim.{0}zoom]
            MotCtrl = "{0}.zoom"
            NoLimit = false
            MinPos = 1
            StartPos = {3})";
        // Only the motor template passes through fmt::format. The braces of the display's inline
        // tables would be read as replacement fields, so that text is joined on as it is.
        host.configure(std::string(R"(modules = ["vistral_plugin"])") + fmt::format(motors, "camA", -150, 100, 4) +
                       fmt::format(motors, "camB", 0, 200, 2) + R"(
            [vlcamdisplay.display]
            SelectEvt = "CamSel"
            XDir = [{Id = "camA", Direction = 1}, {Id = "camB", Direction = 1}]
            YDir = [{Id = "camA", Direction = 1}, {Id = "camB", Direction = 1}]
            DsplDir = [{Id = "camA", Direction = 1}, {Id = "camB", Direction = 1}]
            SheetW = 600
            SheetH = 400
            NumX = 2
            NumY = 2
            CopCtrl = "copctrl"
            XMotor = [["camA", "camA.x"], ["camB", "camB.x"]]
            YMotor = [["camA", "camA.y"], ["camB", "camB.y"]]
            mcpZmot = [["camA", "camA.zoom"], ["camB", "camB.zoom"]]
            ViewSize = [{Id = "camA", ViewSize = [800, 600]}, {Id = "camB", ViewSize = [800, 600]}]
            XPosIf = "x"
            YPosIf = "y"
            RepeatXDspIf = "column"
            RepeatYDspIf = "row"
            XRangeIf = "width"
            YRangeIf = "height"
            )" + std::string(settings));
        // A failure here leaves configure() but not the calling test, as a fatal assertion returns
        // from the function that contains it.
        ASSERT_EQ(selection.status(selection.port.event_register("CamSel", "camA")), 0);
    }

    /// X, Y, column, row, width and height as shown.
    std::vector<vorn::Str> shown() {
        std::vector<vorn::Str> texts;
        for (const char* display : {"x", "y", "column", "row", "width", "height"})
            texts.push_back(panel.text(display).value());
        return texts;
    }

    // Moves a motor past the display, through a client of its own, and gives it a second of clock
    // time to arrive; the longest way asked for is the zoom from 2 to 100.
    void move(const char* motor, double position) {
        imotor::Client client;
        test::connect(client, motor);
        ASSERT_EQ(test::answer(client, client.gotoabs(position, 1)), 0);
        clock.advance(1s);
    }

    vorn::ManualClock clock;
    test::PressHost host;
    test::ProcessOwner selection;
    test::Operator panel;
};

using Texts = std::vector<vorn::Str>;

TEST_F(Vlcamdisplay, ShowsWhereTheSelectedCameraLooks) {
    configure();
    ASSERT_EQ(host.state("display"), "stIdle");
    // For camA, X is -150 + 300 = 150 and the field at zoom 4 is 800 / 4 = 200 by 600 / 4 = 150.
    // The point lies in the left column and in the lower half, which is row 2.
    EXPECT_EQ(shown(), (Texts{" 150", " 100", "(1)", "(2)", "200", "150"}));
    EXPECT_EQ(panel.text("x").info(), "0:600");
    EXPECT_EQ(panel.text("width").info(), "0:600");
    EXPECT_EQ(panel.text("height").info(), "0:400");

    ASSERT_EQ(selection.status(selection.port.notify("CamSel", "camB")), 0);
    EXPECT_EQ(shown(), (Texts{" 300", " 400", "(2)", "(1)", "400", "300"}));
    // Zoom 50 would make the field 16 wide; the unchanged 400 shows that the display follows the
    // selected camera's motor.
    move("camA.zoom", 50); // another camera's zoom
    EXPECT_EQ(shown()[4], "400");
    move("camB.zoom", 100); // 8 wide, less than a twentieth of the sheet
    EXPECT_EQ(shown()[4], "30");
    // The height has the same lower limit: 600 / 100 = 6 is raised to 400 / 20 = 20.
    EXPECT_EQ(shown()[5], "20");
    move("camB.x", -10);
    EXPECT_EQ(shown()[0], " 290");
    // From 300 to 290 the point crosses the border between the columns, since x = 300 itself
    // belongs to column 2.
    EXPECT_EQ(shown()[2], "(1)");
}

TEST_F(Vlcamdisplay, TurningTheRepeatsOnShowsThemAndASingleColumnHasNone) {
    configure("ShowStepRepeat = false");
    EXPECT_EQ(shown()[2], "");
    ASSERT_TRUE(host.update("display", {{"ShowStepRepeat", true}}));
    EXPECT_EQ(shown()[2], "(1)");
    EXPECT_EQ(shown()[3], "(2)");
    ASSERT_TRUE(host.update("display", {{"NumX", 1}}));
    EXPECT_EQ(shown()[2], "");
}

TEST_F(Vlcamdisplay, AnEmptiedZoomListIsAFaultUntilItIsFilledAgain) {
    configure();
    // The empty list is accepted as a setting and shows up as a fault state, unlike an invalid
    // sign, which refuses the update.
    ASSERT_TRUE(host.update("display", {{"mcpZmot", vorn::Mstrpair{}}}));
    EXPECT_EQ(host.state("display"), "stFault");
    // An entry for camA, the selected camera, is enough to leave the fault; camB has no zoom motor
    // in this list.
    ASSERT_TRUE(host.update("display", {{"mcpZmot", vorn::Mstrpair{{"camA", "camA.zoom"}}}}));
    EXPECT_EQ(host.state("display"), "stIdle");
}

TEST_F(Vlcamdisplay, AMotorWithoutASignOfOneIsRefused) {
    configure();
    // The motor "camA.x" exists, but XDir has no row for camC, so the missing sign is what refuses
    // the update.
    EXPECT_FALSE(host.update("display", {{"XMotor", vorn::Mstrpair{{"camC", "camA.x"}}}}));
}

} // namespace
