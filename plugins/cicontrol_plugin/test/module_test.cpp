/*
 * Checks how the plug-in's classes load, refuse bad settings and take their configuration from a
 * store. The tests go from single objects without any partner, over a separate vornhost process,
 * to the sample press with a job transfer. An object's state shows whether it has what it needs:
 * stRscFault stands for a missing partner, while classes that can work alone reach a ready or idle
 * state. The last test follows one set of store values into the objects' attributes and on to the
 * operator's list.
 */
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "platform/testing/process.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <gmock/gmock.h>

namespace {

// Reads the current value on each call, so the same helper serves before and after a job transfer.
// The object must have an attribute of that name, since the result of the lookup is dereferenced
// unchecked.
vorn::Value attribute(const test::Host& host, std::string_view object, std::string_view name) {
    return host.object(object).attribute(name)->value();
}

// No attributes are passed, so the states show what each class does on its defaults. The names in
// the loop belong to records inside the plug-in, and creating an object of such a name has to
// throw.
TEST(Module, TheClassesLoadFromThePlugInAndItsRecordsAreNoClasses) {
    test::Host host{R"(modules = ["cicontrol_plugin"])"};
    host.create("ciregeval", "regeval");
    EXPECT_EQ(host.state("regeval"), "stReady");
    host.create("ciimpeval", "impeval");
    EXPECT_EQ(host.state("impeval"), "stRscReady");
    host.create("ciadjust", "adjust");
    EXPECT_EQ(host.state("adjust"), "stIdle") << "it works without motors";
    host.create("cifuncctrl", "func");
    EXPECT_EQ(host.state("func"), "stIdle");
    host.create("ciunit", "unit");
    EXPECT_EQ(host.state("unit"), "stRscFault") << "without its evaluations and drive";
    for (const vorn::Str name :
         {"ciunitchn", "ciumeasloc", "ciumeasreq", "cistatechn", "cifuncchn", "cicaptchn", "ciadjchn"})
        EXPECT_ANY_THROW(host.create(name, name)) << name;
}

// The port needs the pair "le" and "ri". Creating a unit with only "le" throws, while an update of
// an existing unit with "ri" and "x" is refused by returning false, so the two paths need separate
// checks.
TEST(Module, AUnitRefusesAMotorPortWithoutBothSides) {
    test::Host host{R"(modules = ["cicontrol_plugin"])"};
    EXPECT_ANY_THROW(host.create("ciunit", "unit", {{"mcpAnilox", vorn::Mstrpair{{"le", "a"}}}}));
    host.create("ciunit", "unit2", {{"mcpAnilox", vorn::Mstrpair{{"le", "a"}, {"ri", "b"}}}});
    EXPECT_FALSE(host.update("unit2", {{"mcpPrintcyl", vorn::Mstrpair{{"ri", "b"}, {"x", "c"}}}}));
}

TEST(Module, VornhostStopsAtAConfigurationThatARangeOrACheckRefuses) {
    // Each file holds one bad setting, so the error can have only one source.
    const test::TempDir folder;
    folder.write("band.toml",
                 "modules = ['cicontrol_plugin']\n[ciregeval.regeval]\nDeadBandPosL = 5\nDeadBandPosS = -1\n");
    folder.write("motors.toml",
                 "modules = ['cicontrol_plugin']\n[ciunit.PU2]\nPuId = 'PU2'\nmcpAnilox = [['le', 'a']]\n");
    // A range error points to the attribute's own line: DeadBandPosS = -1 is the fourth line of
    // band.toml. The missing side is found by a check of the whole object, so that message names
    // the line of the section header, the second of motors.toml.
    for (const auto& [name, line] :
         {std::pair{"band", "band.toml:4: regeval.DeadBandPosS"}, {"motors", "motors.toml:2: PU2"}}) {
        test::Process host("vornhost", {"-a", name, "-m", test::libDir()}, {.folder = folder.path()});
        // Waiting for the exit comes first, so that the error text read afterwards is complete.
        EXPECT_EQ(host.wait(), 3) << name;
        EXPECT_THAT(host.errors(), testing::HasSubstr(line)) << host.errors();
    }
}

// Only the sample configuration is loaded, with no CAN bus, camera or sensors behind it. Objects
// that depend on those must come up in stRscFault, and the ones without such a need must still
// start.
TEST(Module, TheSampleRegisterControlWaitsForItsDrivesMotors) {
    const test::SampleStore store;
    test::Host host{store.hostConfiguration("pmmeas.toml")};
    EXPECT_EQ(host.state("regeval"), "stReady");
    EXPECT_EQ(host.state("impeval"), "stRscReady");
    for (const char* unit : {"PU1", "PU2", "PU3"}) {
        EXPECT_EQ(host.state(std::string("adjust") + unit), "stRscFault") << "without the CAN bus's motors";
        EXPECT_EQ(host.state(unit), "stRscFault") << "without its drive";
    }
    // The function controls reach stIdle although the units above are in fault, so a unit that is
    // down does not hold them back.
    for (const char* modul : {"impmodul", "regmodul"})
        EXPECT_EQ(host.state(modul), "stIdle") << "it waits for no unit";
    EXPECT_EQ(host.state("rtadjctrl"), "stRscFault") << "without the camera's zoom motor";
    EXPECT_EQ(host.state("rtprep"), "stRscFault") << "without the camera's image capture";
    EXPECT_EQ(host.state("unitsel"), "stOperational");
    for (const char* view : {"states", "register", "impression", "nominals", "motors"})
        EXPECT_EQ(host.state(view), "stOperational") << view;
    for (const char* control : {"impenable", "aniloxleft"})
        EXPECT_EQ(host.state(control), "stIdle") << control;
    EXPECT_EQ(host.state("requestinputs"), "stRscReady");
    EXPECT_EQ(host.state("webstate"), "stRscFault") << "without the machine's web monitors";
    EXPECT_EQ(host.state("requests"), "stRscFault") << "the automatic measurement waits for its sensors";
    EXPECT_EQ(host.state("capture"), "stRscFault") << "the automatic measurement waits for its sensors";
    EXPECT_EQ(host.state("autostat"), "stRscFault") << "without the CAN bus's print-unit state";
}

// The text adds rows to the sample store: control parameters and an impression form under System,
// and print forms and colours under job1. The System values are checked right after the start, the
// job's only after its transfer.
TEST(Module, TheSampleStoreConfiguresTheUnitsAndTheirDrivesAndAJobTransferBringsThePrintForms) {
    const test::SampleStore store(R"(
        [System.SCParam]
        set = {DefLGain = 0.5, PosLDefLComp = 0.25}
        [System.ImpForm]
        rows = [{ImpId = "I2", PfId = "F2", PRW = 20.0, PDZ = 20.0, AniloxFwd = 50.0, AniloxRev = 10.0, PrintcylFwd = 50.0, PrintcylRev = 10.0}]
        [job1.PrintForm]
        rows = [{PfId = "F1", PuId = "PU1", ColorId = "black"}, {PfId = "F2", PuId = "PU2", ColorId = "cyan"}]
        [job1.PrintColor]
        rows = [{ColorId = "black", Value = [0, 0, 0]}, {ColorId = "cyan", Value = [0, 160, 230]}]
    )");
    test::Host host{store.hostConfiguration("pmmeas.toml")};
    ASSERT_EQ(host.state("cfgman"), "stIdle") << "a store without print forms configures the units";
    // Every unit and its drive gets the shared parameters, with PU1 as the reference even for PU1
    // itself. PfId stays empty because no job has been transferred yet.
    for (const std::string unit : {"PU1", "PU2", "PU3"}) {
        EXPECT_EQ(attribute(host, unit, "PuId"), vorn::Value(vorn::Str(unit)));
        EXPECT_EQ(attribute(host, unit, "RefPu"), vorn::Value(vorn::Str("PU1"))) << unit;
        EXPECT_EQ(attribute(host, unit, "PfId"), vorn::Value(vorn::Str())) << unit;
        EXPECT_EQ(attribute(host, "adjust" + unit, "DefLGain"), vorn::Value(0.5)) << unit;
        EXPECT_EQ(attribute(host, "adjust" + unit, "PosLDefLComp"), vorn::Value(0.25)) << unit;
    }
    // The stored row also has an ImpId, which the evaluation does not receive; there the row is
    // identified by its print form F2.
    EXPECT_EQ(attribute(host, "impeval", "ImpFormCfg"),
              vorn::Value(test::rows("{PfId:string,PRW:double,PDZ:double,AniloxFwd:double,AniloxRev:double,"
                                     "PrintcylFwd:double,PrintcylRev:double}{F2,20,20,50,10,50,10}")));

    // The job prints on PU1 and PU2 only.
    host.configure(R"(
        modules = ["jobman_plugin", "dtfman_plugin"]
        [convcolor.convcolor]
        scpData = "press.database"
        spCtrl = "press.jobman.convcolor"
        SysArch = "System"
        SelArch = "Selection"
        [dtfman.dtfman]
        scpDatabase = "press.database"
        scpCfgctrl = "press.cfgctrl"
        mcpConvert = [["convcolor", "press.jobman.convcolor"]]
        spDtfctrl = "press.dtfctrl"
    )");
    // The calls build on each other: begin has to be answered before begin_readres can supply the
    // number that transfer and commit take. Each answer must be 0, or the test stops there.
    idtfctrl::Client transfer;
    test::connect(transfer, "press.dtfctrl");
    ASSERT_EQ(test::answer(transfer, transfer.begin()), 0);
    const int32_t tan = transfer.begin_readres();
    ASSERT_EQ(test::answer(transfer, transfer.transfer(tan, "job1")), 0);
    ASSERT_EQ(test::answer(transfer, transfer.commit(tan)), 0);
    EXPECT_EQ(attribute(host, "PU1", "PfId"), vorn::Value(vorn::Str("F1")));
    EXPECT_EQ(attribute(host, "PU2", "PfId"), vorn::Value(vorn::Str("F2")));
    EXPECT_EQ(attribute(host, "PU3", "PfId"), vorn::Value(vorn::Str())) << "no form of the job";
    // The live adjustment and the unit selection have to show the same forms and colours, so they
    // are compared with each other and not with a written-out table.
    EXPECT_EQ(attribute(host, "rtadjctrl", "PrintForm"), attribute(host, "unitsel", "PrintForm"));
    EXPECT_EQ(attribute(host, "rtadjctrl", "PrintColor"), attribute(host, "unitsel", "PrintColor"));
    test::Operator panel;
    // The list joins three sources. PU2 prints F2 in cyan and finds the impression form I2; PU1
    // prints F1, for which there is no impression row, hence UNDEF; PU3 has no form in the job and
    // falls back to grey 170:170:170.
    const auto units = panel.listBrowser("press.panel.cicontrol.units")
                           .values({"PU1", "PU2", "PU3"}, "", "Pu:string,Color:rgb24,Imp:string");
    EXPECT_EQ(units, test::rows("{Pu:string,Color:rgb24,Imp:string}{PU1,0:0:0,UNDEF}{PU2,0:160:230,I2}"
                                "{PU3,170:170:170,UNDEF}"));
}

} // namespace
