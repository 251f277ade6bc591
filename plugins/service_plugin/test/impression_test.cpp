// The impression page in a machine edit: one value for the selected cells of a column, and the default set.
#include "plugins/service_plugin/test/edit.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Runs one page under the manager. Its control address stands twice, as `spCtrl` in the
// configuration and beside the page's name in the tools list, and the two must agree for the
// manager to reach the page.
class Impression : public testing::Test {
protected:
    test::PageEdit edit{R"(
        [serviceai.ai]
        SysArch = "System"
        SelArch = "Selection"
        DataPort = "database"
        spCtrl = "ai.ctrl"
        PressureTable = "ai.table"
        PressureInput = "ai.input"
        NAvMeasInput = "ai.nav"
        CycleTimeInput = "ai.cycle"
    )",
                        {{"ai", "ai.ctrl"}}};
    // Refers into `edit`, so it has to be declared after it.
    test::Operator& panel = edit.panel;

    // The stored sets as text, one pair of braces per row, with the columns in the order named
    // here; the last figure is 1 for the default set.
    vorn::Str sets() {
        return edit.db.text({"Selection", "AIImpressionSets"},
                            "SetId:string,PRW:double,PDZ:double,AniloxFwd:double,Default:bool");
    }
};

TEST_F(Impression, SetsOneValueForTheSelectedCellsOfAColumn) {
    auto& table = panel.listBrowser("ai.table");
    auto& input = panel.fillin("ai.input");
    EXPECT_TRUE(table.items().empty()); // outside an edit
    EXPECT_EQ(panel.fillin("ai.nav").value(), "");
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_THAT(table.refresh().items(), ElementsAre("1", "2", "3"));
    EXPECT_EQ(panel.fillin("ai.nav").value(), "4");
    EXPECT_FALSE(input.enabled());
    EXPECT_EQ(table.select("0.2"), 0); // the heading selects every set
    EXPECT_TRUE(input.enabled());
    EXPECT_EQ(input.value(), ""); // the sets' anilox pressures differ
    // 1000 is refused and leaves the field usable; 120 is taken for the three selected sets and
    // shown with one decimal.
    EXPECT_EQ(input.type("1000"), -1);
    EXPECT_EQ(input.type("120"), 0);
    EXPECT_EQ(input.value(), "120.0");
    // Keys are row.column: the heading of column 2 selected 1.2 and 2.2 but left 1.3 in the next
    // column alone.
    EXPECT_EQ(table.states(vorn::Mstr{"1.2", "2.2", "1.3"}),
              (std::map<vorn::Str, int>{{"1.2", 1}, {"2.2", 1}, {"1.3", 0}}));
    EXPECT_EQ(table.select("2.3"), 0); // another column: only that set
    EXPECT_EQ(table.select("2.3"), 0); // and a second click deselects it
    EXPECT_FALSE(input.enabled());
    EXPECT_EQ(panel.fillin("ai.nav").type("11"), -1);
    // Hexadecimal is read as a number, so 0x0a is 10, just below the refused 11; the last check
    // finds 10 in the table.
    EXPECT_EQ(panel.fillin("ai.nav").type("0x0a"), 0);
    test::settle();
    // Drops the traces so far, so that the count below covers the selection of 3.4 alone. The
    // settling before it lets the writes of the earlier entries finish first.
    edit.traced("");
    EXPECT_EQ(table.select("3.4"), 0); // the only default, written at once
    test::settle();
    EXPECT_EQ(edit.traced(".enter_stEditWriteData"), 1);
    EXPECT_EQ(edit.ok(), 0);
    // The 120 typed under the heading reached all three sets, while the columns beside it kept
    // values that differ from set to set. Only s3 is the default, from the click on 3.4.
    EXPECT_EQ(sets(), "{s1,120,80,1,0}{s2,120,85,2,0}{s3,120,90,3,1}");
    EXPECT_TRUE(edit.host.traced(".serviceai_get_loadeddata :  3 : [board] prw=120.000000 pdz=90.000000 default"));
    EXPECT_EQ(edit.db.text({"System", "AIGlobal"}, "NAvMeas:int16,CycleTime:int32"), "{10,500}");
}

TEST_F(Impression, TracesTheTablesQueriesAndSelections) {
    auto& table = panel.listBrowser("ai.table");
    ASSERT_EQ(edit.begin(), 0);
    table.refresh();
    // Leaves only the lines of the selections and the state query below to be searched.
    edit.host.takeTraces();
    // The heading of column 2 selects rows 3, 2 and 1, then the click on 2.2 takes row 2 out
    // again. The click on 1.3 moves the selection to column 3, and the heading of column 4 changes
    // nothing, so 1.3 is still selected at the end.
    EXPECT_EQ(table.select("0.2"), 0);
    EXPECT_EQ(table.select("2.2"), 0);
    EXPECT_EQ(table.select("1.3"), 0);
    EXPECT_EQ(table.select("0.4"), 0);
    EXPECT_EQ(table.states(vorn::Mstr{"1.3", "2.3"}).at("1.3"), 1);
    // Taken once and searched for each text, so the order of the lines is not checked.
    const vorn::Mstr lines = edit.host.takeTraces();
    for (const char* text :
         {".PressureTable_onSelect(): 0.2", ".PressureTable_onSelect(): row:0 col2",
          ".serviceai_pressure_selectMulti : zeile 3 . select()",
          ".serviceai_pressure_selectMulti : zeile 2 . toggleSelect()",
          ".serviceai_pressure_selectMulti : zeile 1 . select()",
          ".serviceai_pressure_selectMulti : zeile2 . deselect()",
          ".serviceai_pressure_selectSingle : ueberschrift -> nix machen",
          ".PressureTable_onGetStateDiff : selCol=3, deselCol=2",
          ".PressureTable_onGetStateDiff: 1.3,1.2,2.3,2.2,3.3,3.2", ".PressureTable_onQryState : 1.3,2.3",
          ".serviceai_PressureTab_isSelected : Zelle 1.3 ist  selektiert()",
          ".serviceai_PressureTab_isSelected : Zelle 2.3 ist nicht selektiert()",
          ".PressureTable_onQryState : cont.insert(2.3, desel)"})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    EXPECT_EQ(edit.ok(), 0);
}

} // namespace
