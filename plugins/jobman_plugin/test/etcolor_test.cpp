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

constexpr const char* colour = R"(
    modules = ["jobman_plugin"]
    [etcolor.color]
    scpData = "database"
    spCtrl = "color"
    SelArch = "Selection"
    StateIf = "color.state"
    PrintList = [{PuId = "PU1"}, {PuId = "PU2"}, {PuId = "PU3"}]
    SelectIf = "units"
    ColorIf = "colours"
    DeleteIf = "delete"
)";

constexpr const char* formColumns = "PfId:string,ProdSide:string,ColorId:string,PuId:string";

class Colour : public testing::Test, protected test::HeldTool {
protected:
    Colour() : HeldTool(colour, "color") {}

    test::ListBrowserControl& units() { return panel.listBrowser("units"); }
    test::ListBrowserControl& colours() { return panel.listBrowser("colours"); }
    Str forms(const Str& job = "job1") { return db.text({job, "PrintForm"}, formColumns); }
    Str jobColours(const Str& job = "job1") { return db.text({job, "PrintColor"}, "ColorId:string,Value:rgb24"); }
    /// The colour that each unit shows.
    Str shown() {
        const auto rows = units().values({"PU1", "PU2", "PU3"}, "", "ItemName:string,ItemColor:rgb24");
        Str text;
        for (const auto row : rows.value())
            text += fmt::format("{}={} ", Str(row[vorn::Field<Str>("ItemName")]),
                                vorn::toText(row[vorn::Field<vorn::rgb24>("ItemColor")]));
        return text;
    }
    void formsInUse(const char* rows) {
        ASSERT_EQ(db.erase({"job1", "PmgrpPform"}), 0);
        ASSERT_EQ(db.insert({"job1", "PmgrpPform"}, test::rows(Str("{PfId:string}") + rows)), 0);
        test::settle();
    }
};

TEST_F(Colour, TheSelectedUnitsTakeAChosenColourAndLoseItAgain) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(units().items(), (Mstr{"PU1", "PU2", "PU3"}));
    EXPECT_EQ(colours().items(), (Mstr{"cyan", "magenta", "yellow"}));
    EXPECT_EQ(jobColours(), "");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 0);

    // Before the panel has asked for the units, a colour goes to none of them: none is selected.
    EXPECT_EQ(colours().select("yellow"), 0);
    EXPECT_EQ(jobColours(), "");
    EXPECT_EQ(shown(), "PU1=170:170:170 PU2=170:170:170 PU3=170:170:170 ");

    EXPECT_EQ(units().select("PU2"), 0);
    EXPECT_EQ(colours().select("cyan"), 0);
    EXPECT_EQ(jobColours(), "{cyan,0:255:255}");
    EXPECT_EQ(forms(), "{PfId2,,cyan,PU2}");
    EXPECT_EQ(colours().states({"cyan", "magenta"}), (std::map<Str, int>{{"cyan", 1}, {"magenta", 0}}));
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    holder.take();
    EXPECT_EQ(units().select("PU3"), 0);
    EXPECT_EQ(colours().select("cyan"), 0);
    EXPECT_EQ(forms(), "{PfId2,,cyan,PU2}{PfId3,,cyan,PU3}");

    // A colour that another unit has stays.
    EXPECT_EQ(panel.activator("delete").press(), 0);
    EXPECT_EQ(jobColours(), "{cyan,0:255:255}");
    EXPECT_EQ(units().select("PU2"), 0);
    EXPECT_EQ(panel.activator("delete").press(), 0);
    EXPECT_EQ(jobColours(), "");
    EXPECT_EQ(forms(), "");
    EXPECT_THAT(holder.take(), testing::Each("Modified"));
}

TEST_F(Colour, ASelectionReportsTheUnitsItChanged) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(units().selectAll(), 0);
    units().takeStateDiff();
    EXPECT_EQ(units().select("PU2"), 0);
    EXPECT_EQ(units().takeStateDiff(), (Mstr{"PU1", "PU2", "PU3"}));
    // The first two replies after the set-up name every unit; then only the selected one is reported again.
    EXPECT_EQ(units().states(), (std::map<Str, int>{{"PU1", 0}, {"PU2", 1}, {"PU3", 0}}));
    EXPECT_EQ(units().states(), (std::map<Str, int>{{"PU1", 0}, {"PU2", 1}, {"PU3", 0}}));
    EXPECT_EQ(units().states(), (std::map<Str, int>{{"PU2", 1}}));
    EXPECT_EQ(units().select("none"), 0);
    EXPECT_EQ(units().states(), (std::map<Str, int>{{"PU2", 0}}));
}

TEST_F(Colour, APrintFormInUseGivesItsUncolouredUnitARow) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(units().select("PU3"), 0);
    EXPECT_EQ(colours().select("magenta"), 0);
    holder.take();
    formsInUse("{PfId1}{PfId3}");
    EXPECT_EQ(forms(), "{PfId1,,,PU1}{PfId3,,magenta,PU3}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    // Other columns of the print forms write nothing.
    host.takeTraces();
    ASSERT_EQ(db.update({"job1", "PmgrpPform"}, test::rows("{PiId:string}{x}")), 0);
    test::settle();
    EXPECT_THAT(holder.take(), IsEmpty());
    EXPECT_TRUE(host.traced("Pform-Container equal"));
    formsInUse("");
    EXPECT_EQ(forms(), "{PfId3,,magenta,PU3}");
}

TEST_F(Colour, TheSameChoiceIsWrittenInAnotherJobAndAfterACancel) {
    ASSERT_EQ(db.insert({"job1", "PrintForm"}, test::rows("{PfId:string,ProdSide:string,ColorId:string,PuId:string}"
                                                          "{old,front,cyan,PU2}{PfId9,,cyan,PU9}")),
              0);
    ASSERT_EQ(db.insert({"job1", "PrintColor"}, test::rows("{ColorId:string,ColorName:string,Value:rgb24}"
                                                           "{cyan,Old cyan,1:2:3}")),
              0);
    ASSERT_EQ(db.commit(), 0);
    for (const char* job : {"job1", "job2", "job1"}) {
        tan = db.begin();
        ASSERT_EQ(holder.start(tan, Mode::EditJob, job), 0) << job;
        EXPECT_EQ(units().select("PU2"), 0);
        EXPECT_EQ(colours().select("magenta"), 0);
        // The side that the job gave the unit stays; its print form follows its place in the list.
        const Str side = Str(job) == "job1" ? "front" : "";
        EXPECT_EQ(forms(job), "{PfId2," + side + ",magenta,PU2}") << job;
        EXPECT_EQ(jobColours(job), "{magenta,255:0:255}") << job;
        ASSERT_EQ(holder.stop(), 0);
        ASSERT_EQ(db.cancel(), 0);
    }
}

TEST_F(Colour, ReadOnlyTakesNoChoice) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    for (const char* element : {"units", "colours"})
        EXPECT_FALSE(panel.listBrowser(element).enabled()) << element;
    EXPECT_FALSE(panel.activator("delete").enabled());
    EXPECT_EQ(colours().items(), (Mstr{"cyan", "magenta", "yellow"}));
}

} // namespace
