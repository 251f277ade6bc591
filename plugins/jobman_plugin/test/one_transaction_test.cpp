// The nine tools of a job's inspection and register data in one transaction, the database standing in for the job data
// tool: each follows what the others write, and the notices come to rest.
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/jobman_plugin/test/holder.hpp"

#include <map>
#include <memory>

#include <gmock/gmock.h>

namespace {

using testing::Contains;
using testing::ElementsAre;
using testing::IsEmpty;
using testing::Key;
using testing::Pair;
using vorn::Str;
namespace Mode = ieditctrl::Mode;

constexpr const char* tools = R"(
    modules = ["jobman_plugin"]
    [etinsp.insp]
    scpData = "database"
    spCtrl = "insp"
    SelArch = "Selection"
    SysArch = "System"
    CamList = [{CamId = "camTop"}, {CamId = "camBot"}]
    [etzel.zel]
    scpData = "database"
    spCtrl = "zel"
    SelArch = "Selection"
    StandId = "standard"
    NoInspId = "noinsp"
    DefId = "standard"
    [etzelmarker.marker]
    scpData = "database"
    spCtrl = "marker"
    DefFlwActive = true
    [etdov.dov]
    scpData = "database"
    spCtrl = "dov"
    SelArch = "Selection"
    DovId = "dov"
    [etillum.illum]
    scpData = "database"
    spCtrl = "illum"
    IllumList = [{Id = "top", Name = "Top light", Intensity = 1}]
    [etvalchg.valchg]
    scpData = "database"
    spCtrl = "valchg"
    SelArch = "Selection"
    [etci.ci]
    scpData = "database"
    spCtrl = "ci"
    SelArch = "Selection"
    SysArch = "System"
    RegNumList = [{RegNumId = "1"}, {RegNumId = "2"}]
    PmTypList = [{Typ = "reg"}]
    RoleList = [{Role = "first"}, {Role = "second"}]
    SensorList = [{SensorId = "pmsensor1"}]
    TypId = "wedge"
    AlignId = "align"
    Descr = "D"
    [etassign.assign]
    scpData = "database"
    spCtrl = "assign"
    SelArch = "Selection"
    SysArch = "System"
    TypId = "wedge"
    PrintList = [{PuId = "PU1"}, {PuId = "PU2"}]
    SelectIf = "units"
    AssignIf = "marks"
    PuAssign1If = "key1"
    [etcolor.color]
    scpData = "database"
    spCtrl = "color"
    SelArch = "Selection"
    PrintList = [{PuId = "PU1"}, {PuId = "PU2"}]
)";

class OneTransaction : public testing::Test, protected test::HeldTool {
protected:
    OneTransaction() : HeldTool(tools, "ci") {
        for (const char* tool : {"insp", "zel", "marker", "dov", "illum", "valchg", "assign", "color"})
            others[tool] = std::make_unique<test::Holder>(tool);
    }

    /// What each holder heard since the last call, by tool, leaving out those that heard nothing.
    std::map<Str, vorn::Mstr> heard() {
        std::map<Str, vorn::Mstr> all;
        if (auto ci = holder.take(); !ci.empty())
            all["ci"] = ci;
        for (auto& [tool, other] : others)
            if (auto lines = other->take(); !lines.empty())
                all[tool] = lines;
        return all;
    }
    Str instances() { return db.text({"job1", "PmArrayInst"}, "PiId:string,Position:dpnt"); }
    Str pforms() { return db.text({"job1", "PmgrpPform"}, "PfId:string,PgId:string,PiId:string"); }
    Str rect() { return db.text({"job1", "RectCoord"}, "Id:string,Value:drect"); }

    std::map<Str, std::unique_ptr<test::Holder>> others;
};

TEST_F(OneTransaction, EachToolFollowsTheOthersAndTheNoticesComeToRest) {
    ASSERT_EQ(db.insert({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{300,400}")), 0);
    ASSERT_EQ(holder.start(tan, Mode::NewJob, "job1"), 0);
    for (auto& [tool, other] : others)
        ASSERT_EQ(other->start(tan, Mode::NewJob, "job1"), 0) << tool;
    const auto started = heard();
    EXPECT_EQ(started.size(), 9u);
    for (const auto& [tool, lines] : started)
        EXPECT_THAT(lines, Contains("answer 0")) << tool;
    EXPECT_EQ(instances(), "{1,0:0}");
    EXPECT_EQ(rect(), "{zel_rect_0,-200:-150:200:150}");
    EXPECT_EQ(db.text({"job1", "InspResol"}, "ResolId:string"), "{normal}");

    // The mark group goes to PU1, whose print form comes into use: the colour tool gives the uncoloured unit its row,
    // which the assignment reads again without writing.
    host.takeTraces();
    EXPECT_EQ(panel.listBrowser("units").select("PU1"), 0);
    EXPECT_EQ(panel.listBrowser("marks").select("m1"), 0);
    EXPECT_EQ(pforms(), "{PfId1,g1,1}");
    EXPECT_EQ(db.text({"job1", "PrintForm"}, "PfId:string,ColorId:string,PuId:string"), "{PfId1,,PU1}");
    EXPECT_TRUE(host.traced("etassign_dm_copy_udata"));
    EXPECT_FALSE(host.traced("etassign_write_udata"));

    // Another tool's reference position, right after the key unit's choice: the register tool moves its instance,
    // the assignment writes its tables again, and the colour tool finds its print forms unchanged.
    EXPECT_EQ(panel.activator("key1").press(), 0);
    EXPECT_EQ(db.text({"job1", "RegGlobal"}, "KeyUnit:string"), "{PU1}");
    heard();
    host.takeTraces();
    ASSERT_EQ(db.insert({"job1", "PrintRef"}, test::rows("{RefPosX:double,RefPosY:double}{10,0}")), 0);
    test::settle();
    EXPECT_EQ(instances(), "{1,10:0}");
    EXPECT_TRUE(host.traced("etassign_write_udata"));
    EXPECT_EQ(pforms(), "{PfId1,g1,1}");
    EXPECT_EQ(db.text({"job1", "PrintForm"}, "PfId:string,PuId:string"), "{PfId1,PU1}");
    EXPECT_THAT(heard(), ElementsAre(Pair("assign", Contains("Modified")), Pair("ci", Contains("Modified"))));
    EXPECT_THAT(heard(), IsEmpty());

    // A longer format moves the rectangle of the sensitivity sets as well.
    ASSERT_EQ(db.update({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{500,400}")), 0);
    test::settle();
    EXPECT_EQ(rect(), "{zel_rect_0,-200:-250:200:250}");
    EXPECT_THAT(heard(), ElementsAre(Key("assign"), Key("ci"), Key("zel")));
    EXPECT_THAT(heard(), IsEmpty());
}

} // namespace
