/*
 * Tests the plugin as a whole: its class table, what may be configured, and how its objects run
 * together. The early tests work in process on a test host, one starts real vornhost processes,
 * and the last one runs the sample press configuration and drives it as an operator would. That
 * last test is a single sequence in which each step builds on the state left by the one before,
 * from the selected camera to the running automatic mode. Effects that arrive later are awaited
 * with test::runUntil.
 */
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "platform/vorn/host/config_file.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>

// Declared by hand so that the test can read the class table directly, without a host. The C
// linkage must match the plugin's definition, or the test does not link.
extern "C" const vorn::Module* vistral_plugin_getmodule();

namespace {

// Each object is created under the name of its class and without settings. Either fault state
// passes, because the test only asks that the object exists and does not claim to be ready.
TEST(Module, EveryClassWaitsForItsResourcesWhenNothingIsConfigured) {
    test::Host host{R"(modules = ["vistral_plugin"])"};
    for (const vorn::Str name : {"anaprst",    "camprst",   "datamap",    "irfdata",   "listcomb",     "listman",
                                 "memlistman", "memposman", "motorsim",   "motprst",   "posman",       "postool",
                                 "qposadapt",  "qposcoord", "qposformat", "qposlive",  "quickdelete",  "remposctrl",
                                 "steprepeat", "vlauto",    "vlposprst",  "vlpostool", "vlquickstore", "zoomposconv"}) {
        host.create(name, name);
        const vorn::Str state = host.state(name);
        EXPECT_TRUE(state == "stRscFault" || state == "stFault") << name << " " << state;
    }
    // The simulators have no resources to wait for.
    for (const vorn::Str name : {"digoutsim", "flashsim", "websim"}) {
        host.create(name, name);
        EXPECT_EQ(host.state(name), "stReady") << name;
    }
}

// The comparison covers length, names and order. The order is not alphabetical, for example
// camprst stands before camparmot and the vl classes follow websim, so sorting this list would
// break the test. A class added to the module needs its name at the same place here.
TEST(Module, TheClassesAreListedInTheOrderOfTheModuleTable) {
    // clang-format off
    const std::vector<std::string_view> table{
        "anaprst", "autoctrl", "autoscan", "autousersim", "backgrndimg", "camprst", "camparmot", "camseltrack",
        "cfmctrl", "datamap", "digctrl", "digout1of3", "digoutor", "digoutsim", "diginview", "flashsim", "flashunit",
        "imgcptctrl", "imgcptctrlsim", "imgcptmode", "irfdata", "listcomb", "listman", "memlistman", "memposman",
        "mixctrl", "mixctrlsim", "motextend", "motorsim", "motprst", "motset", "posman", "postool", "prioautoctrl",
        "quickdelete", "qposadapt", "qposcoord", "qposformat", "qposlive", "remdatasvr", "remposctrl", "steprepeat",
        "syncmode", "timerdrvsim", "websim", "vlauto", "vlcamctrl", "vlcamdisplay", "vlcamprst", "vlcamsel",
        "vldsplmode", "vlflashsel", "vlformatview", "vlmastertool", "vlposprst", "vlpostool", "vlquickstore",
        "vlreftool", "vlsheetctrl", "vlsheetdsp", "vltestflash", "vltravcal", "yctrl", "zoomposconv"};
    // clang-format on
    std::vector<std::string_view> listed;
    for (const vorn::ApplClass& each : vistral_plugin_getmodule()->classes)
        listed.push_back(each.name);
    EXPECT_EQ(listed, table); // all 64, nothing else, and nothing out of order
}

// These three names are absent from the class table above, and naming one in a configuration
// throws while the host is being built.
TEST(Module, TheClassesBuiltForOthersCannotBeConfigured) {
    for (const std::string name : {"listsplit", "proclock", "qposctrl"}) {
        // The host lives only inside the lambda, so the exception leaves its constructor and
        // reaches the check.
        const auto configure = [&] { test::Host host{"modules = ['vistral_plugin']\n[" + name + ".object]"}; };
        EXPECT_THROW(configure(), vorn::ConfigError) << name;
    }
}

TEST(Module, VornhostRunsEveryClassAndEndsWithStatusThreeForOneBuiltForOthers) {
    const test::TempDir folder;
    std::string all = "modules = ['vistral_plugin']\n";
    // These are 32 of the table's 64 classes, each configured as one object that bears its class
    // name and has no settings, such as [anaprst.anaprst].
    for (const char* name :
         {"anaprst",     "camprst",   "camparmot",    "camseltrack", "cfmctrl",   "digctrl",    "digout1of3",
          "digoutor",    "digoutsim", "diginview",    "flashsim",    "flashunit", "imgcptctrl", "imgcptctrlsim",
          "imgcptmode",  "motextend", "motorsim",     "motprst",     "motset",    "syncmode",   "timerdrvsim",
          "websim",      "vlcamctrl", "vlcamdisplay", "vlcamprst",   "vlcamsel",  "vlflashsel", "vlreftool",
          "vltestflash", "vltravcal", "yctrl",        "zoomposconv"})
        all += fmt::format("[{0}.{0}]\n", name);
    folder.write("all.toml", all);
    const test::Broker broker;
    // The name given with -a matches a .toml file in the temporary folder, which is also the
    // folder the process runs in. The broker has to be up first, since its address is one of the
    // arguments.
    const auto vornhost = [&](const std::string& name) {
        return std::make_unique<test::Process>(
            "vornhost", std::vector<std::string>{"-a", name, "-m", test::libDir(), "-s", broker.address()},
            test::ProcessOptions{.folder = folder.path()});
    };
    const auto host = vornhost("all");
    // Waiting for this line makes sure that the stop meets a host that has finished starting, so
    // status 0 covers both the start and the orderly end.
    ASSERT_TRUE(host->waitForLine("all: started")) << host->errors();
    EXPECT_EQ(host->stop(), 0);
    for (const std::string name : {"proclock", "qposctrl", "listsplit"}) {
        folder.write(name + ".toml", "modules = ['vistral_plugin']\n[" + name + ".object]\n");
        const auto refused = vornhost(name);
        EXPECT_EQ(refused->wait(), 3) << name;
        EXPECT_THAT(refused->errors(), testing::HasSubstr(name + ".toml:2:")) << refused->errors();
    }
}

TEST(Module, TheSamplePressPositionsRunOnTheSampleStore) {
    const test::SampleStore store;
    const test::Broker broker; // where the remote data link finds no driver
    std::string configuration = test::readFile(test::sourceDir() / "examples/press/positions.toml");
    // The example must contain this line exactly as written. If it were missing, find would return
    // npos and replace would throw std::out_of_range, ending the test before a host exists.
    const std::string storeLine = "DataStore = \"store\"";
    // The store's path goes in as a TOML literal string, in single quotes, so backslashes in it
    // would not be read as escapes.
    configuration.replace(configuration.find(storeLine), storeLine.size(),
                          "DataStore = '" + store.path().string() + "'");
    test::Host host{configuration};
    // The first entry spells out std::pair to fix the element type, and the bare braces after it
    // convert to it. Four objects are expected in a fault or failure state even in a good run:
    // remotedata, remote, cam1grab and sheet. The others must be idle or ready.
    for (const auto& [name, state] : {std::pair{"positions", "stIdle"},
                                      {"mainlist", "stIdle"},
                                      {"quicklist", "stIdle"},
                                      {"autodata", "stIdle"},
                                      {"userlist", "stIdle"},
                                      {"repeatdata", "stIdle"},
                                      {"steprepeat", "stIdle"},
                                      {"poslist", "stIdle"},
                                      {"autolist", "stIdle"},
                                      {"postool", "stIdle"},
                                      {"usertool", "stIdle"},
                                      {"coord", "stIdle"},
                                      {"adapt", "stIdle"},
                                      {"format", "stIdle"},
                                      {"quickdelete", "stIdle"},
                                      {"touchframe", "stIdle"},
                                      {"preset", "stIdle"},
                                      {"remotedata", "stFailure"},
                                      {"remote", "stRscFault"},
                                      {"quick", "stIdle"},
                                      {"cam1preset", "stIdle"},
                                      {"cam2preset", "stIdle"},
                                      {"cam1axes", "stIdle"},
                                      {"cam2flashes", "stIdle"},
                                      {"cam1trig", "stIdle"},
                                      {"flashes", "stIdle"},
                                      {"flashsel", "stIdle"},
                                      {"clock", "stIdle"},
                                      {"filter", "stReady"},
                                      {"camsel", "stIdle"},
                                      {"travctrl", "stIdle"},
                                      {"trigctrl", "stIdle"},
                                      {"camdisplay", "stIdle"},
                                      {"web", "stReady"},
                                      {"autoctrl", "stIdle"},
                                      {"prioauto", "stIdle"},
                                      {"scanlist", "stIdle"},
                                      {"scan", "stIdle"},
                                      {"auto", "stIdle"},
                                      {"autouser", "stIdle"},
                                      {"cam1grab", "stRscFault"},
                                      {"sheet", "stFault"},
                                      {"sheetdsp", "stIdle"},
                                      {"sheetctrl", "stIdle"}})
        EXPECT_EQ(host.state(name), state) << name;
    icamprst::Client camera;
    test::connect(camera, "press.cam1.preset");
    EXPECT_EQ(camera.getReadylist(), (vorn::Mstr{"trav", "trig", "zoom", "iris", "focus", "flash1"}));
    test::ListClient scan{"press.positions.scan"}; // the scan grid's positions, in the order of its rows
    // Registering comes first, because the mirror is checked for the 15 rows right after it.
    ASSERT_EQ(scan.register_(), 0);
    EXPECT_EQ(scan.mirror.size(), 15u);

    test::Operator panel;
    // The camera is chosen before anything else, since the flash and traverse entries below act on
    // the selected one.
    EXPECT_EQ(panel.listBrowser("press.camsel.list").select("cam2"), 0);
    EXPECT_EQ(panel.listBrowser("press.flashsel.select").select("flash"), 0); // cam2's lamp, with its iris
    EXPECT_EQ(panel.listBrowser("press.flashsel.select").states(), (std::map<vorn::Str, int>{{"flash", 1}}));
    EXPECT_EQ(panel.fillin("press.travctrl.goto").type("-100"), 0); // cam2's traverse runs the other way
    // The displayed text is compared exactly, including its leading blank. The motion takes time,
    // so the value is polled, whereas the position after it can be read directly.
    EXPECT_TRUE(test::runUntil([&] { return panel.text("press.camdisplay.x").value() == " 400"; }));
    EXPECT_EQ(panel.text("press.travctrl.position").value(), "-100");

    // The automatic mode walks the scan list, with the simulated user going on at every stop.
    ASSERT_EQ(panel.activator("press.auto.onoff").press(), 0);
    EXPECT_TRUE(test::runUntil([&] { return panel.text("press.auto.state").value() == "ACTIVE"; }));
    EXPECT_TRUE(test::runUntil([&] { return panel.text("press.auto.work").value() == "ACTIVE"; }));
    imotor::Client traverse; // cam1's, bound for the first view's centre at -150
    test::connect(traverse, "press.cam1.trav");
    // A position that cannot be read counts as 0 and keeps the wait going. The limit of -140 lies
    // just short of the target, so the check does not depend on catching the exact stop.
    EXPECT_TRUE(test::runUntil([&] { return traverse.getPosition().value_or(0) < -140; }));

    // A hand motion takes the cameras from it.
    EXPECT_TRUE(test::runUntil([&] { return panel.text("press.prioauto.state").value() == "ON"; }));
    EXPECT_EQ(panel.fillin("press.travctrl.goto").type("0"), 0);
    EXPECT_TRUE(test::runUntil([&] { return panel.text("press.prioauto.state").value() == "WAITING"; }));
}

} // namespace
