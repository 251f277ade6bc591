#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* zel = R"(
    modules = ["jobman_plugin"]
    [etzel.zel]
    scpData = "database"
    spCtrl = "zel"
    SelArch = "Selection"
    StateIf = "zel.state"
    StandId = "standard"
    NoInspId = "noinsp"
    DefId = "standard"
    SensSetDelIf = "del"
    SensiSortIf = "sort"
    SensBrwIf = "sets"
    SensSetNameIf = "name"
    FlawIf = "flaw"
    StreakIf = "streak"
    RegIf = "reg"
    ColorIf = "color"
    SporadicIf = "sporadic"
)";

constexpr const char* setColumns = "Id:string,Name:string,Index:int16,WorkState:int16";

class Sensitivity : public testing::Test, protected test::HeldTool {
protected:
    Sensitivity() : HeldTool(zel, "zel") {}

    /// Width 100, length 200, bounds 5 and 7, a characteristic width of 10.
    void format(double length = 200) {
        ASSERT_EQ(db.erase({"job1", "ProductDscr"}), 0);
        ASSERT_EQ(db.insert({"job1", "ProductDscr"},
                            test::rows(fmt::format("{{FormatLength:double,FormatWidth:double}}{{{},100}}", length))),
                  0);
    }
    void bounds() {
        ASSERT_EQ(db.insert({"job1", "PrintImpress"},
                            test::rows("{BoundLeft:double,BoundRight:double,ChaWidth:double}{5,7,10}")),
                  0);
    }
    Str stored() { return db.text({"job1", "ZelSensiSets"}, setColumns); }
    Str rect() { return db.text({"job1", "RectCoord"}, "Id:string,Value:drect"); }
    test::ListBrowserControl& sets() { return panel.listBrowser("sets"); }
    /// The sets in the browser's order.
    Mstr listed() { return sets().refresh().items(); }
    /// Sets with the Ids given, in that order of their Index, the first fixed, the last the standard set.
    void storeSets(std::initializer_list<const char*> ids) {
        Str rows = "{Id:string,Name:string,Index:int16,WorkState:int16,FlawVal:double,FlawActive:bool}";
        int place = 0;
        for (const char* id : ids) {
            const int state = Str(id) == "noinsp" ? 2 : Str(id) == "standard" ? 1 : 0;
            rows += fmt::format("{{{0},{0},{1},{2},0,0}}", id, place++, state);
        }
        ASSERT_EQ(db.insert({"job1", "ZelSensiSets"}, test::rows(rows)), 0);
    }
};

TEST_F(Sensitivity, AnEmptyJobTakesTheDefaultSetsTheRectangleAndTheMask) {
    format();
    bounds();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(stored(), "{noinsp,No inspection,0,2}{standard,Standard,1,1}");
    EXPECT_EQ(rect(), "{zel_rect_0,-45:-95:43:95}");
    EXPECT_EQ(db.text({"job1", "ZelMaskSets"}, "Id:string,Type:int16,Contour:string,ZOrder:int16,SensiId:string"),
              "{ze_rect_0,0,zel_rect_0,1,standard}");
    EXPECT_EQ(listed(), (Mstr{"noinsp", "standard"}));
    EXPECT_EQ(panel.text("zel.state").refresh().value(), "stateSufficient");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 2);

    // Another client's format moves the rectangle; the margins stay.
    format(300);
    test::settle();
    EXPECT_EQ(rect(), "{zel_rect_0,-45:-145:43:145}");
    EXPECT_EQ(db.text({"job1", "ZelMaskSets"}, "Id:string"), "{ze_rect_0}");
}

TEST_F(Sensitivity, TheMarginsAreNeverBelowTheirMinimums) {
    host.configure(R"(
        [etzel.minimums]
        scpData = "database"
        spCtrl = "minimums"
        SelArch = "Selection"
        StandId = "standard"
        NoInspId = "noinsp"
        DefId = "standard"
        MinBoundLeft = 8
        MinBoundRight = 2
    )");
    format();
    bounds();
    test::Holder minimums{"minimums"};
    ASSERT_EQ(minimums.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(rect(), "{zel_rect_0,-42:-95:43:95}");
    // Also where another client's format moves the rectangle.
    format(300);
    test::settle();
    EXPECT_EQ(rect(), "{zel_rect_0,-42:-145:43:145}");
}

TEST_F(Sensitivity, ANewSetGoesBeforeTheStandardSetUnderAnUnusedId) {
    ASSERT_EQ(db.insert({"job1", "RectCoord"}, test::rows("{Id:string,Value:drect}{other,1:2:3:4}")), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(rect(), "{other,1:2:3:4}{zel_rect_0,0:0:0:0}");
    EXPECT_TRUE(panel.fillin("name").enabled());
    EXPECT_FALSE(panel.fillin("flaw").enabled());
    EXPECT_EQ(panel.fillin("flaw").refresh().value(), "-");

    EXPECT_EQ(panel.fillin("name").type("A"), 0);
    EXPECT_EQ(stored(), "{noinsp,No inspection,0,2}{standard,Standard,2,1}{zel_A2,A,1,0}");
    EXPECT_EQ(listed(), (Mstr{"noinsp", "zel_A2", "standard"}));
    EXPECT_EQ(panel.fillin("name").refresh().value(), "A");
    EXPECT_TRUE(panel.activator("del").enabled());
    // The new set has the values of the default set, all of its classes on.
    EXPECT_EQ(panel.fillin("streak").refresh().value(), "100");
    EXPECT_EQ(panel.fillin("name").type("Standard"), -1);
    EXPECT_EQ(panel.fillin("name").type(""), -1);

    // Renamed, the set keeps its Id.
    EXPECT_EQ(panel.fillin("name").type("B"), 0);
    EXPECT_EQ(stored(), "{noinsp,No inspection,0,2}{standard,Standard,2,1}{zel_A2,B,1,0}");
}

TEST_F(Sensitivity, TheIdOfANewSetIsNotOneThatAStoredSetHas) {
    storeSets({"noinsp", "zel_x3", "standard"});
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(panel.fillin("name").type("x"), 0);
    EXPECT_EQ(listed(), (Mstr{"noinsp", "zel_x3", "zel_x4", "standard"}));
    EXPECT_EQ(db.text({"job1", "ZelSensiSets"}, "Id:string,Name:string", "[]\nId\nzel_x3"), "{zel_x3,zel_x3}");
}

TEST_F(Sensitivity, ValuesShowAsWholeNumbersOfActiveClasses) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    ASSERT_EQ(sets().values({"noinsp", "standard"}, "", "ItemName:string")->size(), 2u);
    EXPECT_EQ(sets().select("standard"), 0);
    EXPECT_TRUE(panel.fillin("flaw").enabled());
    EXPECT_FALSE(panel.fillin("name").enabled());
    EXPECT_FALSE(panel.activator("sort").enabled());
    EXPECT_FALSE(panel.activator("del").enabled());
    EXPECT_EQ(panel.fillin("flaw").type("12.9"), 0);
    EXPECT_EQ(panel.fillin("sporadic").type("-1x"), 0);
    EXPECT_EQ(panel.fillin("flaw").refresh().value(), "12.9");
    EXPECT_EQ(db.text({"job1", "ZelSensiSets"}, "Id:string,FlawVal:double,SporadicVal:double", "[]\nId\nstandard"),
              "{standard,12.9,-1}");
    const auto shown = [&] {
        return sets().values({"standard"}, "", "ItemName:string,FlawVal:string,SporadicVal:string").value();
    };
    EXPECT_EQ(shown(), test::rows("{ItemName:string,FlawVal:string,SporadicVal:string}{standard,12,-1}"));
    EXPECT_EQ(panel.fillin("flaw").type("-1"), 0);
    EXPECT_EQ(panel.fillin("sporadic").type("no number"), 0);
    EXPECT_EQ(shown(), test::rows("{ItemName:string,FlawVal:string,SporadicVal:string}{standard,,0}"));

    // The no-inspection set takes nothing; a click on the selected set deselects it.
    EXPECT_EQ(sets().select("noinsp"), 0);
    EXPECT_FALSE(panel.fillin("flaw").enabled());
    EXPECT_EQ(sets().states(), (std::map<Str, int>{{"noinsp", 1}, {"standard", 0}}));
    EXPECT_EQ(sets().select("noinsp"), 0);
    EXPECT_EQ(sets().states(), (std::map<Str, int>{{"noinsp", 0}, {"standard", 0}}));
    EXPECT_TRUE(panel.fillin("name").enabled());
}

TEST_F(Sensitivity, UserSetsMoveAndGoBetweenTheFixedSets) {
    storeSets({"noinsp", "a", "b", "c", "standard"});
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(sets().select("a"), 0);
    EXPECT_EQ(panel.activator("sort").press(), 0);
    EXPECT_EQ(listed(), (Mstr{"noinsp", "c", "b", "a", "standard"}));
    EXPECT_EQ(panel.activator("sort").press(), 0);
    EXPECT_EQ(listed(), (Mstr{"noinsp", "c", "a", "b", "standard"}));

    EXPECT_EQ(panel.activator("del").press(), 0);
    EXPECT_EQ(listed(), (Mstr{"noinsp", "c", "b", "standard"}));
    EXPECT_EQ(stored(), "{noinsp,noinsp,0,2}{b,b,2,0}{c,c,1,0}{standard,standard,3,1}");
    EXPECT_FALSE(panel.activator("del").enabled());
    // The state follows the sets that the start found.
    EXPECT_EQ(panel.text("zel.state").refresh().value(), "stateComplete");
}

TEST_F(Sensitivity, StoredPlacesAreNumberedFromNoughtWithoutGaps) {
    ASSERT_EQ(db.insert({"job1", "ZelSensiSets"}, test::rows("{Id:string,Name:string,Index:int16,WorkState:int16}"
                                                             "{standard,S,9,1}{u,U,0,7}{noinsp,N,5,2}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(listed(), (Mstr{"u", "noinsp", "standard"}));
    // An unknown work state is a user set's, written as 0; a user set in the first place does not move.
    EXPECT_EQ(stored(), "{u,U,0,0}{noinsp,N,1,2}{standard,S,2,1}");
    EXPECT_EQ(sets().select("u"), 0);
    EXPECT_EQ(panel.activator("sort").press(), 0);
    EXPECT_EQ(listed(), (Mstr{"u", "noinsp", "standard"}));
}

TEST_F(Sensitivity, TheFirstSetOfAJobWithoutSetsTakesTheFirstPlace) {
    ASSERT_EQ(db.erase({"Selection", "ZelSensiDefs"}), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    // Without its fixed sets the job still counts as sufficient.
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(listed(), Mstr());
    EXPECT_EQ(panel.fillin("name").type("A"), 0);
    EXPECT_EQ(stored(), "{zel_A0,A,0,0}");
    EXPECT_EQ(sets().select("zel_A0"), 0);
    EXPECT_EQ(panel.fillin("name").type("B"), 0);
    EXPECT_EQ(listed(), (Mstr{"zel_B1", "zel_A0"}));
    EXPECT_EQ(stored(), "{zel_A0,A,1,0}{zel_B1,B,0,0}");
}

TEST_F(Sensitivity, ReadOnlyWritesNothingAndTakesNoName) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_EQ(listed(), (Mstr{"noinsp", "standard"}));
    for (const char* fillin : {"name", "flaw", "sporadic"})
        EXPECT_FALSE(panel.fillin(fillin).enabled()) << fillin;
    EXPECT_FALSE(sets().enabled());
    EXPECT_EQ(db.text({"job1", "ZelSensiSets"}, "Id:string"), "");
    EXPECT_EQ(db.text({"job1", "RectCoord"}, "Id:string"), "");
}

} // namespace
