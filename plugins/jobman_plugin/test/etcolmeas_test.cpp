#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* colmeas = R"(
    modules = ["jobman_plugin"]
    [etcolmeas.colmeas]
    scpData = "database"
    spCtrl = "colmeas"
    SelArch = "Selection"
    StateIf = "cm.state"
    DeltaETypList = [{DeltaETypId = "ab"}, {DeltaETypId = "cmc"}, {DeltaETypId = "2000"}]
    CMId = "cm1"
    TolABIf = "tolab"
    TolCMCIf = "tolcmc"
    Tol2000If = "tol2000"
    L_CMCIf = "lcmc"
    C_CMCIf = "ccmc"
    L_2000If = "l2000"
    C_2000If = "c2000"
    H_2000If = "h2000"
    DeltaETypIf = "types"
    LampIf = "lamp"
    LampDsp = "lamp.shown"
    HornIf = "horn"
    HornDsp = "horn.shown"
)";

const char* const parameters[] = {"tolab", "tolcmc", "tol2000", "lcmc", "ccmc", "l2000", "c2000", "h2000"};

class ColourMeasurement : public testing::Test, protected test::HeldTool {
protected:
    ColourMeasurement() : HeldTool(colmeas, "colmeas") {}

    Str methods() { return db.text({"job1", "CMMethodSet"}, "Method:string,Tolerance:double,KL:double,Active:bool"); }
    Str global() { return db.text({"job1", "CMGlobal"}, "SettingId:string,HornActive:bool,LampActive:bool"); }
    int type(const char* fillin, const char* text) { return panel.fillin(fillin).type(text); }
    std::vector<Str> enabled() {
        std::vector<Str> names;
        for (const char* fillin : parameters)
            if (panel.fillin(fillin).enabled())
                names.push_back(fillin);
        return names;
    }
};

TEST_F(ColourMeasurement, NewJobIsWrittenFromTheDefaultsAtItsStart) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(methods(), "{ab,2,1,0}{cmc,1.5,2,1}{2000,1,1,0}");
    EXPECT_EQ(global(), "{cm1,1,1}");
    EXPECT_EQ(panel.listBrowser("types").states(), (std::map<Str, int>{{"2000", 0}, {"ab", 0}, {"cmc", 1}}));
    EXPECT_THAT(enabled(), ElementsAre("tolcmc", "lcmc", "ccmc"));
    EXPECT_EQ(panel.text("lamp.shown").value(), "ACTIVE");
}

TEST_F(ColourMeasurement, EntriesAreCheckedAndEveryActionWrites) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(methods(), "");
    EXPECT_EQ(panel.listBrowser("types").select("ab"), 0);
    EXPECT_THAT(enabled(), ElementsAre("tolab"));
    EXPECT_EQ(panel.listBrowser("types").select("cmc"), 0);
    EXPECT_THAT(enabled(), ElementsAre("tolcmc", "lcmc", "ccmc"));
    holder.take();

    EXPECT_EQ(type("tolcmc", "0.1"), 0);
    EXPECT_EQ(type("tolcmc", "100.0"), 0);
    for (const char* refused : {"0.09", "100.01", "nan", "abc"})
        EXPECT_EQ(type("tolcmc", refused), -1) << refused;
    for (const char* refused : {"0", "-1", "inf", "nan"})
        EXPECT_EQ(type("lcmc", refused), -1) << refused;
    EXPECT_EQ(type("lcmc", "0.5"), 0);
    EXPECT_EQ(methods(), "{ab,2,1,0}{cmc,100,0.5,1}{2000,1,1,0}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified", "Modified", "Modified"));

    EXPECT_EQ(panel.listBrowser("types").select("cmc"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_EQ(panel.activator("horn").press(), 0);
    EXPECT_EQ(panel.text("horn.shown").value(), "INACTIVE");
    EXPECT_EQ(global(), "{cm1,0,1}");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
}

TEST_F(ColourMeasurement, GlobalRowIsKeptWhenThereAreNoMethods) {
    db.tan = 0;
    ASSERT_EQ(db.insert({"job1", "CMGlobal"}, test::rows("{SettingId:string,HornActive:bool,LampActive:bool}{S1,0,1}")),
              0);
    db.tan = tan;
    ASSERT_EQ(db.erase({"Selection", "CMMethodDef"}), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(panel.text("horn.shown").value(), "INACTIVE");
    EXPECT_EQ(panel.activator("lamp").press(), 0);
    EXPECT_EQ(global(), "{S1,0,0}");
    EXPECT_EQ(methods(), "{ab,0,1,0}{cmc,0,1,0}{2000,0,1,0}");
}

TEST_F(ColourMeasurement, ReadOnlyStartEnablesNothing) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_TRUE(enabled().empty());
    EXPECT_FALSE(panel.listBrowser("types").enabled());
    EXPECT_FALSE(panel.activator("lamp").enabled());
    EXPECT_EQ(panel.text("lamp.shown").value(), "ACTIVE");
    EXPECT_FALSE(host.traced("write_edata"));
}

} // namespace
