// The sheet-inspection sets page in a machine edit: one value for all selected sets, in one parameter cell or the
// cells of a filter row.
#include "plugins/service_plugin/test/edit.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Selects sets in a list, then cells in the parameter or filter table, and types into one edit
// field that writes to every selected cell of every selected set. Selecting is a toggle: a second
// select of the same set or cell removes it, so the order of the select calls decides where an
// entry goes. The seeded sets a and b differ in JitterW and in their filter widths, which lets the
// tests tell a shared value from a mixed one.
class DovSets : public testing::Test {
protected:
    // Table keys are row and column, both from 1. Rows follow the head lists, so parameter row 2
    // is "jitter w" and filter row 2 is "width". Column 1 holds the head; the value is in column 2
    // of the parameter table, and Filter1 to Filter3 are in columns 2 to 4 of the filter table.
    test::PageEdit edit{R"(
        [servicedovset.sets]
        SysArch = "System"
        SelArch = "Selection"
        DataPort = "database"
        spCtrl = "sets.ctrl"
        MaxJitterW = 2
        DovParamTblHeads = ["gain", "jitter w", "jitter h", "ref size", "verify", "fluc", "fluc dist", "lum"]
        DovFilterTblHeads = ["descr", "width", "height", "contrast", "gain"]
        ServSelectDovSet = "sets.list"
        DovFilterTable = "sets.filters"
        DovParamTable = "sets.params"
        EnableSetIf = "sets.enable"
        DisableSetIf = "sets.disable"
        DovSetTextIf = "sets.text"
        DovSetNameIf = "sets.name"
        EditTableIf = "sets.edit"
    )",
                        {{"sets", "sets.ctrl"}},
                        R"(
        [Selection.DovSets]
        rows = [{SetId = "a", Type = "Dov"}, {SetId = "b", Type = "Dov"}]
        [Selection.DovSetsParam]
        rows = [{SetId = "a", SetName = "A", JitterW = 1}, {SetId = "b", SetName = "B", JitterW = 2}]
        [Selection.DovSetsFilter]
        rows = [
            {SetId = "a", Filter = "Filter1", Width = 3}, {SetId = "a", Filter = "Filter2", Width = 4},
            {SetId = "a", Filter = "Filter3", Width = 5}, {SetId = "b", Filter = "Filter1", Width = 3},
            {SetId = "b", Filter = "Filter2"}, {SetId = "b", Filter = "Filter3"},
        ]
    )"};
    test::Operator& panel = edit.panel;

    // Asks for a single row and reads row 0 of the answer, so the row named must exist in the
    // table. The column is given by its number as text.
    vorn::Str cell(test::ListBrowserControl& table, const char* row, const char* column) {
        return table.values({row}, "", fmt::format("ItemName:string,{}:string", column))->get<vorn::Str>(0, column);
    }
    // Limited to the sets a and b, which keeps the rows of other sets, such as std, out of the
    // comparison.
    vorn::Str widths() {
        return edit.db.text({"Selection", "DovSetsFilter"}, "SetId:string,Filter:string,Width:int16",
                            "[]\nSetId\na\nb");
    }
};

TEST_F(DovSets, EditOneValueOfAllSelectedSets) {
    auto& list = panel.listBrowser("sets.list");
    auto& params = panel.listBrowser("sets.params");
    auto& filters = panel.listBrowser("sets.filters");
    auto& value = panel.fillin("sets.edit");
    EXPECT_THAT(list.items(), ElementsAre("std", "a", "b"));
    EXPECT_EQ(cell(params, "2", "1"), ""); // outside an edit, heads included
    EXPECT_EQ(panel.text("sets.text").value(), "Name of Dov Set");
    ASSERT_EQ(edit.begin(), 0);
    EXPECT_EQ(list.select("a\nb"), 0);
    EXPECT_EQ(cell(params, "2", "1"), "jitter w");
    // The selected sets hold different values, so the shared cell stays empty until one entry
    // makes them equal.
    EXPECT_EQ(cell(params, "2", "2"), ""); // 1 and 2
    EXPECT_EQ(params.select("6.1"), 0);    // the register fluctuation: any decimal whole number, 0 off
    // Read as decimal despite the leading zero: 8 is not 0, so the cell shows 1. In 0x5 the
    // decimal number ends at the x, which leaves 0 and switches it off.
    EXPECT_EQ(value.type("08"), 0);
    EXPECT_EQ(cell(params, "6", "2"), "1");
    EXPECT_EQ(value.type("0x5"), 0);
    EXPECT_EQ(cell(params, "6", "2"), "0");
    EXPECT_EQ(params.select("2.1"), 0); // the head selects the value cell
    EXPECT_EQ(value.value(), "");
    // Above MaxJitterW, which is 2 here; the limit itself is accepted next.
    EXPECT_EQ(value.type("3"), -1);
    EXPECT_EQ(value.type("2"), 0);
    EXPECT_EQ(cell(params, "2", "2"), "2");

    // Selecting the head in column 1 selects the value cells of the whole row.
    EXPECT_EQ(filters.select("2.1"), 0); // the widths of the three filters
    EXPECT_EQ(filters.states(vorn::Mstr{"2.2", "2.3", "2.4"}),
              (std::map<vorn::Str, int>{{"2.2", 1}, {"2.3", 1}, {"2.4", 1}}));
    EXPECT_EQ(params.states(vorn::Mstr{"2.2"}).at("2.2"), 0); // a filter cell deselects the parameter cell
    EXPECT_EQ(value.type("100"), -1);
    // The entry is cut to 16 bits before the range check: 65537 becomes 1 and passes, although the
    // smaller 100 was refused.
    EXPECT_EQ(value.type("65537"), 0);
    EXPECT_EQ(cell(filters, "2", "3"), "1");
    EXPECT_EQ(value.type("12"), 0);
    EXPECT_EQ(value.value(), "12");
    EXPECT_EQ(filters.select("2.3"), 0); // a selected cell leaves the selection
    // Filter cells do take hexadecimal, so this is 16. It goes to Filter1 and Filter3 only, since
    // 2.3, the cell of Filter2, has just left the selection and keeps 12.
    EXPECT_EQ(value.type("0x10"), 0);
    EXPECT_EQ(filters.select("1.2"), 0); // the description takes no entry

    // Toggles a off, so the name typed below reaches b only and a keeps the name A.
    EXPECT_EQ(list.select("a"), 0); // b alone
    EXPECT_EQ(panel.activator("sets.enable").press(), 0);
    EXPECT_EQ(panel.fillin("sets.name").type("Bee"), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(widths(), "{a,Filter1,16}{a,Filter2,12}{a,Filter3,16}{b,Filter1,16}{b,Filter2,12}{b,Filter3,16}");
    EXPECT_EQ(
        edit.db.text({"Selection", "DovSetsParam"}, "SetId:string,SetName:string,JitterW:int16", "[]\nSetId\na\nb"),
        "{a,A,2}{b,Bee,2}");
    EXPECT_EQ(edit.db.text({"Selection", "DovSetsParam"}, "RegFluc:bool", "[]\nSetId\na\nb"), "{0}{0}");
    EXPECT_EQ(edit.db.text({"Selection", "DovSets"}, "SetId:string,Enable:bool"), "{std,1}{a,1}{b,1}");
}

TEST_F(DovSets, TracesTheSelectionTheCellsAndTheEntries) {
    auto& filters = panel.listBrowser("sets.filters");
    ASSERT_EQ(edit.begin(), 0);
    // Takes away the lines traced while the edit began, so the ones collected below come from the
    // steps of this test.
    edit.host.takeTraces();
    EXPECT_EQ(panel.listBrowser("sets.list").select("a\nb"), 0);
    EXPECT_EQ(panel.listBrowser("sets.params").select("3.1"), 0);
    EXPECT_EQ(panel.listBrowser("sets.params").select("3.2"), 0); // deselects
    // The row number may be hexadecimal too: this is row 2, column 1, and selects 2.2 to 2.4. The
    // next select removes 2.3, and the entry then reaches 2.4, which is Filter3.
    EXPECT_EQ(filters.select("0x2.1"), 0);
    EXPECT_EQ(filters.select("2.3"), 0);
    EXPECT_EQ(panel.fillin("sets.edit").type("12"), 0);
    EXPECT_EQ(panel.activator("sets.enable").press(), 0);
    const vorn::Mstr lines = edit.host.takeTraces();
    // Each text has to occur somewhere in the trace; neither the order nor the number of the lines
    // is checked.
    for (const char* text :
         {".ServSelectDovSet_onSelect", ".servicedovset_select(): Key= b", ".DovParamTable_onSelect(): 3.1",
          ".DovParamTable_onSelect(): select row=3", ".servicedovset_make_str()  key=3.2",
          ".DovFilterTable_onSelect(): 0x2.1", ".servicedovset_get_row_col()  row=2  col=1",
          ".servicedovset_add_mstr()  key=2.4", ".servicedovset_sub_mstr()  key=2.3",
          ".DovParamTable_onSelect(): deselect '3.2'", ".EditTableIf_onSetValue()  2.4 = 12",
          ".servicedovset_set_filter_elm():  row=2 col=4 <- 12", ".servicedovset_set_filter_int16() Filter3 Width=12",
          ".EditTableIf_onGetValue()  Filter element selected", ".EditTableIf_onGetValue()  12",
          ".EnableSetIf_onActivate", ".servicedovset_enable():"})
        EXPECT_THAT(lines, testing::Contains(testing::HasSubstr(text))) << text;
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
}

TEST_F(DovSets, TracesTheChangedTableHeads) {
    edit.host.takeTraces();
    ASSERT_TRUE(edit.host.update("sets", {{"DovFilterTblHeads", vorn::Mstr{"descr", "width"}}}));
    EXPECT_TRUE(edit.host.traced(".attr_postupd(): self=descr,width"));
    ASSERT_TRUE(edit.host.update("sets", {{"DovParamTblHeads", vorn::Mstr{"gain"}}}));
    // A parameter head list that is too short is filled up: the new first head is kept and the
    // other seven follow from the configured list. The filter heads above are taken as given, with
    // two entries.
    EXPECT_TRUE(edit.host.traced(".attr_postupd(): tmp=gain,jitter w,jitter h,ref size,verify,fluc,fluc dist,lum"));
    EXPECT_FALSE(edit.host.traced("applobjct_rsc_fault"));
    // An empty list still lets the update return true, but is reported as a fault before the
    // change. The check above, that no fault was traced so far, ties the fault to this update.
    ASSERT_TRUE(edit.host.update("sets", {{"DovParamTblHeads", vorn::Mstr{}}}));
    EXPECT_TRUE(edit.host.traced(".attr_preupd()  applobjct_rsc_fault"));
}

TEST_F(DovSets, EnableOrDisableNoDefaultSetAndWriteItAtOnce) {
    ASSERT_EQ(edit.begin(), 0);
    // Includes std, the default set. Disabling passes it over, so it stays enabled while a and b
    // are switched off.
    EXPECT_EQ(panel.listBrowser("sets.list").selectAll(), 0);
    EXPECT_EQ(panel.activator("sets.disable").press(), 0);
    test::settle();
    EXPECT_EQ(edit.ok(), 0);
    EXPECT_EQ(edit.db.text({"Selection", "DovSets"}, "SetId:string,Default:bool,Enable:bool"),
              "{std,1,1}{a,0,0}{b,0,0}");
}

} // namespace
