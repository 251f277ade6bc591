/*
 * Drives the impression tool through its panel and checks what it accepts, shows and stores in the
 * single PrintImpress row of job1. The format in ProductDscr sets the upper limits of the entries,
 * so tests put it into the store before the start or change it during the session. An accepted
 * entry is written at once, whereas a changed format only moves the limits and writes nothing.
 * Events and traces are emptied before a step whose own effects are to be checked.
 */
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* impress = R"(
    modules = ["jobman_plugin"]
    [etimpress.impress]
    scpData = "database"
    spCtrl = "impress"
    StateIf = "impress.state"
    DefaultAuto = "auto1"
    AutoTypList = [{AutoTypId = "auto1"}, {AutoTypId = "auto2"}]
    NumXIf = "numx"
    NumYIf = "numy"
    OffsetXIf = "offsetx"
    OffsetYIf = "offsety"
    BoundLeftIf = "boundleft"
    BoundRightIf = "boundright"
    ChaWidthIf = "chawidth"
    AutoTypIf = "autotyp"
    AutoTimerIf = "autotimer"
    TimerStateDsp = "timerstate"
    AutoTimerDsp = "autotimerdsp"
)";

constexpr const char* impressColumns =
    "AutoTyp:string,NumX:int32,NumY:int32,OffsetX:double,OffsetY:double,BoundLeft:double,BoundRight:double,"
    "ChaWidth:double,AutoTimer:int32";

class Impress : public testing::Test, protected test::HeldTool {
protected:
    Impress() : HeldTool(impress, "impress") {}

    // Inserts under transaction 0 instead of the fixture's, then restores db.tan so that later
    // reads use tan again. In rows the first brace group names the columns and the next ones are
    // records.
    void given(const char* table, const char* rows) {
        db.tan = 0;
        ASSERT_EQ(db.insert({"job1", table}, test::rows(rows)), 0);
        db.tan = tan;
    }
    Str row() { return db.text({"job1", "PrintImpress"}, impressColumns); }
    int type(const char* fillin, const char* text) { return panel.fillin(fillin).type(text); }
};

TEST_F(Impress, StartWritesTheDefaultsAndTheFormatBoundsTheEntries) {
    given("ProductDscr", "{FormatLength:double,FormatWidth:double}{1000,500}");
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    // Starting an edited job that has no row yet already stores the defaults.
    EXPECT_EQ(row(), "{auto1,1,1,0,0,0,0,0,5000}");
    EXPECT_EQ(panel.text("timerstate").value(), "ACTIVE");
    EXPECT_EQ(panel.listBrowser("autotyp").items(), (vorn::Mstr{"auto1", "auto2"}));
    EXPECT_EQ(panel.listBrowser("autotyp").states(), (std::map<Str, int>{{"auto1", 1}, {"auto2", 0}}));

    EXPECT_EQ(panel.fillin("offsetx").info(), "0:500");
    EXPECT_EQ(type("offsetx", "500"), 0);
    EXPECT_EQ(type("offsetx", "500.01"), -1);
    // A bound may reach half the format width, 500 / 2 = 250, while the offset and chawidth may
    // reach the full 500.
    EXPECT_EQ(type("boundleft", "250"), 0);
    EXPECT_EQ(type("boundleft", "250.5"), -1);
    EXPECT_EQ(type("chawidth", "500"), 0);
    EXPECT_EQ(type("numx", "0"), -1);
    EXPECT_EQ(type("numx", "100"), -1);
    // Hexadecimal text is read as a number: 0x10 gives 16, inside the limits that shut out 0 and
    // 100.
    EXPECT_EQ(type("numx", "0x10"), 0);
    EXPECT_EQ(panel.fillin("numx").value(), "16");
    EXPECT_EQ(type("autotimer", "7"), 0);
    EXPECT_EQ(panel.text("autotimerdsp").value(), "7");
    EXPECT_EQ(type("autotimer", "100"), -1);
    // Refused entries leave the last accepted value, so offsetx stays 500 and boundleft 250. The
    // timer entry 7 is stored as 7000.
    EXPECT_EQ(row(), "{auto1,16,1,500,0,250,0,500,7000}");
    holder.take();

    // Typing the value already held still counts as a modification.
    EXPECT_EQ(type("autotimer", "7"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
}

TEST_F(Impress, FollowsAnotherClientsFormatWithoutWriting) {
    given("ProductDscr", "{FormatLength:double,FormatWidth:double}{1000,500}");
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();
    host.takeTraces();

    EXPECT_EQ(db.update({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{1000,600}")), 0);
    // The new width has to reach the tool before the next entry: against the old limit of 500, an
    // offset of 600 would be refused.
    test::settle();
    EXPECT_EQ(type("offsetx", "600"), 0);
    EXPECT_EQ(panel.fillin("offsetx").info(), "0:600");
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_EQ(row(), "{auto1,1,1,600,0,0,0,0,5000}");
}

TEST_F(Impress, UpdateAloneWritesNothing) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();
    // Empties the traces of the start, which writes the default row; otherwise the check for
    // "write" below would find them.
    host.takeTraces();
    EXPECT_EQ(db.insert({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{100,80}")), 0);
    test::settle();
    EXPECT_TRUE(host.traced(".etimpress_dm_copy_udata() Length:100.000000 Width:80.000000"));
    EXPECT_FALSE(host.traced("write"));
    EXPECT_THAT(holder.take(), IsEmpty());
}

TEST_F(Impress, ReadOnlyStartShowsAndWritesNothing) {
    given("PrintImpress", "{AutoTyp:string,NumX:int32,NumY:int32,AutoTimer:int32}{auto2,2,3,9000}");
    // Taken after given() has inserted the row, so the comparison at the end covers only what the
    // start does.
    const Str before = host.store().file("job1/PrintImpress");
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_EQ(panel.fillin("numy").value(), "3");
    EXPECT_EQ(panel.text("autotimerdsp").value(), "9");
    EXPECT_EQ(panel.text("timerstate").value(), "INACTIVE");
    EXPECT_FALSE(panel.fillin("numy").enabled());
    EXPECT_FALSE(panel.listBrowser("autotyp").enabled());
    EXPECT_FALSE(host.traced("write_edata"));
    EXPECT_EQ(host.store().file("job1/PrintImpress"), before);
}

TEST_F(Impress, ChoosingAnAutomaticTypeMarksOnlyIt) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    test::ListBrowserControl& types = panel.listBrowser("autotyp");
    // Drops the changes made by the start, so that the next diff belongs to the selection alone.
    types.takeStateDiff();
    EXPECT_EQ(types.select("auto2"), 0);
    // Both items change: auto1 loses its mark and auto2 gains it.
    EXPECT_EQ(types.takeStateDiff(), (vorn::Mstr{"auto1", "auto2"}));
    EXPECT_EQ(types.states(), (std::map<Str, int>{{"auto1", 0}, {"auto2", 1}}));
    EXPECT_EQ(row(), "{auto2,1,1,0,0,0,0,0,5000}");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 2);
}

} // namespace
