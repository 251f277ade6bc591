#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/register_unit.hpp"
#include "plugins/cicontrol_plugin/test/scripted_measurement.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

/// The state and register views over a real unit PU2 that registers against PU1 by two marks.
struct ViewsOfAUnit : ::testing::Test {
    test::ScriptedMeasurement meas{"meas"};
    test::ScriptedMotor side{"mside"}, length{"mlength"}, skew{"mskew"};
    bool located = (meas.addLocation("L1", {"PU1", "PU2"}, {{"reg", "first"}}),
                    meas.addLocation("L2", {"PU1", "PU2"}, {{"reg", "second"}}), true);
    test::Host host{*cicontrol_plugin_getmodule(), test::registerUnitConfig() + R"(
        [cistateview.states]
        FctSet = ["ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef", "ciuImp"]
        mcpUnit = [["PU2", "unit2"]]
        AlarmDspIf = "alarm"
        FctStateDspIf = "substate"
        StateBrwsIf = "states"

        [ciregview.register]
        UsageReg = "reg"
        RegFirst = "first"
        RegSecond = "second"
        mcpUnit = [["PU2", "unit2"]]
        MeasBrwsIf = "register")"};
    test::Operator panel;
    iciunit::Client unit;

    ViewsOfAUnit() { test::connect(unit, "unit2"); }

    void measureBoth(vorn::Dpnt first, vorn::Dpnt second, int16_t success = 5) {
        meas.measure("L1", {{"PU2", 5, success, first}, {"PU1", 5, 5, {0, 0}}});
        meas.measure("L2", {{"PU2", 5, 5, second}, {"PU1", 5, 5, {0, 0}}});
        for (auto* motor : {&side, &length, &skew})
            if (motor->moving)
                motor->arrive();
    }
    vorn::Mrcrd register_() {
        return panel.listBrowser("register")
            .values({"PU2"}, "", "FctId:string,ActVal:double,ValidState:string")
            .value();
    }
};

TEST_F(ViewsOfAUnit, ShowTheRegisterThatTheUnitMeasuresAndItsAlarm) {
    EXPECT_THAT(panel.listBrowser("register").items(), testing::ElementsAre("PU2"));
    ASSERT_EQ(test::answer(unit, unit.activate({}, {"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef"})), 0);
    EXPECT_EQ(panel.text("substate").value(), "PROCESS");
    measureBoth({100, 40}, {60, 80});
    EXPECT_EQ(register_(), test::rows("{FctId:string,ActVal:double,ValidState:string}"
                                      "{ciuSPos,80,VALID}{ciuLPos,60,VALID}{ciuSDef,-20,VALID}{ciuLDef,20,VALID}"));
    EXPECT_EQ(panel.text("alarm").value(), "OFF");

    measureBoth({100, 40}, {60, 80}, 0);
    EXPECT_EQ(panel.text("alarm").value(), "ON") << "no valid measurement";
    EXPECT_EQ(register_(), test::rows("{FctId:string,ActVal:double,ValidState:string}"
                                      "{ciuSPos,0,INVALID}{ciuLPos,0,INVALID}{ciuSDef,0,INVALID}{ciuLDef,0,INVALID}"));
    EXPECT_EQ(panel.listBrowser("states").values({"PU2"}, "", "State:string")->get(0, vorn::Field<vorn::Str>{"State"}),
              "ALARM");
}

} // namespace
