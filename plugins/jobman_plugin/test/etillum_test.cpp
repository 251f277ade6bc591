/*
 * Runs the illumination tool on job1 and compares three views of it: the events the holder takes,
 * the items and states of the panel list, and the rows of IllumDscr. The fixture supplies the
 * configuration and the two accessors the tests share. The tool has to be started before the list
 * is used. A new job gets its rows at the start, an edited one only with the first selection.
 */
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

constexpr const char* illum = R"(
    modules = ["jobman_plugin"]
    [etillum.illum]
    scpData = "database"
    spCtrl = "illum"
    StateIf = "illum.state"
    IllumSelIf = "illuminations"
    IllumList = [
        {Id = "top", Name = "Top light", Intensity = 1},
        {Id = "back", Name = "Back light", Intensity = 0},
        {Id = "uv", Name = "UV", Intensity = 0.5},
        {Id = "side", Name = "Side light", Intensity = 1},
    ]
)";

constexpr const char* columns = "Id:string,Name:string,Intensity:double";

class Illumination : public testing::Test, protected test::HeldTool {
protected:
    Illumination() : HeldTool(illum, "illum") {}
    test::ListBrowserControl& list() { return panel.listBrowser("illuminations"); }
    Str stored() { return db.text({"job1", "IllumDscr"}, columns); }
};

TEST_F(Illumination, NewJobStoresEveryConfiguredIllumination) {
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(stored(), "{top,Top light,1}{back,Back light,0}{uv,UV,0.5}{side,Side light,1}");
    EXPECT_EQ(list().items(), (Mstr{"top", "back", "uv", "side"}));
    // A state is 1 for an intensity above 0, so uv with 0.5 counts as on.
    EXPECT_EQ(list().states(), (std::map<Str, int>{{"back", 0}, {"side", 1}, {"top", 1}, {"uv", 1}}));
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 2);
}

TEST_F(Illumination, ToggleSwitchesOffAndOnWithFullIntensity) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(stored(), "");
    EXPECT_EQ(list().select("uv"), 0);
    // One selection writes the whole list, not just the toggled row; uv goes from 0.5 to 0.
    EXPECT_EQ(stored(), "{top,Top light,1}{back,Back light,0}{uv,UV,0}{side,Side light,1}");
    EXPECT_EQ(list().takeStateDiff(), (Mstr{"top", "back", "uv", "side"}));
    EXPECT_EQ(list().select("uv"), 0);
    // The configured 0.5 does not come back: off and on again gives 1. The last argument limits
    // the text to the row whose Id is uv.
    EXPECT_EQ(db.text({"job1", "IllumDscr"}, columns, "[]\nId\nuv"), "{uv,UV,1}");
    // An item the list does not have is answered under an empty name with state 0.
    EXPECT_EQ(list().states({"uv", "none"}), (std::map<Str, int>{{"", 0}, {"uv", 1}}));
    holder.take();
    // An unknown item changes nothing, and the data are written all the same.
    EXPECT_EQ(list().select("none"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
}

TEST_F(Illumination, StoredIntensitiesStandAndUnknownRowsGoAtTheNextWrite) {
    ASSERT_EQ(db.insert({"job1", "IllumDscr"},
                        test::rows(Str("{") + columns + "}{back,Back light,1}{old,Old lamp,1}{top,Top light,0}")),
              0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    // back and top take their stored values, side and uv those of the configuration.
    EXPECT_EQ(list().states(), (std::map<Str, int>{{"back", 1}, {"side", 1}, {"top", 0}, {"uv", 1}}));
    EXPECT_EQ(list().select("side"), 0);
    // The rows come out in configured order, and old is gone because IllumList has no such Id.
    EXPECT_EQ(stored(), "{top,Top light,0}{back,Back light,1}{uv,UV,0.5}{side,Side light,0}");
}

TEST_F(Illumination, ReadOnlyShowsTheListDisabled) {
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_FALSE(list().enabled());
    EXPECT_EQ(list().states({"top"}), (std::map<Str, int>{{"top", 1}}));
    EXPECT_EQ(stored(), "");
}

} // namespace
