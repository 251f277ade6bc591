#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* dov = R"(
    modules = ["jobman_plugin"]
    [etdov.dov]
    scpData = "database"
    spCtrl = "dov"
    SelArch = "Selection"
    StateIf = "dov.state"
    DovId = "dov1"
    SensityIf = "sens"
    ErrorRepIf = "report"
    AutoIspIf = "delay"
    WarningLevIf = "warn"
    ErrorLevIf = "err"
    FilterSetIf = "sets"
    IspActIf = "auto"
    IspActDsp = "auto.shown"
    LampIf = "lamp"
    LampDsp = "lamp.shown"
    HornIf = "horn"
    HornDsp = "horn.shown"
)";

constexpr const char* globalColumns = "SettingId:string,AutoIspActive:bool,AutoDelayId:string,WarnLevId:string,"
                                      "WarnLevVal:double,ErrLevId:string,ErrLevVal:double,HornActive:bool,"
                                      "LampActive:bool,ErrRepId:string";
constexpr const char* paramColumns = "SetId:string,SetName:string,RefSize:int16";
constexpr const char* filterColumns = "SetId:string,Filter:string,Width:int16";

class Sheet : public testing::Test, protected test::HeldTool {
protected:
    Sheet() : HeldTool(dov, "dov") {}

    Str global() { return db.text({"job1", "DovGlobal"}, globalColumns); }
    Str param() { return db.text({"job1", "DovParam"}, paramColumns); }
    Str filters() { return db.text({"job1", "DovFilter"}, filterColumns); }
    Str shown(const Str& display) { return panel.text(display + ".shown").refresh().value(); }
    /// The entries of a list that it shows selected.
    Mstr selected(const Str& list) {
        Mstr chosen;
        for (const auto& [item, state] : panel.listBrowser(list).states())
            if (state == 1)
                chosen.push_back(item);
        return chosen;
    }
    /// Levels of the values 2, 4 and 5, the first the default; a job with the warning level 4 and the error level 2.
    void levels() {
        ASSERT_EQ(db.erase({"Selection", "DovLevel"}), 0);
        ASSERT_EQ(db.insert({"Selection", "DovLevel"},
                            test::rows("{Id:string,Value:double,Prev:string,Next:string,Default:bool}"
                                       "{v2,2,v2,v4,1}{v4,4,v2,v5,0}{v5,5,v4,v5,0}")),
                  0);
        ASSERT_EQ(db.insert({"job1", "DovGlobal"},
                            test::rows("{SettingId:string,WarnLevId:string,WarnLevVal:double,ErrLevId:string,"
                                       "ErrLevVal:double,LampActive:bool,HornActive:bool}{x,v4,4,v2,2,0,1}")),
                  0);
    }
    /// The sets "std" of the sample catalogue, "alt" offered beside it, and "old" that the catalogue has no more.
    void sets() {
        ASSERT_EQ(db.insert({"Selection", "DovSets"}, test::rows("{SetId:string,Default:bool,Enable:bool}{alt,0,1}")),
                  0);
        ASSERT_EQ(db.insert({"Selection", "DovSetsParam"}, test::rows("{SetId:string,SetName:string}{alt,Other}"
                                                                      "{hidden,Hidden}")),
                  0);
        ASSERT_EQ(db.insert({"Selection", "DovSetsFilter"},
                            test::rows("{SetId:string,Filter:string,Width:int16}{alt,f1,5}{alt,f2,7}")),
                  0);
        ASSERT_EQ(db.insert({"job1", "DovParam"}, test::rows("{SetId:string,SetName:string,RefSize:int16}{old,Old,8}")),
                  0);
        ASSERT_EQ(
            db.insert({"job1", "DovFilter"}, test::rows("{SetId:string,Filter:string,Width:int16}{old,g,1}{old,h,2}")),
            0);
    }
};

TEST_F(Sheet, AJobWithoutRowsTakesTheCatalogueDefaultsAtOnce) {
    // The catalogue's filters of the set "std", whatever the sample catalogue gives the table.
    ASSERT_EQ(db.erase({"Selection", "DovSetsFilter"}, idatabase::AllRows), 0);
    ASSERT_EQ(
        db.insert({"Selection", "DovSetsFilter"}, test::rows("{SetId:string,Filter:string,Width:int16}{std,median,3}")),
        0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    // The error level lies two entries after the default warning level.
    EXPECT_EQ(global(), "{dov1,0,d10,L1,1,L3,3,1,1,lamp}");
    EXPECT_EQ(db.text({"job1", "DovSettings"}, "SettingId:string,SensId:string,SensVal:int16"), "{dov1,low,1}");
    EXPECT_EQ(param(), "{std,Standard,16}");
    EXPECT_EQ(filters(), "{std,median,3}");
    EXPECT_EQ(shown("lamp"), "ACTIVE");
    EXPECT_EQ(shown("horn"), "ACTIVE");
    EXPECT_EQ(shown("auto"), "INACTIVE");
    EXPECT_FALSE(panel.listBrowser("delay").enabled());
    EXPECT_EQ(panel.listBrowser("warn").items(), (Mstr{"L1", "L2", "L3"}));
    EXPECT_EQ(selected("err"), (Mstr{"L3"}));
    EXPECT_EQ(selected("sens"), (Mstr{"low"}));
    EXPECT_EQ(panel.listBrowser("sets").items(), (Mstr{"std"}));
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 1);
    holder.take();

    // The automatic inspection's delay is chosen only while it is on; each press is written.
    EXPECT_EQ(panel.activator("auto").press(), 0);
    EXPECT_TRUE(panel.listBrowser("delay").enabled());
    EXPECT_EQ(shown("auto"), "ACTIVE");
    EXPECT_EQ(panel.listBrowser("sens").select("high"), 0);
    EXPECT_EQ(global(), "{dov1,1,d10,L1,1,L3,3,1,1,lamp}");
    EXPECT_EQ(db.text({"job1", "DovSettings"}, "SensId:string,SensVal:int16"), "{high,2}");
    EXPECT_EQ(panel.activator("auto").press(), 0);
    EXPECT_FALSE(panel.listBrowser("delay").enabled());
    EXPECT_EQ(global(), "{dov1,0,d10,L1,1,L3,3,1,1,lamp}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified", "Modified", "Modified"));
}

TEST_F(Sheet, ALevelChoiceTakesTheOtherLevelAlongWhereTheyWouldCross) {
    levels();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(shown("lamp"), "INACTIVE");
    EXPECT_EQ(selected("warn"), (Mstr{"v4"}));
    // A single-choice reply names the chosen entry first, whatever was asked.
    EXPECT_EQ(panel.listBrowser("err").states({"v4", "v5"}), (std::map<Str, int>{{"", 0}, {"v2", 1}}));

    EXPECT_EQ(panel.listBrowser("err").select("v5"), 0);
    EXPECT_EQ(selected("warn"), (Mstr{"v5"}));
    EXPECT_EQ(db.text({"job1", "DovGlobal"}, "WarnLevId:string,ErrLevId:string"), "{v5,v5}");
    EXPECT_EQ(panel.listBrowser("err").select("v4"), 0);
    EXPECT_EQ(panel.listBrowser("warn").select("v2"), 0);
    EXPECT_EQ(selected("err"), (Mstr{"v2"}));
    EXPECT_EQ(db.text({"job1", "DovGlobal"}, "WarnLevId:string,WarnLevVal:double,ErrLevId:string,ErrLevVal:double"),
              "{v2,2,v2,2}");
    EXPECT_EQ(panel.listBrowser("warn").select("v4"), 0);
    EXPECT_EQ(selected("err"), (Mstr{"v2"}));
}

TEST_F(Sheet, TheJobsOwnSetKeepsItsFiltersAndAnOfferedSetBringsItsOwn) {
    sets();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    test::ListBrowserControl& list = panel.listBrowser("sets");
    EXPECT_EQ(list.items(), (Mstr{"old", "std", "alt"}));
    EXPECT_EQ(list.states(), (std::map<Str, int>{{"alt", 0}, {"old", 1}, {"std", 0}}));
    EXPECT_EQ(param(), "{old,Old,8}");
    EXPECT_EQ(filters(), "{old,g,1}{old,h,2}");
    const auto names = list.values({"alt", "nothing", "old"}, "", "ItemName:string,JobName:string");
    EXPECT_EQ(names, test::rows("{ItemName:string,JobName:string}{alt,Other}{old,Old}"));

    list.takeStateDiff();
    EXPECT_EQ(list.select("alt"), 0);
    EXPECT_EQ(list.takeStateDiff(), (Mstr{"old", "alt"}));
    EXPECT_EQ(param(), "{alt,Other,0}");
    EXPECT_EQ(filters(), "{alt,f1,5}{alt,f2,7}");
    EXPECT_EQ(list.select("alt"), 0);
    EXPECT_EQ(list.takeStateDiff(), (Mstr{"alt"}));
    // A set that the catalogue does not list is not offered; chosen all the same, it comes without filters.
    EXPECT_EQ(list.select("hidden"), 0);
    EXPECT_EQ(param(), "{hidden,Hidden,0}");
    EXPECT_EQ(filters(), "");
}

TEST_F(Sheet, ReadOnlyShowsTheJobAndTakesNothing) {
    ASSERT_EQ(db.insert({"job1", "DovGlobal"}, test::rows("{SettingId:string,AutoIspActive:bool}{x,1}")), 0);
    ASSERT_EQ(db.commit(), 0);
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_EQ(shown("auto"), "ACTIVE");
    for (const char* list : {"sens", "delay", "sets", "warn"})
        EXPECT_FALSE(panel.listBrowser(list).enabled()) << list;
    EXPECT_FALSE(panel.activator("lamp").enabled());
    EXPECT_EQ(db.text({"job1", "DovGlobal"}, "SettingId:string,LampActive:bool"), "{x,0}");
    EXPECT_EQ(db.text({"job1", "DovParam"}, "SetId:string"), "");
}

} // namespace
