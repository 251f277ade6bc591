#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* marker = R"(
    modules = ["jobman_plugin"]
    [etzelmarker.marker]
    scpData = "database"
    spCtrl = "marker"
    StateIf = "marker.state"
    DefFlwActive = true
    MarkerRegActIf = "reg"
    MarkerRegDspIf = "reg.shown"
    MarkerStrkActIf = "strk"
    MarkerStrkDspIf = "strk.shown"
    MarkerColActIf = "col"
    MarkerColDspIf = "col.shown"
    MarkerFlwActIf = "flw"
    MarkerFlwDspIf = "flw.shown"
    MarkerSprdActIf = "sprd"
    MarkerSprdDspIf = "sprd.shown"
)";

constexpr const char* columns =
    "RegisterActive:bool,StreakActive:bool,ColourActive:bool,FlawActive:bool,SporadicActive:bool";

class Marker : public testing::Test, protected test::HeldTool {
protected:
    Marker() : HeldTool(marker, "marker") {}
    Str stored() { return db.text({"job1", "ZelMarkerParam"}, columns); }
    Str shown() {
        Str text;
        for (const char* name : {"reg", "strk", "col", "flw", "sprd"})
            text += panel.text(Str(name) + ".shown").refresh().value() + " ";
        return text;
    }
};

TEST_F(Marker, AJobWithoutRowTakesTheDefaultsAtOnceAndEveryToggleWrites) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 2", "answer 0"));
    EXPECT_EQ(stored(), "{0,0,0,1,0}");
    EXPECT_EQ(shown(), "INACTIVE INACTIVE INACTIVE ACTIVE INACTIVE ");
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 2);
    holder.take();

    EXPECT_EQ(panel.activator("strk").press(), 0);
    EXPECT_EQ(stored(), "{0,1,0,1,0}");
    EXPECT_EQ(panel.activator("strk").press(), 0);
    EXPECT_EQ(stored(), "{0,0,0,1,0}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified", "Modified"));
    EXPECT_EQ(panel.text("strk.shown").value(), "INACTIVE");
}

TEST_F(Marker, TheLastOfTwoRowsIsShownAndOneIsLeftAfterAWrite) {
    ASSERT_EQ(db.insert({"job1", "ZelMarkerParam"}, test::rows(Str("{") + columns + "}{1,1,1,1,1}{1,0,1,0,0}")), 0);
    host.takeTraces();
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_FALSE(host.traced("write_edata"));
    EXPECT_EQ(shown(), "ACTIVE INACTIVE ACTIVE INACTIVE INACTIVE ");
    EXPECT_EQ(panel.activator("sprd").press(), 0);
    EXPECT_EQ(stored(), "{1,0,1,0,1}");
}

TEST_F(Marker, AnotherClientsChangeIsShownAndWrittenWithTheNextToggle) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();
    EXPECT_EQ(db.update({"job1", "ZelMarkerParam"}, test::rows(Str("{") + columns + "}{1,0,0,0,0}")), 0);
    test::settle();
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_EQ(shown(), "ACTIVE INACTIVE INACTIVE INACTIVE INACTIVE ");
    EXPECT_EQ(stored(), "{1,0,0,0,0}");
    EXPECT_EQ(panel.activator("col").press(), 0);
    EXPECT_EQ(stored(), "{1,0,1,0,0}");
}

TEST_F(Marker, ReadOnlyShowsTheSwitchesAndTakesNoToggle) {
    ASSERT_EQ(db.insert({"job1", "ZelMarkerParam"}, test::rows(Str("{") + columns + "}{0,1,0,0,0}")), 0);
    ASSERT_EQ(db.commit(), 0);
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job2"), 0);
    EXPECT_FALSE(panel.activator("reg").enabled());
    EXPECT_EQ(shown(), "INACTIVE INACTIVE INACTIVE ACTIVE INACTIVE ");
    EXPECT_EQ(db.text({"job2", "ZelMarkerParam"}, columns), "");
    ASSERT_EQ(holder.stop(), 0);
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_EQ(shown(), "INACTIVE ACTIVE INACTIVE INACTIVE INACTIVE ");
}

} // namespace
