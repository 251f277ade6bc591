/*
 * Runs the probe as a child process in a temporary folder with a freshly written probe.cfg, and
 * judges it by its output, files and exit status. The remote tests also make the test process a
 * vorn application, which changes the running probe through a ConfigClient. Most checks depend on
 * waiting for a line first, because the child runs on its own.
 */
#include "zel/src/frmw/app/program.hpp"

#include "platform/testing/files.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <gmock/gmock.h>

#include <regex>

namespace zel::frmw {
namespace {

using namespace ::testing;
using Arguments = std::vector<std::string>;

// Members are destroyed in reverse order, so the child goes before its folder and the broker.
struct ProgramTest : Test {
    /// The first line of a label counts, so `overrides` goes in front.
    test::Process& start(const Arguments& arguments, const std::string& overrides = "") {
        dir.write("probe.cfg", overrides + "\nZelCompConfig_spConfig=probe.cfg;\nPrb_Width=4464;\nPrb_X=4;\nPrb_Y=2;\n"
                                           "Prb_mcpPeers=a:x,b:y;\nPrb_Flag=2;\nExt_Enable=false;\n");
        // Replaces the process of an earlier call, so one test can start several in turn; a
        // reference to the former one is then no longer valid.
        return process.emplace("zel_app_probe", arguments, test::ProcessOptions{.folder = dir.path()});
    }

    test::Broker broker;
    test::TempDir dir;
    std::optional<test::Process> process;
};

TEST_F(ProgramTest, ConfiguresItsComponentsFromTheTableAndEndsInOrder) {
    ASSERT_TRUE(start({}).waitForLine("ProbeApp::OnStartup() done"));
    EXPECT_EQ(process->stop(), 0);
    // The pattern fixes the order of the steps: attributes before ports, provide before attach,
    // detach before finish. The version is "<unknown>" because the default keyword holds no
    // "/src/", and Prb_Flag=2 arrives as 1.
    EXPECT_THAT(process->output(),
                ContainsRegex("probe version <unknown>.*FREQUENCY=.*ProbeApp::readConfig.*mCfg returned 0.*"
                              "probe has \\[At=\\(4, 2\\) Flag=1 Size=4464 Title=probeapp mcpPeers=a:x,b:y\\].*"
                              "::provide.*::attach.*::OnShutdown.*::detach.*::finish.*Exiting program.*handle_exit"));
    // Ext_Enable=false leaves out both rows with that key. The unknown class is then never looked
    // up, so no ERROR appears either.
    EXPECT_FALSE(process->printed("extra has"));
    EXPECT_FALSE(process->printed("ERROR"));
    EXPECT_FALSE(process->printed("WARNING")) << "a value with ':' is no label";
}

TEST_F(ProgramTest, WarnsOfKeysThatNoComponentReadsWithFileAndLine) {
    ASSERT_TRUE(start({}, "Prb_Colour = red $\n  blue:green;").waitForLine("OnStartup() done"));
    EXPECT_EQ(process->stop(), 0);
    EXPECT_TRUE(process->printed("WARNING:\tprobe.cfg:1: ConfigReader::read(): unknown Label <Prb_Colour>, ignored"));
    EXPECT_FALSE(process->printed("<blue>")) << "a value is no label";
}

TEST_F(ProgramTest, OptionsNameItsFiles) {
    std::filesystem::create_directory(dir / "logs");
    // "-d -1" asks for the most detailed level, and Ext_Enable=TRUE, in capitals, must still
    // switch on the extra component.
    start({"-a", "two", "-o", "logs/two.log", "-e", "-f", "-d", "-1", "-i", "4"}, "Ext_Enable=TRUE;");
    // The log goes to the file here, not to the output that waitForLine() sees, so the test polls
    // the file, which may not exist at first.
    ASSERT_TRUE(test::waitFor([&] {
        return exists(dir / "logs/two.log") &&
               test::readFile(dir / "logs/two.log").find("() done") != std::string::npos;
    }));
    EXPECT_EQ(process->stop(), 0);
    // With "-o", only text written directly to the standard output is left there.
    EXPECT_EQ(process->output(), "FLUSHMODE  #########################\n\nNo such class Unknown\n");
    EXPECT_THAT(test::readFile(dir / "logs/pixko2_two.log"), HasSubstr("DEBUG:\tlog connected"));
    EXPECT_THAT(test::readFile(dir / "two_logEnable.txt"), StartsWith("default logging level = DEBUG4"));
    // The file is named after "-a two", as no profile name is given. The entry for `extra` also
    // proves that this component was created.
    EXPECT_THAT(test::readFile(dir / "prof_two.txt"), HasSubstr("Profiler: extra"));
}

TEST_F(ProgramTest, FailuresHaveTheirExitStatus) {
    const std::tuple<Arguments, std::string, int, std::string> cases[] = {
        {{"-?", "-o", "unused.log"}, "", 1, "Allowed options for the probe"},
        {{"-d", "many"}, "", 2, "main(): An exception occurred (the argument ('many')"},
        {{"surplus"}, "", 2, "main(): An exception occurred ("},
        {{"-c", "none.cfg"}, "", 1, "handle_exit() was called."},
        {{}, "[hides the keys]", 1, "probe.cfg: ConfigReader::read(): can't find Label <ZelCompConfig_spConfig>"},
        {{}, "Ext_Enable=yes;", 1, "probe.cfg:1: ConfigReader::get<...>(Ext_Enable) value=yes  ERROR."},
        {{}, "Prb_Width=0;", 2, "(ProbeApp::setAttributes() mPrb failed.)."},
        {{}, "\nPrb_Width=0;", 2, "ERROR:\tprobe.cfg:2: probe.checkAttributes() nok"},
        {{}, "Prb_mcpPeers=nocolon;", 2, "probe.cfg:1: Prb_mcpPeers=nocolon is no list"},
        // A number is refused beyond its attribute's range, not cut to it.
        {{}, "Prb_Width=70000;", 2, "probe.cfg:1: ConfigReader::get<...>(Prb_Width) value=70000 is out of the range"},
        {{}, "Prb_X=-1;", 2, "probe.cfg:1: ConfigReader::get<...>(Prb_X) value=-1 is out of the range 0 to 255."},
    };
    for (const auto& [arguments, overrides, status, text] : cases) {
        EXPECT_EQ(start(arguments, overrides).wait(), status) << text;
        EXPECT_THAT(process->output(), HasSubstr(text));
    }
    // Comes after the table, whose programs need the working broker. The unusable address makes
    // init() fail, which returns status 2 without an exception.
    setenv("VORN_BROKER", "host:notaport", 1);
    EXPECT_EQ(start({}).wait(), 2);
    EXPECT_TRUE(process->printed("ERROR:\tmain(): The framework could not be initialised."));
    // That line follows the main loop, which a failed init() never reaches.
    EXPECT_FALSE(process->printed("Exiting program"));
}

// `self` belongs to the derived fixture, so it is built after the broker and destroyed before it.
struct RemoteConfiguration : ProgramTest {
    RemoteConfiguration() {
        self.init({.applname = "test"});
        // With "-f" the probe flushes each line, so that a check right after a transaction finds
        // it.
        start({"-f"});
    }
    vorn::vornApp self;
};

TEST_F(RemoteConfiguration, ATransactionChangesAComponentAndRereadsTheLogSwitches) {
    testing::ConfigClient client("probe.cfg");
    const auto file = dir / "probeapp_logEnable.txt";
    ASSERT_TRUE(process->waitForLine("OnStartup() done"));
    // Raises the default level in the switch file while the probe runs; the probe takes no notice
    // until a transaction makes it read the file again.
    test::writeFile(file, std::regex_replace(test::readFile(file), std::regex("= STARTUP"), "= DEBUG2"));

    // Two changes are needed: the first still runs under the old switches, so "size is 7" is
    // missing, and the second under the new ones, so "size is 8" appears.
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{7}), 0);
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{8}), 0);
    // Only the first seven entries are compared; they belong to the first transaction, which is
    // over when the state is back at 0.
    EXPECT_THAT(std::vector(client.heard.begin(), client.heard.begin() + 7),
                ElementsAre("answer 0", "state 1", "answer 0", "answer 0", "state 2", "answer 0", "state 0"));
    EXPECT_TRUE(process->printed("Size=7"));
    EXPECT_FALSE(process->printed("size is 7"));
    EXPECT_TRUE(process->printed("size is 8"));

    // Switches by location: the probe's own statements on, the component base's off, an ERROR among them.
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{-1}), -1);
    EXPECT_TRUE(process->printed("ERROR:\tprobe.checkAttributes() nok Size=-1"));
    // The default returns to STARTUP, so what shows up afterwards is due to the switches by
    // location. The $1 puts the matched path back behind the new word.
    std::string text = std::regex_replace(test::readFile(file), std::regex("= DEBUG2"), "= STARTUP");
    text = std::regex_replace(text, std::regex("DEFAULT = (zel/src/frmw/app/test/probe/)"), "ENABLED = $1");
    test::writeFile(file,
                    std::regex_replace(text, std::regex("DEFAULT = (zel/src/frmw/component.cpp)"), "DISABLED = $1"));
    // As above, the first change only brings in the new switches; 10 is the one that is checked.
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{9}), 0);
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{10}), 0);
    EXPECT_EQ(client.transact({{"Probe", "probe", "Size"}}, int16_t{-2}), -1);
    EXPECT_TRUE(process->printed("size is 10"));
    // The refusal of -1 has logged this text once. The refusal of -2 must not add a second, as
    // component.cpp is now disabled.
    EXPECT_FALSE(process->printed("checkAttributes() nok", 2));
}

TEST_F(RemoteConfiguration, KillingTheOwnerDropsItsTransaction) {
    testing::ConfigClient client("probe.cfg");
    test::Process owner("zel_app_owner");
    ASSERT_TRUE(owner.waitForLine("prepared"));
    // The owner has prepared and not committed, so a second client cannot begin.
    EXPECT_EQ(testing::answer(client, client.begin()), -1);

    owner.kill();
    // Waits for the state to return to 0, which shows that the transaction was dropped along with
    // its owner.
    ASSERT_TRUE(test::runUntil([&] { return client.heard.back() == "state 0"; }));
    EXPECT_EQ(client.transact({{"Probe", "probe", "Title"}}, vorn::Str("next")), 0);
    // Size is still 4464: the 9 that the owner had prepared was never applied.
    EXPECT_TRUE(process->printed("Size=4464 Title=next"));
}

TEST_F(RemoteConfiguration, TerminateIsLoggedBeforeTheCrash) {
    testing::ConfigClient client("probe.cfg");
    // The probe dies while it handles the change, so the client's call ends in an exception
    // instead of an answer.
    EXPECT_ANY_THROW(client.transact({{"Probe", "probe", "Crash"}}, true));
    // 128 plus the signal's number is the usual status for a process ended by a signal, here from
    // abort().
    EXPECT_EQ(process->wait(), 128 + SIGABRT);
    EXPECT_TRUE(process->printed("handle_terminate() was called. Forcing program crash."));
}

TEST(VersionTag, IsTheFolderAboveTheLastSourceFolder) {
    // The address has two "/src/"; the last one counts, or the result would be "host".
    EXPECT_EQ(parseSvnTag("$HeadURL: svn://host/src/tags/ipm-1/src/main.cpp $"), "ipm-1");
    // No slash precedes "top", so the folder's name has no left bound.
    EXPECT_EQ(parseSvnTag("top/src/main.cpp"), "<unknown>");
}

} // namespace
} // namespace zel::frmw
