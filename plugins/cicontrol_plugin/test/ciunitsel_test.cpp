/*
 * Works a ciunitsel object from both ends: a panel operator uses its unit browser, and a string
 * client of its select port hears which unit is chosen. A selection accepted in the browser has to
 * reach the client, while a refused one leaves no trace. Updating the configuration puts the
 * selection back to the first unit.
 */
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

struct UnitSelection : ::testing::Test {
    test::Host host{*cicontrol_plugin_getmodule(), R"(
        [ciunitsel.unitsel]
        KeyUnit = "PU1"
        UnitList = ["PU1", "PU2", "PU3"]
        PrintForm = [{PuId = "PU1", PfId = "F1", ColorId = "cyan"}, {PuId = "PU2", PfId = "F2", ColorId = "none"}]
        PrintColor = [{ColorId = "cyan", Value = [0, 255, 255]}]
        ImpFormCfg = [{PfId = "F1", ImpId = "soft"}]
        spSelect = "select"
        UnitBrwsIf = "units")"};
    test::Operator panel;
    vorn::Mstr heard;
    istrin::Client watcher{{.cbValue = [this](const vorn::Str& unit) { heard.push_back(unit); }}};

    UnitSelection() { test::connect(watcher, "select"); }

    auto& units() { return panel.listBrowser("units"); }
};

TEST_F(UnitSelection, ListsEveryUnitWithItsColourImpressionFormAndKeyFlag) {
    EXPECT_THAT(units().items(), ElementsAre("PU1", "PU2", "PU3"));
    // The rows follow the order of the names asked for, not that of the unit list. PU1 finds its
    // colour and, through form F1, its impression form "soft"; PU3 has no print form.
    const auto rows = units().values({"PU3", "PU1", "PU9"}, "", "Pu:string,Color:rgb24,Imp:string,KeyUnit:bool");
    ASSERT_TRUE(rows);
    EXPECT_EQ(*rows, test::rows("{Pu:string,Color:rgb24,Imp:string,KeyUnit:bool}"
                                "{PU3,170:170:170,UNDEF,0}{PU1,0:255:255,soft,1}"))
        << "a unit without a form, colour or impression form shows the defaults; an unknown name no row";
    EXPECT_EQ(watcher.getValue(), "PU1") << "the first unit is selected";
}

TEST_F(UnitSelection, SelectingTellsTheClientsOnceAndRefusesAnUnknownUnit) {
    EXPECT_EQ(units().select("PU2"), 0);
    // The unit that loses the selection is reported along with the one that gains it.
    EXPECT_THAT(units().takeStateDiff(), ElementsAre("PU1", "PU2"));
    EXPECT_EQ(units().states(), (std::map<vorn::Str, int>{{"PU1", 0}, {"PU2", 1}, {"PU3", 0}}));
    EXPECT_EQ(units().select("PU2"), 0);
    EXPECT_EQ(units().select("PU9"), -1);
    EXPECT_EQ(units().selectAll(), -1);
    test::settle();
    // One entry, though PU2 was selected twice; the refused calls add none.
    EXPECT_THAT(heard, ElementsAre("PU2"));
    EXPECT_EQ(watcher.getValue(), "PU2");

    // PU2's colour id "none" had no value before; this table makes it red.
    ASSERT_TRUE(host.update("unitsel", {{"PrintColor", test::rows("{ColorId:string,Value:rgb24}{none,255:0:0}")}}));
    test::settle();
    EXPECT_EQ(watcher.getValue(), "PU1") << "a new job starts again at the first unit";
    const auto rows = units().values({"PU2"}, "", "Color:rgb24");
    EXPECT_EQ(rows->get(0, vorn::Field<vorn::rgb24>{"Color"}), vorn::rgb(0xFF, 0, 0));
}

} // namespace
