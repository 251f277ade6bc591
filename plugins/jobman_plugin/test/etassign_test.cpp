/*
 * Drives the assignment tool, and beside it the colour tool, through the elements of their panels,
 * and reads the result back from the tables of the job. The fixture's data goes in before the tool
 * starts; after that a unit is selected first and a mark second, and the tool writes the print
 * forms, the impression sets and the key unit. The holder collects the tool's answers and notices
 * until a test takes them, so tests also take them just to drop the earlier ones. All but the
 * read-only test work in one open transaction.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

// The `If` and `Dsp` values are the names by which the tests find the panel's elements. Both tools
// get the same `PrintList`, because the place of a unit in it numbers its print form: PU2 is
// second and prints PfId2.
constexpr const char* assign = R"(
    modules = ["jobman_plugin"]
    [etassign.assign]
    scpData = "database"
    spCtrl = "assign"
    SelArch = "Selection"
    SysArch = "System"
    StateIf = "assign.state"
    TypId = "reg"
    Descr = "D"
    RegInstId = "inst"
    SensorCfg = [{SensorId = "s1", CamId = "camTop"}]
    PrintList = [{PuId = "PU1"}, {PuId = "PU2"}, {PuId = "PU3"}]
    ImpressList = [{SetId = "s1", State = 1}, {SetId = "s2", State = 2}]
    SelectIf = "units"
    ImBrowseIf = "impressions"
    ImpressIf = "sets"
    AssignIf = "marks"
    DeleteIf = "delete"
    SelAllIf = "all"
    DeselAllIf = "none"
    PuAssign1If = "key1"
    PuAssign2If = "key2"
    PuAssign1Dsp = "key1.shown"
    PuAssign2Dsp = "key2.shown"
    AssignSetDsp = "free"
    [etcolor.color]
    scpData = "database"
    spCtrl = "color"
    SelArch = "Selection"
    PrintList = [{PuId = "PU1"}, {PuId = "PU2"}, {PuId = "PU3"}]
    SelectIf = "color.units"
    ColorIf = "color.colours"
    DeleteIf = "color.delete"
)";

class Assignment : public testing::Test, protected test::HeldTool {
protected:
    Assignment() : HeldTool(assign, "assign") {}

    /// A register of three marks of the type "reg", m1 and m2 in one group, m3 alone, and the mark "other" of another
    /// type; two instances.
    void registerMarks() {
        // The parameter `rows` hides the function of that name, hence the qualified call. A failed
        // assertion ends the lambda only, so the table's name is added to the message.
        const auto insert = [&](const char* table, const char* rows) {
            ASSERT_EQ(db.insert({"job1", table}, test::rows(rows)), 0) << table;
        };
        insert("PmArray", "{PaId:string,Name:string}{A,Register}");
        insert("PmArrayInst", "{PiId:string,PaId:string,SensId:string}{i1,A,s1}{i2,A,s1}");
        // Of the marks of the type "reg" only m1 has the role "align"; the state of the assignment
        // depends on whether its group is printed.
        insert("PmPattern", "{PpId:string,PaId:string,PmId:string,Role:string}{P,A,m1,align}{P,A,m2,x}{P,A,m3,x}"
                            "{P,A,other,x}");
        // The mark "other" shares the group g1 but has the type "cut", so it is not on offer. The
        // positions are ten times the values the panel shows.
        insert("PmMark", "{PmId:string,TypId:string,PgId:string,Position:dpnt}{m1,reg,g1,0:0}{m2,reg,g1,1000:0}"
                         "{m3,reg,g2,2000:500}{other,cut,g1,0:0}");
        insert("PmType", "{TypId:string,Shape:string}{reg,rect}");
    }
    Str pforms() { return db.text({"job1", "PmgrpPform"}, "PfId:string,PgId:string,PiId:string"); }
    Str keyUnit() { return db.text({"job1", "RegGlobal"}, "KeyUnit:string"); }
    Str state() { return panel.text("assign.state").refresh().value(); }
    /// Selects the unit, then the mark for it.
    void print(const char* unit, const char* mark) {
        // The order matters: the marks are enabled only while a unit that prints none is selected.
        EXPECT_EQ(panel.listBrowser("units").select(unit), 0);
        EXPECT_TRUE(panel.listBrowser("marks").enabled()) << unit;
        EXPECT_EQ(panel.listBrowser("marks").select(mark), 0);
    }
};

// Follows one session from an empty assignment to a complete one and back. Group g1, with the
// aligning mark, is sufficient by itself; g2 makes it complete, and g2 alone is insufficient.
TEST_F(Assignment, PrintUnitsPrintMarkGroupsAndTheStateFollows) {
    registerMarks();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(panel.listBrowser("marks").items(), (Mstr{"m1", "m2", "m3"}));
    EXPECT_EQ(panel.listBrowser("units").items(), (Mstr{"PU1", "PU2", "PU3"}));
    EXPECT_FALSE(panel.listBrowser("marks").enabled());
    EXPECT_EQ(pforms(), "");

    print("PU2", "m1");
    EXPECT_EQ(state(), "stateSufficient");
    // Selecting one mark assigns its whole group, with one row for each instance of the register:
    // g1 on i1 and on i2.
    EXPECT_EQ(pforms(), "{PfId2,g1,i1}{PfId2,g1,i2}");
    EXPECT_EQ(keyUnit(), "{PU2}");
    // A unit that prints marks takes no further ones until its marks are deleted.
    EXPECT_EQ(panel.listBrowser("units").select("PU2"), 0);
    EXPECT_FALSE(panel.listBrowser("marks").enabled());
    EXPECT_EQ(panel.text("free").refresh().value(), "0");

    print("PU3", "m3");
    EXPECT_EQ(state(), "stateComplete");
    EXPECT_EQ(pforms(), "{PfId2,g1,i1}{PfId2,g1,i2}{PfId3,g2,i1}{PfId3,g2,i2}");
    // Every unit has an impression set, even PU1, which prints no marks.
    EXPECT_EQ(db.text({"job1", "ImpForm"}, "PfId:string,ImpId:string,PDZ:double"),
              "{PfId1,s1,80}{PfId2,s1,80}{PfId3,s1,80}");
    // `ItemName` is the place of the unit that prints the mark, 2 for PU2 and 3 for PU3. m2 shares
    // its group with m1 and is marked for comparing like it.
    const auto marks =
        panel.listBrowser("marks").values({}, "", "ItemId:string,ItemName:string,ItemPos:dpnt,Compare:bool");
    EXPECT_EQ(marks, test::rows("{ItemId:string,ItemName:string,ItemPos:dpnt,Compare:bool}"
                                "{m1,2,0:0,1}{m2,2,100:0,1}{m3,3,200:50,0}"));

    // The key unit is the first or the second of the units that print, by their place; RegGlobal is updated.
    EXPECT_EQ(keyUnit(), "{PU2}");
    EXPECT_EQ(panel.activator("key2").press(), 0);
    EXPECT_EQ(keyUnit(), "{PU3}");
    EXPECT_EQ(panel.text("key2.shown").refresh().value(), "ACTIVE");

    EXPECT_EQ(panel.listBrowser("units").select("PU2"), 0);
    EXPECT_EQ(panel.activator("delete").press(), 0);
    // Only a plain mark is printed.
    EXPECT_EQ(state(), "stateInsufficient");
    EXPECT_EQ(pforms(), "{PfId3,g2,i1}{PfId3,g2,i2}");
    // The deletion empties the key unit although PU3 still prints. The braces stand for a row with
    // an empty value; a table without rows would read as an empty text.
    EXPECT_EQ(keyUnit(), "{}");
    // PU3 is now the first unit that prints, so the first key picks it.
    EXPECT_EQ(panel.activator("key1").press(), 0);
    EXPECT_EQ(keyUnit(), "{PU3}");
    // With one unit that prints there is no second.
    EXPECT_EQ(panel.activator("key2").press(), 0);
    EXPECT_EQ(keyUnit(), "{}");
}

// The job has no register, and impression sets can be assigned all the same. One selection of s2
// serves the three selected units and copies the set's description and values into each row; the 2
// in the list is the `State` that `ImpressList` gives s2.
TEST_F(Assignment, TheImpressionSetGoesToTheSelectedUnits) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(panel.activator("all").press(), 0);
    EXPECT_EQ(panel.listBrowser("sets").select("s2"), 0);
    EXPECT_EQ(db.text({"job1", "ImpForm"}, "PfId:string,ImpId:string,Descr:string,PDZ:double"),
              "{PfId1,s2,film,85}{PfId2,s2,film,85}{PfId3,s2,film,85}");
    EXPECT_EQ(panel.listBrowser("impressions").values({}, "", "ItemName:string,State:int16"),
              test::rows("{ItemName:string,State:int16}{imp1,2}{imp2,2}{imp3,2}"));
    EXPECT_EQ(db.text({"job1", "RegGlobal"}, "KeyUnit:string"), "{}");
    EXPECT_FALSE(panel.listBrowser("sets").enabled());
}

TEST_F(Assignment, AQueryLeavesTheSessionAlone) {
    registerMarks();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    print("PU1", "m3");
    holder.take();
    // The query names another job while the session on `job1` is open in the same transaction. Its
    // answer follows the rows of `job2`, 0 without any and 3 once a colour and a print form are
    // there, and the session's state stays that of m3 alone.
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 0);
    ASSERT_EQ(db.insert({"job2", "PrintColor"}, test::rows("{ColorId:string}{cyan}")), 0);
    ASSERT_EQ(db.insert({"job2", "PrintForm"}, test::rows("{PfId:string,PuId:string}{PfId1,PU1}")), 0);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 3);
    EXPECT_EQ(state(), "stateInsufficient");
}

TEST_F(Assignment, AnotherToolsChangeIsFollowedAndTheColourToolsIsOnlyRead) {
    registerMarks();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    // A second tool on the same job and transaction, so each sees what the other writes. The
    // notices of both starts are dropped before the first step that counts.
    test::Holder colours{"color"};
    ASSERT_EQ(colours.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();
    colours.take();

    // The colour tool gives the unit of a print form in use its row, and the assignment reads it without a write.
    print("PU2", "m3");
    EXPECT_EQ(db.text({"job1", "PrintForm"}, "PfId:string,ColorId:string,PuId:string"), "{PfId2,,PU2}");
    EXPECT_THAT(colours.take(), ElementsAre("Modified"));
    EXPECT_THAT(holder.take(), ElementsAre("State 1", "Modified"));

    // A colour for it is written by the colour tool alone.
    EXPECT_EQ(panel.listBrowser("color.units").select("PU2"), 0);
    EXPECT_EQ(panel.listBrowser("color.colours").select("cyan"), 0);
    EXPECT_THAT(colours.take(), ElementsAre("Modified"));
    EXPECT_THAT(holder.take(), IsEmpty());
    const auto colour = panel.listBrowser("units").values({"PU2"}, "", "ItemName:string,ItemColor:rgb24");
    EXPECT_EQ(colour, test::rows("{ItemName:string,ItemColor:rgb24}{PU2,0:255:255}"));

    // Another instance of the register is followed with a write, and the notices end there.
    ASSERT_EQ(db.insert({"job1", "PmArrayInst"}, test::rows("{PiId:string,PaId:string,SensId:string}{i3,A,s1}")), 0);
    // The row was inserted past both tools, so the notices have to run their course before the
    // tables are read.
    test::settle();
    EXPECT_EQ(pforms(), "{PfId2,g2,i1}{PfId2,g2,i2}{PfId2,g2,i3}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_THAT(colours.take(), IsEmpty());
}

TEST_F(Assignment, ReadOnlyTakesNothing) {
    registerMarks();
    // The session starts with a transaction of 0, so the marks have to be committed before it can
    // read them. They are then listed, though no element takes a selection.
    ASSERT_EQ(db.commit(), 0);
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    for (const char* element : {"units", "marks", "sets"})
        EXPECT_FALSE(panel.listBrowser(element).enabled()) << element;
    EXPECT_FALSE(panel.activator("key1").enabled());
    EXPECT_EQ(panel.listBrowser("marks").items(), (Mstr{"m1", "m2", "m3"}));
}

} // namespace
