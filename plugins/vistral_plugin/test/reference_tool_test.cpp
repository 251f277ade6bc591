/*
 * Tests the reference tool, which compares where a camera stands with the known place of a mark
 * and writes the difference as offsets. A press of ref.act computes them from the traverse and
 * trigger axes and writes them to the machine archive System and the job archive job1, with the
 * configuration manager able to refuse them. Sensor type, selected camera and sheet height decide
 * which tables are written or whether the press is refused. A press of ref.goto instead moves the
 * camera preset to the mark. Tests call configure() themselves, so that they can add settings
 * first.
 */
#include "ifaces/vistral_ifc/ibalance.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ireftool.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mrcrd;
using vorn::Out;

/// The job's print process has its row, as a job editor writes it.
constexpr const char* jobRows = R"(
    [Job.PrintProcess]
    rows = [{ProdOffsX = 0}]
)";

/// The reference tool over camTop's traverse at 120 and two web-direction axes, camTop's at raw 50 and camBot's at
/// 0; the mark is at (100, 20) on a sheet 600 long, and camBot lies 700 downstream of the sensor.
struct Vlreftool : testing::Test {
    // Serves the axes and the preset and creates the motor, but not the tool: these must exist
    // before configure() adds the object that connects to them.
    explicit Vlreftool(std::string_view catalogue = jobRows) : host(catalogue) {
        test::serveAt(topTrig, "camTop.trig");
        test::serveAt(botTrig, "camBot.trig");
        test::serveAt(preset, "camTop.preset");
        host.configure(R"(modules = ["vistral_plugin"]
            [motorsim.trav]
            MotCtrl = "camTop.trav"
            MinPos = -500
            MaxPos = 500
            StartPos = 120
            NoLimit = false)");
    }

    // The settings are appended to the end of the vlreftool section, so plain keys such as
    // PasserFct belong to the tool.
    void configure(std::string_view settings = {}) {
        host.configure(std::string(R"(
            [vlreftool.ref]
            DsplDir = [{Id = "camTop", Direction = -1}, {Id = "camBot", Direction = 1}]
            CamPrstAss = [["camTop", "prst"]]
            SysArch = "System"
            VLRefProc = "RefRun"
            SelectEvt = "CamSel"
            JobDataBase = "job1"
            SensId = "SensTop"
            Cam1Side = "top"
            Cam2Side = "bottom"
            SideTop = "top"
            SideBot = "bottom"
            SensList = ["amr"]
            SensType = "mark"
            GateSensType = "gate"
            AMRCamDist = [{AMRId = "SensTop", CamId = "camBot", SensCamDist = 700, SensCamDistRevers = 100}]
            RefPosX = 100
            RefPosY = 20
            SheetH = 600
            spRefTool = "reftool"
            mcpTrav = [["camTop", "camTop.trav"]]
            mcpTrig = [["camTop", "camTop.trig"], ["camBot", "camBot.trig"]]
            scpCopCtrl = "copctrl"
            scpConfig = "cfgctrl"
            scpDatabase = "database"
            mcpPreset = [["prst", "camTop.preset"]]
            RefActIf = "ref.act"
            RefGotoIf = "ref.goto"
            RefDspIf = "ref.state"
            AMRDspIf = "ref.amr"
            )") + std::string(settings));
        host.addTransferManagers();
        // Selects camTop through the event named in SelectEvt; a later notify changes the
        // selection. The assertion is why this is a void method and not part of the constructor.
        ASSERT_EQ(selection.status(selection.port.event_register("CamSel", "camTop")), 0);
    }

    vorn::Str offsetX(const char* archive) { return db.text({archive, "PrintProcess"}, "ProdOffsX:double"); }
    vorn::Str offsetsY(const char* archive) {
        // The selection text limits the result to the rows of camTop and camBot.
        return db.text({archive, "TriggerCtrl"}, "CamId:string,ProdOffsY:double", "[]\nCamId\ncamTop\ncamBot");
    }

    test::Script script;
    ibalance::Server topTrig{{.getRaw = [] { return 50.0; }}};
    ibalance::Server botTrig{{.getRaw = [] { return 0.0; }}};
    // Keeps the cameras of the last set call, for tests that look at the rectangle and the iris.
    Mrcrd sent{iposdata::rdfVlCamera()};
    iposprst::Server preset{
        {.query =
             [this](const vorn::cltpctxt& client, const Out<Mrcrd>& cameras, const Out<Mrcrd>&, const Out<Mrcrd>&,
                    const Out<Mrcrd>&) {
                 // The iris of 5.6 is a value the tool can learn only from this query, so finding
                 // it again in set shows that it was carried over.
                 cameras->append().set(iposdata::VlCamera::SrcKey, "camTop").set(iposdata::VlCamera::Iris, 5.6);
                 script.serve(client, "query", {});
             },
         .set =
             [this](const vorn::cltpctxt& client, const Mrcrd& cameras, const Mrcrd&, const Mrcrd& views,
                    const Mrcrd&) {
                 sent = cameras;
                 // Logs the number of views and passes a callback that reports the end of the move
                 // to the client.
                 script.serve(
                     client, "set", [this, client] { preset.cbDone(client); }, views.size());
             }}};
    test::PressHost host;
    test::ProcessOwner selection;
    test::Database db;
    test::Operator panel;
};

TEST_F(Vlreftool, AReferenceWritesTheOffsetsToTheJobAndTheMachineAndCommitsThem) {
    configure();
    ASSERT_EQ(host.state("ref"), "stIdle");
    EXPECT_EQ(panel.text("ref.state").value(), "");
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(host.state("ref"), "stIdle");
    // The traverse stands at 120 and the mark at 100, so the machine's offset is 20.
    EXPECT_EQ(offsetX("System"), "{20}");
    EXPECT_EQ(offsetX("job1"), "{-20}"); // turned by the display sign
    // camBot's offset is 700 further on, modulo the sheet
    EXPECT_EQ(offsetsY("System"), "{camTop,30}{camBot,130}");
    EXPECT_EQ(offsetsY("job1"), "{camTop,30}{camBot,130}");
    EXPECT_EQ(panel.text("ref.state").value(), "INACTIVE");
    EXPECT_EQ(test::processState({"RefRun", "camTop"}), "");
}

TEST_F(Vlreftool, TheSensorTypesChooseTheTables) {
    configure("PasserFct = true");
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(offsetX("System"), "{20}");
    // With PasserFct set, the sideways offset is written and both trigger offsets stay at 0.
    EXPECT_EQ(offsetsY("System"), "{camTop,0}{camBot,0}");

    // amr is listed in SensList, so the reference now goes to the sensor table instead of the
    // trigger offsets.
    ASSERT_TRUE(host.update("ref", {{"PasserFct", false}, {"SensType", vorn::Str("amr")}}));
    EXPECT_EQ(panel.text("ref.amr").refresh().value(), "ACTIVE");
    // The sensors of this press, whatever the sample catalogue gives the table.
    ASSERT_EQ(db.erase({"System", "AMRSens"}, idatabase::AllRows), 0);
    ASSERT_EQ(db.insert({"System", "AMRSens"}, test::rows("{AMRId:string,AMRPosX:double}{SensTop,0}{Other,7}")), 0);
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    // The traverse position 120 is written with 0.01 added, and the next press writes it with 0.01
    // taken off. Two references at the same place therefore still store different values. The row
    // of the other sensor is not touched.
    EXPECT_EQ(db.text({"System", "AMRSens"}, "AMRId:string,AMRPosX:double"), "{SensTop,120.01}{Other,7}");
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(db.text({"System", "AMRSens"}, "AMRId:string,AMRPosX:double"), "{SensTop,119.99}{Other,7}");
    EXPECT_EQ(offsetsY("System"), "{camTop,0}{camBot,0}");
}

TEST_F(Vlreftool, AGateSensorGetsThePlaceOfTheMarkAndNeedsASheetHeight) {
    configure();
    // The distance table is replaced by one row for camTop, because the gate's place is worked out
    // from the camera that takes the reference.
    ASSERT_TRUE(host.update(
        "ref", {{"SensType", vorn::Str("gate")},
                {"AMRCamDist", test::rows("{AMRId:string,CamId:string,SensCamDist:double}{SensTop,camTop,650}")}}));
    ireftool::Client gate;
    test::connect(gate, "reftool");
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(gate.getGatPos(), 0.0); // 50 - 650 % 600
    EXPECT_EQ(gate.getAmrPos("SensTop"), std::nullopt);

    ASSERT_TRUE(host.update("ref", {{"SheetH", 0.0}}));
    // The press answers 0 here too; the trace tells that the missing height, needed for the
    // modulo, stopped the reference.
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(offsetX("System"), "{20}");
    EXPECT_TRUE(host.traced(".vlreftool_ref_valid(): no sheet height"));
}

TEST_F(Vlreftool, TheBottomCameraWritesOnlyItsOwnTriggerOffset) {
    configure();
    // By default camBot has neither a preset nor a traverse, so both are assigned here, or the
    // reference would fail for that reason.
    ASSERT_TRUE(
        host.update("ref", {{"SpecialRefCamBot", true},
                            {"CamPrstAss", vorn::Mstrpair{{"camTop", "prst"}, {"camBot", "prst"}}},
                            {"mcpTrav", vorn::Mstrpair{{"camTop", "camTop.trav"}, {"camBot", "camTop.trav"}}}}));
    ASSERT_EQ(selection.status(selection.port.notify("CamSel", "camBot")), 0);
    EXPECT_TRUE(panel.activator("ref.act").enabled());
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(offsetX("System"), "{0}");
    // camBot's trigger is at 0 and the mark at 20, so the offset is -20. It is not wrapped to the
    // sheet length, and both archives get the same value.
    EXPECT_EQ(offsetsY("System"), "{camTop,0}{camBot,-20}");
    EXPECT_EQ(offsetsY("job1"), "{camTop,0}{camBot,-20}");
}

TEST_F(Vlreftool, OnlyTheCameraOnTheSensorsSideMayTakeTheReference) {
    configure();
    EXPECT_TRUE(panel.activator("ref.act").enabled());
    ASSERT_EQ(selection.status(selection.port.notify("CamSel", "camBot")), 0);
    EXPECT_FALSE(panel.activator("ref.act").enabled());
    EXPECT_FALSE(panel.activator("ref.goto").enabled());
    // Changing the sensor is enough to hand the permission to camBot, which is still the selected
    // camera.
    ASSERT_TRUE(host.update("ref", {{"SensId", vorn::Str("SensBot")}}));
    EXPECT_TRUE(panel.activator("ref.act").enabled());
    EXPECT_EQ(panel.activator("ref.act").press(), 0); // no preset for camBot
    EXPECT_TRUE(host.traced(".RefActIf_onActivate - fail()"));
    EXPECT_EQ(offsetX("System"), "{0}");
}

TEST_F(Vlreftool, TheGotoMovesThePresetToTheMark) {
    configure("SheetOffsX = 10");
    EXPECT_EQ(panel.activator("ref.goto").press(), 0);
    EXPECT_THAT(script.take(), ElementsAre("query", "set 1"));
    ASSERT_EQ(sent.size(), 1u);
    // The centre is x = 100 + 10 = 110, the mark plus the sheet offset, and y = 20. The view is
    // 100 wide and 75 high, so it reaches from 60 to 160 and from -17.5 to 57.5.
    EXPECT_EQ(sent.get(0, iposdata::VlCamera::CamRect), (vorn::Drect{60, -17.5, 160, 57.5}));
    EXPECT_EQ(sent.get(0, iposdata::VlCamera::Iris), 5.6);
    EXPECT_EQ(panel.text("ref.state").value(), "INACTIVE");
    EXPECT_EQ(host.state("ref"), "stIdle");
}

/// The configuration manager hands the machine's sheet offset to a guard that takes at most 1.
struct VlreftoolGuarded : Vlreftool {
    VlreftoolGuarded()
        : Vlreftool(std::string(jobRows) + R"(
            [System.CfgQuery]
            rows = [{QryId = -1, Archiv = "System", Table = "PrintProcess", Select = "[]\n*\n*", AttrSet = [["ProdOffsX", "double"]]}]
            [System.CfgAssign]
            rows = [{ObjClass = "vlcamdisplay", ObjName = "guard", AttrType = "double", AttrName = "MinZoomFak", Node = "test", QryId = -1}]
        )") {
        // The guard has to exist before configure() adds the transfer managers that hand it the
        // offset. The initial offset of 0 is within its limit.
        host.configure("[vlcamdisplay.guard]");
    }
};

TEST_F(VlreftoolGuarded, ARefusedConfigurationLeavesBothArchivesUnchanged) {
    configure();
    ASSERT_EQ(host.state("cfgman"), "stIdle");
    // The reference would set the machine's offset to 20, which the guard refuses as greater than
    // 1. The refusal comes while the change is being prepared, so the job's offset and the trigger
    // offsets also keep their old values.
    EXPECT_EQ(panel.activator("ref.act").press(), 0);
    EXPECT_EQ(offsetX("System"), "{0}");
    EXPECT_EQ(offsetX("job1"), "{0}");
    EXPECT_TRUE(host.traced("cfgman.CfgCtrl_prepare()"));
    EXPECT_EQ(offsetsY("System"), "{camTop,0}{camBot,0}");
    EXPECT_EQ(panel.text("ref.state").value(), "INACTIVE");
    // After the refusal the tool is idle again and not stuck in the run.
    EXPECT_EQ(host.state("ref"), "stIdle");
}

} // namespace
