/*
 * Checks the ciimotview object, which lists printing units with the distance each of their motors
 * last travelled and a moving flag. Scripted motors are given a position and started or stopped;
 * the view takes the position at both moments and shows the difference. The values are then read
 * through the panel's list browser and compared with whole rows.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;

// Just the left motors have a Move column here, so a moving right anilox leaves no mark in the
// row.
constexpr std::string_view columns = "Pu:string,PosAniloxR:double,PosAniloxL:double,PosPrintcylR:double,"
                                     "PosPrintcylL:double,MoveAniloxL:int16,MovePrintcylL:int16";

/// PU1's four motors; PU2's left anilox only.
struct MotorView : ::testing::Test {
    test::ScriptedMotor aniloxR{"a1r"}, aniloxL{"a1l"}, printcylR{"p1r"}, printcylL{"p1l"}, aniloxL2{"a2l"};
    // The comma expression runs before the host is built, so the view meets a motor already under
    // way at 50. The bool merely carries the side effects.
    bool moving = (printcylL.position = 50, printcylL.moving = true, true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciimotview.motors]
        mcpAniloxR = [["PU1", "a1r"], ["PU2", "a2r"]]
        mcpAniloxL = [["PU1", "a1l"], ["PU2", "a2l"]]
        mcpPrintcylR = [["PU1", "p1r"], ["PU2", "p2r"]]
        mcpPrintcylL = [["PU1", "p1l"], ["PU2", "p2l"]]
        MotBrwsIf = "list")"};
    test::Operator panel;

    auto& list() { return panel.listBrowser("list"); }
    // The position is set before each change of the moving flag, because the view reads it at that
    // moment; settling in between lets it see both ends.
    void travel(test::ScriptedMotor& motor, double from, double to) {
        motor.position = from;
        motor.setMoving(true);
        test::settle();
        motor.position = to;
        motor.setMoving(false);
        test::settle();
    }
};

TEST_F(MotorView, ShowsEachMotorsLastTravelAndWhetherItMoves) {
    EXPECT_THAT(list().items(), ElementsAre("PU1", "PU2"));
    // Travel is end minus start: 35 - 10 = 25. The right anilox, still moving from 7, has no
    // finished travel and shows 0.
    travel(aniloxL, 10, 35);
    aniloxR.position = 7;
    aniloxR.setMoving(true);
    test::settle();
    EXPECT_EQ(list().values({"PU1", "PU9"}, "", columns),
              test::rows("{Pu:string,PosAniloxR:double,PosAniloxL:double,PosPrintcylR:double,PosPrintcylL:double,"
                         "MoveAniloxL:int16,MovePrintcylL:int16}{PU1,0,25,0,0,0,1}{PU9,0,0,0,0,0,0}"))
        << "a name that is no unit still has its row";

    // 80 - 50 = 30, counted from where the view first met the motor.
    printcylL.position = 80;
    printcylL.setMoving(false);
    travel(aniloxL, 40, 42);
    // The jump from 42 to 60 happens at rest, so the travel stays at 42 - 40 = 2.
    aniloxL.position = 60;
    aniloxL.setMoving(true);
    test::settle();
    EXPECT_EQ(list().values({"PU1"}, "", "PosAniloxL:double,PosPrintcylL:double"),
              test::rows("{PosAniloxL:double,PosPrintcylL:double}{2,30}"))
        << "a new move keeps the last travel; the one under way at the start counts from there";
    aniloxL.port.close();
    test::settle();
    EXPECT_EQ(list().values({"PU1"}, "", "PosAniloxL:double")->get(0, vorn::Field<double>{"PosAniloxL"}), 0.0);
    EXPECT_EQ(list().select("PU1"), 0) << "selecting is accepted";
}

TEST_F(MotorView, WaitsWhileAUnitLacksAMotor) {
    EXPECT_EQ(host.state("motors"), "stOperational");
    // PU2 still has a left anilox entry but no left print cylinder, which is enough for the fault.
    ASSERT_TRUE(host.update("motors", {{"mcpPrintcylL", vorn::Mstrpair{{"PU1", "p1l"}}}}));
    EXPECT_EQ(host.state("motors"), "stRscFault");
    // With PU2 gone from both left lists the object runs again, although the right lists still
    // name it.
    ASSERT_TRUE(host.update("motors", {{"mcpAniloxL", vorn::Mstrpair{{"PU1", "a1l"}}}}));
    EXPECT_EQ(host.state("motors"), "stOperational");
    EXPECT_THAT(list().items(), ElementsAre("PU1"));
}

} // namespace
