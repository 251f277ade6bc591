/*
 * Tests the cistateview object, which reports the states of a configured set of functions over
 * several units. It offers a list with one row per function and unit, a text summing up the
 * sub-states, and an alarm text. Scripted units change their states, and the panel shows what
 * became of them. The set decides what counts: changes of functions outside it are not announced.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr std::string_view columns = "Pu:string,FctId:string,State:string,FctState:string,Enable:string";

struct StateView : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {1, 1, 1, 1, 1}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 1}};
    // No unit offers ciuOther, so its rows stand for a function that is missing everywhere.
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [cistateview.states]
        FctSet = ["ciuSPos", "ciuImp", "ciuOther"]
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        AlarmDspIf = "alarm"
        FctStateDspIf = "substate"
        StateBrwsIf = "list")"};
    test::Operator panel;

    auto& list() { return panel.listBrowser("list"); }
    vorn::Str alarm() { return panel.text("alarm").value(); }
    vorn::Str substate() { return panel.text("substate").value(); }
};

TEST_F(StateView, ShowsEveryFunctionOfTheSetPerUnit) {
    pu1.set({0, 1, 1, 1, 3}, {0, 0, 0, 0, 2});
    // Index 4 is the impression. Changing the entry alone tells nobody; cbEnable() announces it.
    pu1.enable[4].set(iciunit::EnableData::Enable, false);
    pu1.port.cbEnable();
    test::settle();
    EXPECT_THAT(list().items(), ElementsAre("PU1", "PU2"));
    EXPECT_EQ(list().values({"PU1", "PU9"}, "", columns),
              test::rows("{Pu:string,FctId:string,State:string,FctState:string,Enable:string}"
                         "{PU1,ciuSPos,DOWN,UNDEF,UNDEF}{PU1,ciuImp,ACTIVE,READY,OFF}{PU1,ciuOther,DOWN,UNDEF,UNDEF}"))
        << "a function not available, or not offered, has no sub-state or enable";
    // Sub-state 1 reads DEVIAT for the register function but SETUP for the impression, so the text
    // depends on the function as well as the number.
    pu2.set({4, 1, 1, 1, 2}, {1, 0, 0, 0, 1});
    EXPECT_EQ(list().values({"PU2"}, "", columns),
              test::rows("{Pu:string,FctId:string,State:string,FctState:string,Enable:string}"
                         "{PU2,ciuSPos,ALARM,DEVIAT,ON}{PU2,ciuImp,INACTIVE,SETUP,ON}{PU2,ciuOther,DOWN,UNDEF,UNDEF}"));
}

TEST_F(StateView, WorkingFunctionsDecideTheSubStateAndAnyAlarmIsShown) {
    EXPECT_EQ(substate(), "UNDEF") << "all available and idle";
    EXPECT_EQ(alarm(), "OFF");
    pu1.set({3, 1, 1, 1, 1}, {2, 0, 0, 0, 0});
    EXPECT_EQ(substate(), "READY") << "the working side wins over the idle impression";
    // Two functions work now, PU1's side with sub-state 2 and PU2's impression with 1. The one
    // that is not ready decides.
    pu2.set({1, 1, 1, 1, 3}, {0, 0, 0, 0, 1});
    EXPECT_EQ(substate(), "PROCESS");
    pu2.set({1, 1, 1, 1, 4}, {0, 0, 0, 0, 1});
    EXPECT_EQ(alarm(), "ON");
    // All states are 1, so the available functions count. Some have sub-state 2 and others 1, and
    // again the less advanced ones decide.
    pu2.set({1, 1, 1, 1, 1}, {2, 0, 0, 0, 1});
    pu1.set({1, 1, 1, 1, 1}, {1, 0, 0, 0, 2});
    EXPECT_EQ(substate(), "PROCESS") << "without working functions, the available ones";
    EXPECT_EQ(alarm(), "OFF");
}

TEST_F(StateView, TheReferenceUnitsRegisterOnlyRaisesTheAlarm) {
    // Closing and opening after the change lets the view connect anew and meet the unit as the
    // reference.
    pu1.keyunit = true;
    pu1.close();
    pu1.open();
    // An alarm with sub-state 0 on the side: the alarm must show, while the sub-state is left to
    // PU2's working impression with 2.
    pu1.set({4, 1, 1, 1, 1}, {0, 0, 0, 0, 0});
    pu2.set({1, 1, 1, 1, 3}, {0, 0, 0, 0, 2});
    EXPECT_EQ(substate(), "READY") << "PU1's side takes no part";
    EXPECT_EQ(alarm(), "ON");
}

TEST_F(StateView, OnlyAChangedRecordOfTheSetIsAnnounced) {
    (void)list().items();
    (void)list().takeValueDiff();
    // Repeats the present states, so no record differs; the next call changes ciuLPos alone.
    pu1.set({1, 1, 1, 1, 1}, {0, 0, 0, 0, 0});
    pu1.set({1, 3, 1, 1, 1}, {0, 1, 0, 0, 0});
    EXPECT_THAT(list().takeValueDiff(), IsEmpty()) << "ciuLPos is not in the set";
    pu2.set({1, 1, 1, 1, 2});
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU2"));
    // The unit's rows remain when it closes, but its functions now read DOWN, which is a change to
    // announce.
    pu2.close();
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU2"));
    EXPECT_EQ(list().values({"PU2"}, "", "State:string")->get(0, vorn::Field<vorn::Str>{"State"}), "DOWN");
}

} // namespace
