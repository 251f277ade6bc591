/*
 * Checks the ciregview object, which computes four register values per unit from two printed marks
 * and lists them beside their nominal values. Scripted units send the marks one by one; the view
 * keeps what each mark location reported and works out the rows when the record flagged as the
 * last one arrives. Rows exist just for available functions, and the browser's differences show
 * when units come, go or change.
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

constexpr std::string_view columns = "Pu:string,FctId:string,NomVal:double,ActVal:double,ValidState:string";

// Builds a record with one attempt, so success is 1 or 0. The flag last tells the view that the
// register marks are complete and can be evaluated.
iciunit::Measure mark(const vorn::Str& mloc, int16_t success, vorn::Dpnt deviation, bool last) {
    return {.MlocId = mloc, .Register = {1, success, deviation}, .RegisterReceived = last};
}

/// PU2 has its first mark at L1 and its second at L2; PU3 has one location for both.
struct RegisterView : ::testing::Test {
    test::ScriptedUnit pu2{"unit2", {3, 3, 3, 3, 1}};
    test::ScriptedUnit pu3{"unit3", {0, 0, 0, 0, 1}};
    // Locations and nominals are in place before the host starts. L1 also has an "imp" usage,
    // which must not disturb its "reg" role.
    bool located =
        (pu2.location("L1", "A", {{"reg", "first"}, {"imp", "left"}}), pu2.location("L2", "A", {{"reg", "second"}}),
         pu3.location("L5", "B", {{"reg", "first"}}), pu2.posNom = {10, 20}, pu2.defNom = {1, 2}, true);
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciregview.register]
        UsageReg = "reg"
        RegFirst = "first"
        RegSecond = "second"
        mcpUnit = [["PU2", "unit2"], ["PU3", "unit3"]]
        MeasBrwsIf = "list")"};
    test::Operator panel;

    auto& list() { return panel.listBrowser("list"); }
    void measure(test::ScriptedUnit& unit, const iciunit::Measure& m) {
        unit.port.cbMeasure(m);
        test::settle();
    }
};

TEST_F(RegisterView, ShowsTheFourValuesOfTwoMarksAsTheControllerComputesThem) {
    EXPECT_THAT(list().items(), ElementsAre("PU2")) << "PU3's register is down";
    measure(pu2, mark("L1", 1, {100, 40}, false));
    EXPECT_EQ(list().values({"PU2"}, "", columns),
              test::rows("{Pu:string,FctId:string,NomVal:double,ActVal:double,ValidState:string}"
                         "{PU2,ciuSPos,10,0,UNDEF}{PU2,ciuLPos,20,0,UNDEF}{PU2,ciuSDef,1,0,UNDEF}"
                         "{PU2,ciuLDef,2,0,UNDEF}"))
        << "one mark alone shows nothing";
    (void)list().takeValueDiff();
    // The positions are the mean of both marks: (100 + 60) / 2 = 80 and (40 + 80) / 2 = 60. The
    // other two are half the second minus the first: (60 - 100) / 2 = -20 and (80 - 40) / 2 = 20.
    measure(pu2, mark("L2", 1, {60, 80}, true));
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU2"));
    EXPECT_EQ(list().values({"PU2", "PU9"}, "", columns),
              test::rows("{Pu:string,FctId:string,NomVal:double,ActVal:double,ValidState:string}"
                         "{PU2,ciuSPos,10,80,VALID}{PU2,ciuLPos,20,60,VALID}{PU2,ciuSDef,1,-20,VALID}"
                         "{PU2,ciuLDef,2,20,VALID}"));

    // The failed first mark is noted but not flagged as last, so the old values stay on show for
    // now.
    measure(pu2, mark("L1", 0, {100, 40}, false));
    measure(pu2, {.MlocId = "L2"});
    EXPECT_EQ(list().values({"PU2"}, "", "ActVal:double,ValidState:string"),
              test::rows("{ActVal:double,ValidState:string}{80,VALID}{60,VALID}{-20,VALID}{20,VALID}"))
        << "a record without register counts is no mark";
    // This mark succeeded, yet the set contains the failed one from L1, and all four values turn
    // invalid.
    measure(pu2, mark("L2", 1, {60, 80}, true));
    EXPECT_EQ(list().values({"PU2"}, "", "ActVal:double,ValidState:string"),
              test::rows("{ActVal:double,ValidState:string}{0,INVALID}{0,INVALID}{0,INVALID}{0,INVALID}"))
        << "a mark without success";
}

TEST_F(RegisterView, AUnitComesWithItsFirstAvailableFunctionAndOneLocationServesBothMarks) {
    (void)list().items();
    (void)list().takeListDiff();
    // Set before the state, so that the nominal is there when the unit enters the list.
    pu3.posNom = {7, 8};
    // Only the second function, ciuLPos, becomes available, which is enough for the unit to be
    // listed with a single row.
    pu3.set({0, 3, 0, 0, 1});
    const auto diff = list().takeListDiff();
    EXPECT_THAT(diff.added, ElementsAre("PU3"));
    EXPECT_THAT(list().takeValueDiff(), IsEmpty());
    // The one location stands for both marks, so the mean is (30 + 30) / 2 = 30, next to the
    // nominal 8.
    measure(pu3, mark("L5", 1, {10, 30}, true));
    EXPECT_EQ(list().values({"PU3"}, "", columns),
              test::rows("{Pu:string,FctId:string,NomVal:double,ActVal:double,ValidState:string}"
                         "{PU3,ciuLPos,8,30,VALID}"))
        << "only the available function has a row";
    (void)list().takeValueDiff();

    pu3.set({0, 0, 0, 0, 1});
    EXPECT_THAT(list().takeListDiff().removed, ElementsAre("PU3"));
    // ciuLDef falls from 3 to 1: it stays available, so the list holds, but the unit's values are
    // announced.
    pu2.set({3, 3, 3, 1, 1});
    EXPECT_THAT(list().takeValueDiff(), ElementsAre("PU2")) << "any change of a state";
    // Closing removes the unit although its functions were still available.
    pu2.close();
    EXPECT_THAT(list().takeListDiff().removed, ElementsAre("PU2"));
    EXPECT_THAT(list().items(), IsEmpty());
}

} // namespace
