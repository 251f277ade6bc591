/*
 * Runs the register control as a closed loop, from the operator's switch through measurement and
 * evaluation to the length motor and back into the next picture. The fixture plays the hardware:
 * it acknowledges camera moves, answers grabs with a drawn picture and lets the motor arrive. The
 * picture depends on the motor's position, so a correction shows up in the following measurement.
 * The test first waits for the correction and then for a measurement that needs none.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/cicontrol_plugin/test/scripted_motor.hpp"
#include "plugins/common/testing/camera_capture.hpp"
#include "plugins/common/testing/mark_evaluation.hpp"
#include "plugins/common/testing/mark_job.hpp"
#include "plugins/common/testing/mark_picture.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/web_machine.hpp"
#include "plugins/common/testing/working_folder.hpp"

#include <gmock/gmock.h>

// Declared with C linkage to match the plug-in's exported function, so the fixture can hand the
// module to the host itself.
extern "C" const vorn::Module* cicontrol_plugin_getmodule();

namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vorn::Dpnt;

/// The print-mark measurement of one array of marks on one sensor, with the register control of PU2 against the key
/// unit PU1, switched on by the operator's measurement switch through the register function set.
const std::string configuration = "modules = [\"pmmeas_plugin\"]\n" + test::evalConfig + test::sensorConfig +
                                  test::automaticPorts + R"(
    mcpWebmonL = [["PU1", "monL"], ["PU2", "monL"]]
    mcpWebmonR = [["PU1", "monR"], ["PU2", "monR"]])" +
                                  test::automaticFigures + R"(
    LanePart = [{Lane = "L1", Left = 0.0, Right = 1.0}]
    PmSensorCfg = [{SensId = "sensor1", Side = "", Revers = false, xDir = 1, yDir = 1}]
    PrintFormCfg = [{PfId = "F1", ProdSide = "", PuId = "PU1"}, {PfId = "F2", ProdSide = "", PuId = "PU2"}]
    PmgrpPformCfg = [{PfId = "F1", PiId = "PI1", PgId = "G1"}, {PfId = "F2", PiId = "PI1", PgId = "G2"}]
    PmArrayInstCfg = [
        {PiId = "PI1", PaId = "PA1", SensId = "sensor1", Position = [-300.0, 100.0], Direction = 1, IllumId = "day", Role = [["Register", "first"]]}]
    PmUsageCfg = [{PpId = "PP1", PaId = "PA1", Feature = "Register", Couple = "first"}])" +
                                  test::keyAndRegisterPatterns + "]" + test::keyAndRegisterMarks + R"(]
    PmTypeCfg = [{TypId = "reg", Shape = "circle", Extension = [1000.0, 1000.0], Coverage = 1.0}]

    [pmctrl.ctrl]
    scpCopctrl = "copctrl"
    scpAuto = "auto"
    mcpModul = [["cireg", "regmodul"]]
    AutoStateDspIf = "autostate"
    ActiveActIf = "active"

    [cifuncctrl.regmodul]
    Proc = ["CiRegModul", ""]
    FctSet = ["ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef"]
    mcpUnit = [["PU1", "unit1"], ["PU2", "unit2"]]
    spModul = "regmodul"
    InclActIf = "inclact"

    [ciregeval.regeval]
    spEval = "regeval"
    DeadBandPosS = 50
    DeadBandPosL = 50
    DeadBandDefS = 50
    DeadBandDefL = 50

    [ciimpeval.impeval]
    spEval = "impeval"

    [ciadjust.adjust1]
    spAdjust = "adjust1"

    [ciadjust.adjust2]
    spAdjust = "adjust2"
    scpMotposS = "mside"
    scpMotposL = "mlength"
    scpMotdefL = "mskew"
    ScMotorSide = 1
    DefLGain = 1

    [ciunit.pu1]
    PuId = "PU1"
    RefPu = "PU1"
    UsageReg = "Register"
    UsageImp = "Impression"
    scpMeas = "meas"
    scpRegeval = "regeval"
    scpImpeval = "impeval"
    scpRegadj = "adjust1"
    spUnit = "unit1"

    [ciunit.pu2]
    PuId = "PU2"
    RefPu = "PU1"
    UsageReg = "Register"
    UsageImp = "Impression"
    scpMeas = "meas"
    scpRegeval = "regeval"
    scpImpeval = "impeval"
    scpRegadj = "adjust2"
    spUnit = "unit2")";

// Members are destroyed in reverse order, so the client goes first, then the host, and the
// scripted devices the host's objects talk to outlive both.
struct RegisterControl : ::testing::Test {
    test::WorkingFolder folder;
    test::ScriptedCamera camera;
    test::ScriptedGrabber grabber;
    test::ScriptedMonitor left{"monL"}, right{"monR"};
    test::ScriptedWebDrive webdrive;
    test::ScriptedMotor side{"mside"}, length{"mlength"}, skew{"mskew"};
    test::PressHost host;
    test::Operator panel;
    iciunit::Client pu2{{}, vorn::Delivery::MainLoop};
    std::size_t presets = 0; ///< camera moves served
    int pictures = 0;

    // The module has to be added before configuring: the configuration lists only pmmeas_plugin
    // under its modules but creates objects of this plug-in's classes.
    RegisterControl() {
        host.add(*cicontrol_plugin_getmodule());
        host.configure(configuration);
    }

    /// PU1's four alignment marks and PU2's three register marks, PU2 printed 300 µm late along the web less
    /// what its length motor has moved.
    vorn::image picture() const {
        test::MarkPicture p(752, 572, vorn::rgb(235, 232, 225), 6);
        for (Dpnt at : {Dpnt{0, 0}, Dpnt{20000, 0}, Dpnt{0, 8000}, Dpnt{6000, 3000}})
            p.mark(at, 1000, vorn::rgb(20, 40, 60));
        // At motor position 0 the marks lie 300 µm off along the web; at -300 the sum is 0 and
        // they lie on their nominal places. PU1's marks do not depend on a motor and stay the
        // fixed reference.
        for (Dpnt at : {Dpnt{30000, 0}, Dpnt{34000, 0}, Dpnt{32000, 4000}})
            p.mark(at + Dpnt{0, 300 + length.position}, 1000, vorn::rgb(200, 30, 120));
        return p.picture;
    }

    /// Plays the camera, the grabber and the length motor until `done` holds, or fails after a number of steps.
    bool serveUntil(const std::function<bool()>& done) {
        // A round may serve several devices, so the bound of 100 counts rounds, not pictures. It
        // ends a loop in which events keep coming but the goal is not reached.
        for (int step = 0; step < 100; ++step) {
            if (!test::runUntil([&] {
                    return done() || camera.log.size() > presets || host.traced(".scpGrab_cbRespond() 0") ||
                           length.moving;
                }))
                return false;
            // Checked before anything is served, so the caller sees the state in which the
            // condition came true, with no further picture or motor arrival.
            if (done())
                return true;
            // The whole log counts as served after this, but only its last entry is looked at, and
            // only a start is acknowledged.
            if (camera.log.size() > presets) {
                presets = camera.log.size();
                if (camera.log.back().starts_with("start")) {
                    camera.port.cbDone();
                    test::settle();
                }
            }
            if (host.traced(".scpGrab_cbRespond() 0")) {
                // Clears the traces before answering; otherwise the same grab would be found again
                // in the next round and answered twice.
                host.takeTraces();
                // The picture is drawn now, before the motor arrives further down, so a correction
                // under way is seen at the earliest in the next picture.
                grabber.port.grab_result(grabber.port.clients().front(), picture());
                grabber.port.cbDone();
                ++pictures;
            }
            if (length.moving)
                length.arrive();
        }
        return false;
    }

    // Gives an empty list while the unit has reported no state, which fails the ElementsAre checks
    // instead of reading a missing record.
    std::vector<int16_t> substates() const {
        std::vector<int16_t> out;
        for (auto row : pu2.getFctState().value_or(vorn::Mrcrd{}))
            out.push_back(row[iciunit::FctStateData::State]);
        return out;
    }
};

TEST_F(RegisterControl, TheMeasurementSwitchStartsTheRegisterAndALateMarkMovesTheLengthMotorBack) {
    ASSERT_TRUE(host.reaches("ctrl", "stIdle")) << host.state("ctrl");
    ASSERT_TRUE(host.reaches("pu2", "stIdle")) << host.state("pu2");
    test::connect(pu2, "unit2");
    EXPECT_EQ(panel.text("autostate").value(), "OFF");

    panel.activator("active").press();
    // The picture limit ends the wait when no correction comes; the position check below then
    // fails with the actual value.
    ASSERT_TRUE(serveUntil([&] { return length.position != 0 || pictures > 20; }));
    EXPECT_NEAR(length.position, -300, 5) << "nominal 0 - actual 300";
    EXPECT_THAT(side.script.take(), IsEmpty());
    EXPECT_NE(panel.text("autostate").value(), "OFF");
    EXPECT_THAT(substates(), ElementsAre(2, 1, 0, 0, 0)) << "one mark serves side and length; the side is settled";

    // Counting from here gives the second wait its own 20 pictures. Reading at(1) is sound because
    // the check above has just found five substates.
    const int before = pictures;
    ASSERT_TRUE(serveUntil([&] { return substates().at(1) == 2 || pictures > before + 20; }));
    EXPECT_THAT(substates(), ElementsAre(2, 2, 0, 0, 0)) << "the next measurement lies inside the dead bands";
    EXPECT_NEAR(length.position, -300, 5) << "and moves nothing";
}

} // namespace
