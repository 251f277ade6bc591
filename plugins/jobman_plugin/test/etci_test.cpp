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

constexpr const char* ci = R"(
    modules = ["jobman_plugin"]
    [etci.ci]
    scpData = "database"
    spCtrl = "ci"
    SelArch = "Selection"
    SysArch = "System"
    StateIf = "ci.state"
    RegNumList = [{RegNumId = "1"}, {RegNumId = "2"}, {RegNumId = "3"}]
    PmTypList = [{Typ = "reg"}]
    RoleList = [{Role = "first"}, {Role = "second"}]
    SensorList = [{SensorId = "pmsensor1"}, {SensorId = "pmsensor2"}]
    TypId = "wedge"
    AlignId = "align"
    Descr = "D"
    Cam1Des = "camTop"
    Cam2Des = "camBot"
    CamSideBackAttr = "reverse"
    AMROffset = 5
    RegisterIf = "registers"
    MaterialIf = "materials"
    RegNumIf = "numbers"
    SensorIf = "sensors"
    RegDspIf = "marks"
    RegDiffXIf = "diffx"
    RegDiffYIf = "diffy"
    AMRDiffXIf = "amrx"
    AMRDiffYIf = "amry"
    RegNumDsp = "number"
    RegDiffXDsp = "diffx.shown"
    RegDiffYDsp = "diffy.shown"
    AMRDiffYDsp = "amry.shown"
    RegNameDsp = "name"
    RegDiffYDirIf = "ydir"
    RegDiffYDirDsp = "ydir.shown"
    RegRefModeIf = "refmode"
    RegRefModeDsp = "refmode.shown"
)";

constexpr const char* instanceColumns = "PiId:string,PaId:string,SensId:string,Position:dpnt,Role:mstrpair";

class Register : public testing::Test, protected test::HeldTool {
protected:
    Register() : HeldTool(ci, "ci") {}

    /// Length 300, width 400, the reference at the centre, the sensor on camTop; the catalogue's register "ra" of two
    /// mark types, its marks in two groups, "m1" the compare mark.
    void SetUp() override {
        ASSERT_EQ(db.erase({"System", "PmSensor"}), 0);
        ASSERT_EQ(db.insert({"System", "PmSensor"}, test::rows("{SensId:string,CamId:string}{pmsensor1,camTop}")), 0);
        ASSERT_EQ(db.insert({"job1", "ProductDscr"}, test::rows("{FormatLength:double,FormatWidth:double}{300,400}")),
                  0);
        ASSERT_EQ(db.insert({"job1", "PrintRef"}, test::rows("{RefPosX:double,RefPosY:double}{0,0}")), 0);
        side("front");
        ASSERT_EQ(db.update({"Selection", "PmMark"}, test::rows("{TypId:string,PgId:string}{line,g2}"), "[]\nPmId\nm2"),
                  0);
    }
    void side(const char* konter) {
        ASSERT_EQ(db.erase({"job1", "PrintProcess"}), 0);
        ASSERT_EQ(db.insert({"job1", "PrintProcess"},
                            test::rows(fmt::format("{{Konter:string,Cam1Side:string}}{{{},front}}", konter))),
                  0);
    }
    Str instances() { return db.text({"job1", "PmArrayInst"}, instanceColumns); }
    Str shown(const Str& display) { return panel.text(display).refresh().value(); }
    void reopen() {
        ASSERT_EQ(holder.stop(), 0);
        ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    }
};

TEST_F(Register, AJobWithoutRegisterTakesTheFirstAtItsStart) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_THAT(holder.take(), ElementsAre("State 3", "answer 0"));
    EXPECT_EQ(db.text({"job1", "PmArray"}, "PaId:string,Name:string"), "{ra,front}");
    EXPECT_EQ(db.text({"job1", "PmPattern"}, "PpId:string,PmId:string,Role:string"), "{p1,m1,align}{p1,m2,other}");
    EXPECT_EQ(db.text({"job1", "PmMark"}, "PmId:string,TypId:string,PgId:string"), "{m1,wedge,g1}{m2,line,g2}");
    EXPECT_EQ(db.text({"job1", "PmType"}, "TypId:string"), "{wedge}{line}");
    EXPECT_EQ(db.text({"job1", "PmUsage"}, "PpId:string,PaId:string"), "{p1,ra}");
    EXPECT_EQ(instances(), "{1,ra,pmsensor1,0:0,reg:first}");
    EXPECT_EQ(db.text({"job1", "PmArrayInst"}, "IllumId:string"), "{paper}");
    EXPECT_EQ(shown("name"), "front");
    EXPECT_EQ(shown("diffx.shown"), "");
    EXPECT_FALSE(panel.fillin("diffx").enabled());

    // A job with a register is not written at its start.
    host.takeTraces();
    reopen();
    EXPECT_FALSE(host.traced("write_edata"));
}

TEST_F(Register, AQueryNeedsEveryRegisterTableAndThenAMaterial) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    // The register is written, but the sensor's mark attributes are missing.
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 0);
    ASSERT_EQ(db.insert({"job1", "SensMarkAttr"}, test::rows("{AMRDir:bool,MarkTyp:string}{0,wedge}")), 0);
    test::settle();
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 3);
    ASSERT_EQ(db.update({"job1", "PmArrayInst"}, test::rows("{IllumId:string}{}"), "[]\n*\n*"), 0);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 2);
    ASSERT_EQ(db.erase({"job1", "PmUsage"}), 0);
    EXPECT_EQ(holder.query(tan, Mode::EditJob, "job1"), 0);
}

TEST_F(Register, TheSecondInstanceLiesTheDistanceAwayAndTakesTheSecondRole) {
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(panel.listBrowser("numbers").select("2"), 0);
    EXPECT_EQ(shown("diffx.shown"), "100.00");
    EXPECT_EQ(instances(), "{1,ra,pmsensor1,0:0,reg:first}{2,ra,pmsensor1,100:0,reg:second}");
    EXPECT_TRUE(panel.fillin("diffx").enabled());

    EXPECT_EQ(panel.fillin("diffx").type("99"), -1);
    EXPECT_EQ(panel.fillin("diffx").type("400.01"), -1);
    EXPECT_EQ(panel.fillin("diffx").type("120.5"), 0);
    EXPECT_EQ(panel.fillin("amry").type("10"), 0);
    EXPECT_EQ(db.text({"job1", "PmArray"}, "GpAMRDist:dpnt"), "{0:15}");
    EXPECT_EQ(panel.listBrowser("sensors").select("pmsensor2"), 0);
    EXPECT_EQ(db.text({"job1", "PmArrayInst"}, "SensId:string"), "{pmsensor2}{pmsensor2}");
    reopen();
    EXPECT_EQ(shown("diffx.shown"), "120.50");
    EXPECT_EQ(panel.fillin("amry").refresh().value(), "10");
    EXPECT_EQ(shown("number"), "2");

    // Reverse print turns the instances, and the first takes the second role.
    side("reverse");
    test::settle();
    EXPECT_EQ(instances(), "{1,ra,pmsensor2,0:0,reg:second}{2,ra,pmsensor2,-120.5:0,reg:first}");
}

TEST_F(Register, TheYDirectionSurvivesACameraTurnedAlongTheWeb) {
    ASSERT_EQ(db.update({"System", "Camera"}, test::rows("{yDir:int16}{-1}"), "[]\nId\ncamTop"), 0);
    ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    EXPECT_EQ(panel.listBrowser("numbers").select("2"), 0);
    EXPECT_EQ(panel.fillin("diffy").type("20"), 0);
    EXPECT_EQ(panel.activator("ydir").press(), 0);
    EXPECT_EQ(shown("ydir.shown"), "ACTIVE");
    reopen();
    EXPECT_EQ(shown("diffy.shown"), "20.00");
    EXPECT_EQ(shown("ydir.shown"), "ACTIVE");
}

class ReferenceMode : public Register {
protected:
    void dynamicReference(const Mstr& marks) {
        vorn::Mrcrd dynamic(vorn::Rcrddscr("PmDynRef:mstr"), 1);
        dynamic.set(0, vorn::Field<Mstr>("PmDynRef"), marks);
        ASSERT_EQ(db.update({"Selection", "PmArray"}, dynamic, "[]\nPaId\nra"), 0);
        ASSERT_EQ(holder.start(tan, Mode::EditJob, "job1"), 0);
    }
    Str marks() { return db.text({"job1", "PmMark"}, "PmId:string,PgId:string"); }
    Str roles() { return db.text({"job1", "PmPattern"}, "PmId:string,Role:string"); }
};

TEST_F(ReferenceMode, AMarkOutsideTheListChangesNothing) {
    dynamicReference({"m1"});
    EXPECT_EQ(panel.activator("refmode").press(), 0);
    EXPECT_EQ(panel.listBrowser("marks").select("m2"), 0);
    EXPECT_EQ(marks(), "{m1,g1}{m2,g2}");
    EXPECT_EQ(roles(), "{m1,align}{m2,other}");
}

TEST_F(ReferenceMode, AMarkOfTheListBecomesTheCompareMark) {
    dynamicReference({"m1", "m2"});
    EXPECT_TRUE(panel.activator("refmode").enabled());

    // Outside reference mode a mark changes nothing.
    EXPECT_EQ(panel.listBrowser("marks").select("m2"), 0);
    EXPECT_EQ(marks(), "{m1,g1}{m2,g2}");
    EXPECT_EQ(panel.activator("refmode").press(), 0);
    EXPECT_EQ(shown("refmode.shown"), "ACTIVE");
    EXPECT_EQ(panel.listBrowser("marks").select("m2"), 0);
    EXPECT_EQ(marks(), "{m1,g2}{m2,g1}");
    EXPECT_EQ(roles(), "{m1,other}{m2,align}");
    EXPECT_EQ(shown("refmode.shown"), "INACTIVE");
}

} // namespace
