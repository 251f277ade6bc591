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

constexpr const char* valchg = R"(
    modules = ["jobman_plugin"]
    [etvalchg.valchg]
    scpData = "database"
    spCtrl = "valchg"
    SelArch = "Selection"
    StateIf = "valchg.state"
    ValueChgSelIf = "values"
)";

constexpr const char* transf = "Unit:string,Value:string,Numerator:double,Denominator:double";

// The sample store offers A4 (297/1, the default) and A3 (420/1) for the unit "format", and a default "fast" of
// another unit.
class ValueChange : public testing::Test, protected test::HeldTool {
protected:
    ValueChange() : HeldTool(valchg, "valchg") {}
    test::ListBrowserControl& values() { return panel.listBrowser("values"); }
};

TEST_F(ValueChange, NewJobStoresTheDefaultAtOnceAndLeavesOtherUnitsAlone) {
    ASSERT_EQ(db.insert({"job1", "ValueTransf"}, test::rows(Str("{") + transf + "}{speed,slow,1,2}")), 0);
    EXPECT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "{speed,slow,1,2}{format,A4,297,1}");
    EXPECT_EQ(values().items(), (Mstr{"A4", "A3"}));
    EXPECT_EQ(values().states(), (std::map<Str, int>{{"A3", 0}, {"A4", 1}}));
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job2"), 2);
    holder.take();

    EXPECT_EQ(values().select("A3"), 0);
    EXPECT_EQ(values().takeStateDiff(), (Mstr{"A3"}));
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "{speed,slow,1,2}{format,A3,420,1}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
}

TEST_F(ValueChange, ARepeatedChoiceIsWrittenOnlyAfterAStateQuery) {
    ASSERT_EQ(db.insert({"job1", "ValueTransf"}, test::rows(Str("{") + transf + "}{format,A3,400,2}")), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    holder.take();
    // The stored row stands as it is until a choice.
    EXPECT_EQ(values().states(), (std::map<Str, int>{{"A3", 1}, {"A4", 0}}));
    EXPECT_EQ(values().select("A3"), 0);
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "{format,A3,420,1}");
    EXPECT_THAT(holder.take(), ElementsAre("Modified"));
    EXPECT_EQ(values().select("A3"), 0);
    EXPECT_THAT(holder.take(), testing::IsEmpty());
    EXPECT_EQ(values().select("B5"), 0);
    EXPECT_THAT(holder.take(), testing::IsEmpty());
}

TEST_F(ValueChange, AnEditOfAJobWithoutRowInsertsAtTheFirstChoice) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "");
    EXPECT_EQ(values().states(), (std::map<Str, int>{{"A3", 0}, {"A4", 1}}));
    EXPECT_EQ(values().select("A4"), 0);
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "{format,A4,297,1}");
    EXPECT_EQ(values().select("A3"), 0);
    EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), "{format,A3,420,1}");
}

TEST_F(ValueChange, TheLastDefaultWinsAndNoDefaultLeavesTheValueEmpty) {
    const Str columns = "{Unit:string,Value:string,Numerator:double,Denominator:double,Default:bool}";
    for (const auto& [offered, stored] : std::vector<std::pair<Str, Str>>{
             {"{format,a,1,1,1}{format,b,2,3,1}", "{format,b,2,3}"}, {"{format,a,1,1,0}", "{format,,0,0}"}}) {
        ASSERT_EQ(db.erase({"Selection", "ValueSpecification"}), 0);
        ASSERT_EQ(db.erase({"job1", "ValueTransf"}), 0);
        ASSERT_EQ(db.insert({"Selection", "ValueSpecification"}, test::rows(columns + offered)), 0);
        ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
        EXPECT_EQ(db.text({"job1", "ValueTransf"}, transf), stored) << offered;
        ASSERT_EQ(holder.stop(), 0);
    }
}

TEST_F(ValueChange, ReadOnlyShowsTheValueAndTakesNoChoice) {
    ASSERT_EQ(db.insert({"job1", "ValueTransf"}, test::rows(Str("{") + transf + "}{format,A3,420,1}")), 0);
    ASSERT_EQ(db.commit(), 0);
    ASSERT_EQ(holder.start(0, Mode::ReadOnly, "job1"), 0);
    EXPECT_FALSE(values().enabled());
    EXPECT_EQ(values().states(), (std::map<Str, int>{{"A3", 1}, {"A4", 0}}));
    EXPECT_EQ(vorn::toText(*values().values({"A3", "X"}, "Units", "ItemName:string,Unit:string")),
              "{ItemName:string,Unit:string}{A3,A3}{X,X}");
}

} // namespace
