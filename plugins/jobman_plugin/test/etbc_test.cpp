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

constexpr const char* barcode = R"(
    modules = ["jobman_plugin"]
    [etbc.bc]
    scpData = "database"
    spCtrl = "bc"
    SelArch = "Selection"
    BCdefault = "ean13"
    BcId = "bc1"
    BarcodeList = [{BarcodeId = "ean8"}, {BarcodeId = "ean13"}]
    StateIf = "bc.state"
    ErrorRepIf = "reports"
    WarningLevIf = "warning"
    ErrorLevIf = "error"
    BarcodeIf = "barcodes"
    OverlayIf = "overlay"
    OverlayDsp = "overlay.shown"
    LampIf = "lamp"
    LampDsp = "lamp.shown"
    HornIf = "horn"
    HornDsp = "horn.shown"
)";

constexpr const char* levelColumns = "{Id:string,Value:double,Prev:string,Next:string,Default:bool}";

class Barcode : public testing::Test, protected test::HeldTool {
protected:
    Barcode() : HeldTool(barcode, "bc") {}

    /// Levels L1 to L5 of the values 1 to 5, in the session's transaction.
    void levels(const char* defaultLevel) {
        Str rows = levelColumns;
        for (int level = 1; level <= 5; ++level)
            rows += fmt::format("{{L{0},{0},L{1},L{2},{3}}}", level, std::max(level - 1, 1), std::min(level + 1, 5),
                                int(fmt::format("L{}", level) == defaultLevel));
        ASSERT_EQ(db.erase({"Selection", "BcLevel"}), 0);
        ASSERT_EQ(db.insert({"Selection", "BcLevel"}, test::rows(rows)), 0);
    }
    Str levelsOfNewJob() {
        if (holder.start(tan, Mode::NewJob, "job1") != 0)
            return "start refused";
        return db.text({"job1", "BcGlobal"}, "ErrLevId:string,WarnLevId:string");
    }
};

TEST_F(Barcode, NewJobGetsTheDefaults) {
    EXPECT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(db.text({"job1", "BcGlobal"},
                      "SettingId:string,BarcodeId:string,ErrRepId:string,ErrRepVal:int16,ErrLevId:string,"
                      "ErrLevVal:double,WarnLevId:string,WarnLevVal:double,Overlay:bool,LampActive:bool,"
                      "HornActive:bool"),
              "{bc1,ean13,lamp,1,L3,3,L5,5,0,1,1}");
    EXPECT_EQ(panel.listBrowser("reports").items(), (Mstr{"none", "lamp", "stop"}));
    EXPECT_EQ(panel.listBrowser("barcodes").states(), (std::map<Str, int>{{"ean13", 1}, {"ean8", 0}}));
    EXPECT_EQ(panel.text("overlay.shown").value(), "INACTIVE");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
}

TEST_F(Barcode, WarningLevelLiesTwoAfterTheDefault) {
    levels("L4");
    EXPECT_EQ(levelsOfNewJob(), "{L4,L5}");
}

TEST_F(Barcode, WithoutDefaultTheWarningLevelIsTheLast) {
    levels("none");
    EXPECT_EQ(levelsOfNewJob(), "{,L5}");
    EXPECT_EQ(panel.text("bc.state").value(), "stateSufficient");
}

TEST_F(Barcode, LevelsAreListedInChainOrder) {
    ASSERT_EQ(db.erase({"Selection", "BcLevel"}), 0);
    ASSERT_EQ(db.insert({"Selection", "BcLevel"},
                        test::rows(Str(levelColumns) + "{L3,3,L2,L3,0}{L1,1,L1,L2,0}{L2,2,L1,L3,0}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(panel.listBrowser("warning").items(), (Mstr{"L1", "L2", "L3"}));
    EXPECT_EQ(panel.listBrowser("error").items(), (Mstr{"L1", "L2", "L3"}));
}

TEST_F(Barcode, ChainThatComesBackEndsAtTheFirstEntryMetTwice) {
    ASSERT_EQ(db.erase({"Selection", "BcLevel"}), 0);
    ASSERT_EQ(db.insert({"Selection", "BcLevel"},
                        test::rows(Str(levelColumns) + "{L1,1,L1,L2,0}{L2,2,L1,L3,0}{L3,3,L2,L1,0}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(panel.listBrowser("error").items(), (Mstr{"L1", "L2", "L3"}));
}

TEST_F(Barcode, AnErrorLevelAboveTheWarningLevelTakesItAlong) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    test::ListBrowserControl& warning = panel.listBrowser("warning");
    test::ListBrowserControl& error = panel.listBrowser("error");
    EXPECT_EQ(warning.select("L4"), 0);
    warning.takeStateDiff();
    error.takeStateDiff();
    EXPECT_EQ(error.select("L5"), 0);
    EXPECT_EQ(error.takeStateDiff(), (Mstr{"L5"}));
    EXPECT_EQ(warning.takeStateDiff(), (Mstr{"L5"}));
    EXPECT_EQ(warning.states(), (std::map<Str, int>{{"", 0}, {"L5", 1}}));
    EXPECT_EQ(db.text({"job1", "BcGlobal"}, "ErrLevId:string,WarnLevId:string"), "{L5,L5}");

    EXPECT_EQ(warning.select("L2"), 0);
    EXPECT_EQ(db.text({"job1", "BcGlobal"}, "ErrLevId:string,WarnLevId:string"), "{L2,L2}");
    holder.take();
    EXPECT_EQ(warning.select("L2"), 0);
    EXPECT_EQ(error.select("L9"), 0);
    EXPECT_THAT(holder.take(), testing::IsEmpty());
}

} // namespace
