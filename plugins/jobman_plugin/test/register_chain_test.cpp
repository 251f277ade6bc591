// The register, assignment and colour tools in one transaction: each follows what the others write, and the notices
// come to rest.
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

constexpr const char* tools = R"(
    modules = ["jobman_plugin"]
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

class RegisterChain : public testing::Test, protected test::HeldTool {
protected:
    RegisterChain() : HeldTool(tools, "ci") {}

    test::Holder assign{"assign"};
    test::Holder colour{"color"};
};

TEST_F(RegisterChain, AReferenceChangeMovesTheInstancesRewritesTheAssignmentAndComesToRest) {
    ASSERT_EQ(db.insert({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{300,400}")), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    ASSERT_EQ(assign.start(tan, Mode::EditJob, "job1"), 0);
    ASSERT_EQ(colour.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(db.text({"job1", "PmArrayInst"}, "PiId:string,Position:dpnt"), "{1,0:0}");

    // The mark group goes to PU1; the colour tool gives PU1's print form its row, which the assignment only reads.
    EXPECT_EQ(panel.listBrowser("units").select("PU1"), 0);
    EXPECT_EQ(panel.listBrowser("marks").select("m1"), 0);
    EXPECT_EQ(panel.activator("key1").press(), 0);
    EXPECT_EQ(db.text({"job1", "PmgrpPform"}, "PfId:string,PgId:string,PiId:string"), "{PfId1,g1,1}");
    EXPECT_EQ(db.text({"job1", "PrintForm"}, "PfId:string,PuId:string"), "{PfId1,PU1}");
    EXPECT_EQ(db.text({"job1", "RegGlobal"}, "KeyUnit:string"), "{PU1}");
    holder.take();
    assign.take();
    colour.take();

    // Another tool's reference position, right after the key unit's choice.
    ASSERT_EQ(db.insert({"job1", "PrintRef"}, test::rows("{RefPosX:double,RefPosY:double}{10,0}")), 0);
    test::settle();
    EXPECT_EQ(db.text({"job1", "PmArrayInst"}, "PiId:string,Position:dpnt"), "{1,10:0}");
    EXPECT_THAT(holder.take(), testing::Contains("Modified"));
    EXPECT_THAT(assign.take(), testing::Contains("Modified"));
    EXPECT_EQ(db.text({"job1", "PmgrpPform"}, "PfId:string,PgId:string,PiId:string"), "{PfId1,g1,1}");
    EXPECT_THAT(colour.take(), IsEmpty());

    test::settle();
    EXPECT_THAT(holder.take(), IsEmpty());
    EXPECT_THAT(assign.take(), IsEmpty());
    EXPECT_THAT(colour.take(), IsEmpty());
}

} // namespace
