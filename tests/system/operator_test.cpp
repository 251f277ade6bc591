// The operator's way through the line: the plug-ins of the operator, of the data and of process coordination in
// vornhost, on a press of two channels.

#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "tests/system/testing/line_fixture.hpp"

namespace zel::testing {
namespace {

// The plug-ins find each other by the names given here, so a name has to be the same wherever it
// appears: "database" ties the managers of coordination, configuration and data transfer to
// dataman, and "copctrl" ties the automatic and the browser to copman. The "ccm." addresses are
// those of the line itself, and "auto.key", "auto.state", "alarm.state", "statistics.errors" and
// "browser.list" are what the test operates and reads through `panel`.
constexpr auto configuration = R"(
modules = ["dataman_plugin", "copman_plugin", "cfgman_plugin", "dtfman_plugin", "zel_plugin"]
iconfig = "operator.config"

[dataman.dataman]
DataStore = "."
DataBase = "database"

[copman.copman]
CopmanDbs = "System"
scpDataBase = "database"
spCopCtrl = "copctrl"
spCopInsp = "copinsp"

[cfgman.cfgman]
CfgArchiv = "System"
DataBase = "database"
Config = [["operator", "operator.config"]]
CfgCtrl = "cfgctrl"

[dtfman.dtfman]
scpDatabase = "database"
scpCfgctrl = "cfgctrl"
spDtfctrl = "dtfctrl"

[zelauto.auto]
Enable = "yes"
prAuto = "ZelAuto"
scpCopctrl = "copctrl"
scpControl = "ccm.ctrl"
scpInspect = "ccm.inspect"
AutoActIf = "auto.key"
AutoStateDspIf = "auto.state"

[zelalarm.alarm]
scpResult = "ccm.result"
JobDataBase = "job"
StateDspIf = "alarm.state"

[zelinspstat.statistics]
scpResult = "ccm.result"
JobDataBase = "job"
ErrAbsDspIf = "statistics.errors"
GoodAbsDspIf = "statistics.good"

[zeldefectbrws.browser]
scpCopCtrl = "copctrl"
scpResult = "ccm.result"
scpInspect = "ccm.inspect"
mcpPosPrst = [["preset1", "nowhere"]]
DefBrwsIf = "browser.list"
JobDataBase = "job"
ImageSize = [160, 120]
GotoProc = "ZelGoto"
CamList = ["camera1"]
CamPrstAss = [["camera1", "preset1"]]
FavorCam = "camera1"
ModeCfg = [{ModeName = "full", ViewName = "whole"}]
FullMode = "full"
FlashName = "None"
)";

// Adds the operator's host process to the running line. The host starts after the line and stops
// before it, so the "ccm." ports it uses are not taken away under it by the teardown.
struct OperatorsWay : Line {
    void SetUp() override {
        Line::SetUp();
        store.write("operator.toml", configuration);
        // Runs in the store's folder, which is where the relative "operator.toml" and the
        // DataStore "." lead.
        host.emplace("vornhost",
                     std::vector<std::string>{"-a", "operator", "-c", "operator.toml", "-m", test::libDir()},
                     test::ProcessOptions{.folder = store.path()});
        ASSERT_TRUE(host->waitForLine("operator: started")) << host->output() << host->errors();
    }

    void TearDown() override {
        // GoogleTest calls TearDown even after a fatal failure in SetUp, so the host may not have
        // been created.
        if (host) {
            EXPECT_EQ(host->stop(), 0);
            EXPECT_THAT(host->errors(), ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error")));
            if (HasFailure())
                std::cout << "=== vornhost\n" << host->output() << host->errors();
        }
        Line::TearDown();
    }

    // Refreshes on every call, so that awaitShown polls what is displayed now and not an earlier
    // text.
    vorn::Str shown(const vorn::Str& address) { return panel.text(address).refresh().value(); }
    void awaitShown(const vorn::Str& address, const std::function<bool(const vorn::Str&)>& wanted) {
        await(address, [&] { return wanted(shown(address)); });
    }

    // Members are destroyed in reverse order, so the folder outlives the process that works in it.
    test::SampleStore store;
    std::optional<test::Process> host;
    test::Operator panel;
};

TEST_F(OperatorsWay, TheAutomaticKeyStartsTheInspectionAndADefectReachesAlarmStatisticsAndBrowser) {
    client.awaitOpen();
    client.sendMask();
    client.stabilize();
    EXPECT_EQ(shown("auto.state"), "OFF");
    // From here the test gives the line no command to run up or to learn; both have to come from
    // the key.
    EXPECT_EQ(panel.activator("auto.key").press(), 0);
    awaitShown("auto.state", [](const vorn::Str& state) { return state == "BUSY"; });
    await("inspection", [&] { return client.ctrl.getState() == izelctrl::State::Inspecting; });
    // The state alone is not enough: the flaw is painted only once a valid reference exists for it
    // to differ from. The information may also be absent, hence the check before its row is read.
    await("the reference", [&] {
        const auto info = client.inspect.getReferenceInfo();
        return info && info->get(0, izelinspect::ReferenceInfo::State) == izelinspect::RefState::RefValid;
    });
    client.awaitFormats(10);
    // The zero and the empty list are the baseline; without them the changes awaited below could
    // have been there before the flaw.
    EXPECT_EQ(shown("statistics.errors"), "0");
    EXPECT_THAT(panel.listBrowser("browser.list").items(), ::testing::IsEmpty());

    press.paintFlaws({spot});
    const izelresult::Result found = client.awaitDefect();
    expectFlawAt(spot, found);
    awaitShown("alarm.state", [](const vorn::Str& state) { return state == "ERROR"; });
    awaitShown("statistics.errors", [](const vorn::Str& metres) { return metres != "0"; });
    await("the defect in the browser", [&] { return !panel.listBrowser("browser.list").refresh().items().empty(); });
    // Compares the whole list, so the browser must hold this one defect, under the Id that the
    // result port gave it, and nothing else.
    EXPECT_EQ(panel.listBrowser("browser.list").items(), vorn::Mstr{found.DefectBeg[0][izelresult::Defect::Id]});
}

} // namespace
} // namespace zel::testing
