/*
 * Checks the ciimpview object, which lists the units having an impression function and gives one
 * row per lane with the latest measurement. Scripted units supply locations, states and
 * measurements, and the panel's list browser delivers the rows. Its list and value differences
 * tell which units came, went or changed since they were last taken, so several tests empty them
 * first.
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

constexpr std::string_view columns = "Pu:string,Lane:string,ValidState:string,StddevFtAct:double,StddevFtNom:double,"
                                     "CovrgHt1Act:double,CovrgHt2Act:double";

/// PU1's impression works on two lanes; PU2 has none available.
struct ImpressionView : ::testing::Test {
    test::ScriptedUnit pu1{"unit1", {1, 1, 1, 1, 3}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 0}};
    // Runs before the host starts, so the lanes are known by then. I1 and I3 both lie on "right",
    // which makes two lanes out of PU1's three locations.
    bool located = (pu1.location("I1", "right", {{"imp", "right"}}), pu1.location("I2", "left", {{"imp", "left"}}),
                    pu1.location("I3", "right", {{"imp", "right"}}), pu2.location("I4", "mid", {{"imp", "mid"}}), true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciimpview.impression]
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        MeasBrwsIf = "list")"};
    test::Operator panel;

    auto& list() { return panel.listBrowser("list"); }
    // Sends the record straight through the unit's callback. Beside the counts the values are
    // fixed: 1.5 for the deviation, 0.25 and 0.75 for the two heights.
    void measure(test::ScriptedUnit& unit, const vorn::Str& mloc, int16_t total, int16_t success) {
        unit.port.cbMeasure({.MlocId = mloc, .Impression = {total, success, 1.5, 0.25, 0.75}});
        test::settle();
    }
};

TEST_F(ImpressionView, ShowsEveryLaneOfAWorkingImpression) {
    EXPECT_THAT(list().items(), ElementsAre("PU1"));
    measure(pu1, "I2", 3, 2);
    // No success out of three: the lane "right" turns INVALID and its values read 0, although the
    // record carried some.
    measure(pu1, "I3", 3, 0);
    EXPECT_EQ(list().values({"PU1", "PU2"}, "", columns),
              test::rows("{Pu:string,Lane:string,ValidState:string,StddevFtAct:double,StddevFtNom:double,"
                         "CovrgHt1Act:double,CovrgHt2Act:double}"
                         "{PU1,right,INVALID,0,0,0,0}{PU1,left,VALID,1.5,0,0.25,0.75}"))
        << "one row per lane, in the locations' order; PU2 is not listed";

    (void)list().takeValueDiff();
    // The state stays at 3; setting the sub-state to 0 is enough to clear both lanes, and they are
    // announced as one changed unit.
    pu1.set({1, 1, 1, 1, 3}, {0, 0, 0, 0, 0});
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU1"));
    EXPECT_EQ(list().values({"PU1"}, "", "ValidState:string"), test::rows("{ValidState:string}{UNDEF}{UNDEF}"))
        << "an idle impression has no measurement";
}

TEST_F(ImpressionView, AUnitComesAndGoesWithItsImpressionFunction) {
    (void)list().items();
    // Going from 0 to 1 makes the function available and adds the unit, but measuring needs state
    // 3.
    pu2.set({1, 1, 1, 1, 1});
    EXPECT_THAT(list().takeListDiff().added, ElementsAre("PU2"));
    EXPECT_EQ(list().values({"PU2"}, "", "Lane:string,ValidState:string"),
              test::rows("{Lane:string,ValidState:string}{mid,UNDEF}"))
        << "its lanes are made when the function becomes available";
    measure(pu2, "I4", 2, 2);
    EXPECT_THAT(list().takeValueDiff(), IsEmpty()) << "only a working impression is measured";

    // From 1 to 3 the unit is already listed, so its values change and the list does not.
    pu2.set({1, 1, 1, 1, 3});
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU2"));
    EXPECT_THAT(list().takeListDiff().added, IsEmpty());
    // Back at 0 the unit leaves the list, and asking for it by name yields no rows.
    pu2.set({1, 1, 1, 1, 0});
    EXPECT_THAT(list().takeListDiff().removed, ElementsAre("PU2"));
    EXPECT_EQ(list().values({"PU2"}, "", "Lane:string")->size(), 0U);
    pu1.close();
    EXPECT_THAT(list().items(), IsEmpty());
}

} // namespace
