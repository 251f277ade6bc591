#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"

#include <gmock/gmock.h>

#include <algorithm>
#include <string>
#include <vector>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace Ad = iciunit::AdjustData;

/// Two units, selected in the unit list, under the enable switch of the impression and the left anilox motor's keys.
struct SelectedUnitControls : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {1, 1, 1, 1, 3}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 0}};
    bool devices = (withDevice(pu1), withDevice(pu2), true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciunitsel.unitsel]
        UnitList = ["PU1", "PU2"]
        spSelect = "select"
        UnitBrwsIf = "units"

        [cienactrl.enable]
        FctSet = ["ciuImp", "ciuSPos"]
        scpSelect = "select"
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        EnableActIf = "enable"
        EnableDspIf = "enabled"

        [ciadjctrl.anilox]
        Dir = -1
        IncrSmall = 5
        IncrLarge = 50
        FctId = "ciuImp"
        DeviceId = "ciuAnlxLAdj"
        ActiveLock = true
        scpSelect = "select"
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        DevicePosIf = "position"
        FwrdLaActIf = "fwdlarge"
        FwrdSmActIf = "fwdsmall"
        RvrsLaActIf = "revlarge"
        RvrsSmActIf = "revsmall")"};
    test::Operator panel;

    static void withDevice(test::ScriptedUnit& unit) {
        unit.adjust.append().set(Ad::DevId, vorn::Str("ciuAnlxLAdj")).set(Ad::Position, 100.0);
    }

    void select(const vorn::Str& unit) { ASSERT_EQ(panel.listBrowser("units").select(unit), 0); }
    vorn::Str enabled() { return panel.text("enabled").value(); }
    vorn::Str position() { return panel.text("position").value(); }
    bool keysEnabled() {
        bool all = true, any = false;
        for (const char* key : {"fwdlarge", "fwdsmall", "revlarge", "revsmall"}) {
            all = all && panel.activator(key).enabled();
            any = any || panel.activator(key).enabled();
        }
        EXPECT_EQ(all, any) << "the four keys go together";
        return all;
    }
};

TEST_F(SelectedUnitControls, TheSwitchShowsAndTogglesTheSetOfTheSelectedUnit) {
    pu1.enable[0].set(iciunit::EnableData::Enable, false); // ciuSPos
    pu1.port.cbEnable();
    test::settle();
    EXPECT_EQ(enabled(), "ON") << "the impression is enabled, the side is not";
    EXPECT_EQ(panel.activator("enable").press(), 0);
    EXPECT_THAT(pu1.script.take(), ElementsAre("enable ciuImp,ciuSPos "));

    pu1.script.refuse("enable");
    EXPECT_EQ(panel.activator("enable").press(), 0);
    EXPECT_THAT(pu1.script.take(), ElementsAre("enable ciuImp,ciuSPos "));
    EXPECT_EQ(host.state("enable"), "stIdle") << "a refusal ends the toggle";

    for (auto row : pu1.enable)
        row.set(iciunit::EnableData::Enable, false);
    pu1.port.cbEnable();
    test::settle();
    EXPECT_EQ(enabled(), "OFF");
    pu1.script.refuse("enable", false);
    EXPECT_EQ(panel.activator("enable").press(), 0);
    EXPECT_THAT(pu1.script.take(), ElementsAre("enable  ciuImp,ciuSPos"));

    pu2.set({0, 0, 0, 0, 0});
    EXPECT_EQ(enabled(), "OFF") << "another unit's state changes nothing";
    select("PU2");
    EXPECT_EQ(enabled(), "UNDEF") << "PU2 defines none of the set";
    EXPECT_FALSE(panel.activator("enable").enabled());
}

TEST_F(SelectedUnitControls, AKeyMovesTheDeviceOfTheSelectedUnitAndTheDisplayFollows) {
    select("PU2");
    EXPECT_EQ(position(), "100");
    EXPECT_TRUE(keysEnabled());
    EXPECT_EQ(panel.activator("fwdsmall").press(), 0);
    EXPECT_THAT(pu2.script.take(), ElementsAre("adjust ciuAnlxLAdj -5")) << "the device, in its own direction";
    EXPECT_EQ(position(), "95") << "until the unit reports";
    pu2.adjust[0].set(Ad::Position, 96.0);
    pu2.port.cbAdjust();
    test::settle();
    EXPECT_EQ(position(), "96");

    pu2.script.refuse("adjust");
    EXPECT_EQ(panel.activator("revlarge").press(), 0);
    EXPECT_THAT(pu2.script.take(), ElementsAre("adjust ciuAnlxLAdj 50"));
    EXPECT_EQ(position(), "96") << "a refused step moves nothing";
    EXPECT_EQ(host.state("anilox"), "stIdle");

    select("PU1");
    EXPECT_EQ(position(), "100");
    EXPECT_FALSE(keysEnabled()) << "PU1's impression works";
    pu1.set({1, 1, 1, 1, 1});
    EXPECT_TRUE(keysEnabled());
}

TEST_F(SelectedUnitControls, AnotherDeviceIsShownAndMovedFromItsOwnPosition) {
    pu2.adjust.append().set(Ad::DevId, vorn::Str("ciuAnlxRAdj")).set(Ad::Position, 200.0);
    select("PU2");
    ASSERT_TRUE(host.update("anilox", {{"DeviceId", vorn::Str("ciuAnlxRAdj")}}));
    test::settle();
    EXPECT_EQ(position(), "200");
    EXPECT_EQ(panel.activator("fwdsmall").press(), 0);
    EXPECT_THAT(pu2.script.take(), ElementsAre("adjust ciuAnlxRAdj -5"));
    EXPECT_EQ(position(), "195");
}

TEST_F(SelectedUnitControls, AUnitWithoutTheDeviceShowsNoPositionAndCannotBeMoved) {
    pu2.adjust = vorn::Mrcrd(iciunit::rdfAdjustData());
    pu2.close();
    pu2.open();
    select("PU2");
    EXPECT_EQ(position(), "");
    EXPECT_FALSE(keysEnabled());
}

/// Which states of the side register the locks keep the keys of one unit off in.
TEST(AdjustLocks, EachLockKeepsTheKeysOffInItsOwnStates) {
    struct Case {
        const char* lock;
        bool keyunit;
        std::vector<int16_t> lockedStates; ///< of the states 0 to 4, with sub-state 0
        bool lockedCorrecting;             ///< in state 1 with sub-state 1
    };
    const Case cases[] = {
        {"ActiveLock", false, {3, 4}, false}, {"AlarmLock", false, {4}, false}, {"KeyunitLock", true, {3}, false},
        {"KeyunitLock", false, {}, false},    {"AutoadjLock", false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.lock << (c.keyunit ? " in the key unit" : ""));
        test::ScriptedUnit pu1{"unit1", {0, 0, 0, 0, 0}};
        pu1.keyunit = c.keyunit;
        pu1.adjust.append().set(Ad::DevId, vorn::Str("ciuPosSAdj")).set(Ad::Position, 0.0);
        const std::string configuration = std::string(R"(
            [ciunitsel.unitsel]
            UnitList = ["PU1"]
            spSelect = "select"
            [ciadjctrl.side]
            IncrSmall = 1
            FctId = "ciuSPos"
            DeviceId = "ciuPosSAdj"
            scpSelect = "select"
            mcpUnit = [["PU1", "unit1"]]
            FwrdSmActIf = "fwdsmall"
            )") + c.lock + " = true\n";
        test::Host host{*cicontrol_plugin_getmodule(), configuration};
        test::Operator panel;
        for (int16_t state = 0; state <= 4; ++state) {
            pu1.set({state, 0, 0, 0, 0});
            const bool locked = std::ranges::find(c.lockedStates, state) != c.lockedStates.end();
            EXPECT_EQ(panel.activator("fwdsmall").enabled(), !locked) << "state " << state;
        }
        pu1.set({1, 0, 0, 0, 0}, {1, 0, 0, 0, 0});
        EXPECT_EQ(panel.activator("fwdsmall").enabled(), !c.lockedCorrecting) << "correcting";
    }
}

TEST_F(SelectedUnitControls, AnyUnitThatClosesEndsAPendingStepOrToggle) {
    select("PU2");
    pu2.script.hold("adjust");
    EXPECT_EQ(panel.activator("fwdsmall").press(), 0);
    EXPECT_EQ(host.state("anilox"), "stAdjust");
    pu1.close();
    EXPECT_EQ(host.state("anilox"), "stIdle");
    EXPECT_EQ(position(), "100") << "a step without an answer moves nothing";

    pu1.open();
    select("PU1");
    pu1.script.hold("enable");
    EXPECT_EQ(panel.activator("enable").press(), 0);
    EXPECT_EQ(host.state("enable"), "stEnable");
    pu2.close();
    EXPECT_EQ(host.state("enable"), "stIdle");
}

/// A real unit whose left anilox motor the keys move.
struct AniloxKeys : ::testing::Test {
    test::ScriptedMotor left{"anl"}, right{"anr"};
    bool placed = (left.position = 100, true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciregeval.regeval]
        spEval = "regeval"
        [ciimpeval.impeval]
        spEval = "impeval"
        [ciadjust.adjust2]
        spAdjust = "adjust2"
        [ciunit.pu2]
        PuId = "PU2"
        mcpAnilox = [["le", "anl"], ["ri", "anr"]]
        scpRegeval = "regeval"
        scpImpeval = "impeval"
        scpRegadj = "adjust2"
        spUnit = "unit2"

        [ciunitsel.unitsel]
        UnitList = ["PU2"]
        spSelect = "select"

        [ciadjctrl.anilox]
        Dir = -1
        IncrSmall = 5
        FctId = "ciuImp"
        DeviceId = "ciuAnlxLAdj"
        ActiveLock = true
        scpSelect = "select"
        mcpUnit = [["PU2", "unit2"]]
        DevicePosIf = "position"
        FwrdSmActIf = "fwdsmall")"};
    test::Operator panel;
};

TEST_F(AniloxKeys, AStepMovesTheUnitsMotorAndTheDisplayShowsWhereItStops) {
    EXPECT_EQ(panel.text("position").value(), "100");
    EXPECT_EQ(panel.activator("fwdsmall").press(), 0);
    EXPECT_THAT(left.script.take(), ElementsAre(testing::StartsWith("gotorel -5 ")));
    EXPECT_EQ(panel.text("position").value(), "95");
    left.position = 94.5;
    left.arrive();
    EXPECT_EQ(panel.text("position").value(), "94.5");
}

} // namespace
