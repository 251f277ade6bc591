/*
 * Tests the cirnomview object, which shows the four register nominals of the unit selected on the
 * panel. A ciunitsel object in the same host provides the selection, and scripted units hold the
 * nominals and announce changes. The tests compare both the texts shown and which displays were
 * sent a new value.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_unit.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct NominalView : ::testing::Test {
    // The third and fourth functions are at 0, so width and skew stay empty even though defNom
    // holds values for them.
    test::ScriptedUnit pu1{"unit1", {3, 1, 0, 0, 1}};
    test::ScriptedUnit pu2{"unit2", {1, 1, 1, 1, 1}};
    bool nominals = (pu1.posNom = {10, 20.5}, pu1.defNom = {1, 2}, pu2.posNom = {10, -3}, pu2.defNom = {4, 5}, true);
    // The two objects meet at the address "select": one serves the selection there, the other
    // follows it.
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciunitsel.unitsel]
        UnitList = ["PU1", "PU2"]
        spSelect = "select"
        UnitBrwsIf = "units"

        [cirnomview.nominals]
        scpSelect = "select"
        mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
        SPosDspIf = "side"
        LPosDspIf = "length"
        SDefDspIf = "width"
        LDefDspIf = "skew")"};
    test::Operator panel;

    std::vector<vorn::Str> shown() {
        std::vector<vorn::Str> texts;
        for (const char* display : {"side", "length", "width", "skew"})
            texts.push_back(panel.text(display).value());
        return texts;
    }
    // Reading takes the pending values away, so a call names just the displays updated since the
    // one before.
    vorn::Mstr announced() {
        vorn::Mstr names;
        for (const char* display : {"side", "length", "width", "skew"})
            if (!panel.text(display).takeValues().empty())
                names.push_back(display);
        return names;
    }
};

TEST_F(NominalView, ShowsTheNominalsOfTheSelectedUnitsAvailableFunctions) {
    EXPECT_THAT(shown(), ElementsAre("10", "20.5", "", ""));
    (void)announced();
    ASSERT_EQ(panel.listBrowser("units").select("PU2"), 0);
    EXPECT_THAT(shown(), ElementsAre("10", "-3", "4", "5"));
    // Both units have 10 as their first nominal, so switching units leaves the side display alone.
    EXPECT_THAT(announced(), ElementsAre("length", "width", "skew")) << "the side reads as before";

    pu1.posNom = {99, 99};
    pu1.port.cbRegPosNom();
    test::settle();
    EXPECT_THAT(announced(), IsEmpty()) << "PU1 is not selected";
    // Just the first half of the pair changes, so the width follows and the skew keeps its 5.
    pu2.defNom = {6, 5};
    pu2.port.cbRegDefNom();
    test::settle();
    EXPECT_THAT(shown(), ElementsAre("10", "-3", "6", "5"));
    pu2.set({0, 0, 0, 0, 1});
    EXPECT_THAT(shown(), ElementsAre("", "", "", ""));
    // Makes the functions available again, so that the empty texts below are due to the closed
    // unit and not to state 0.
    pu2.set({1, 1, 1, 1, 1});
    pu2.close();
    EXPECT_THAT(shown(), ElementsAre("", "", "", "")) << "a closed unit shows nothing";
}

} // namespace
