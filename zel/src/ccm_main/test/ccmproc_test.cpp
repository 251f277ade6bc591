// The real program on the sample configuration, with scripted channels in this process.
#include "ifaces/zel_ifc/iipminspect.hpp"
#include "ifaces/zel_ifc/izelinspect.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "zel/src/ccm/common/testing/view_server.hpp"
#include "zel/src/frmw/testing/config_client.hpp"
#include "zel/src/zel/ipm_mapping.hpp"

#include <gmock/gmock.h>

namespace zel::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the program as a separate process in a temporary folder, where it finds the edited sample
// as ccm.cfg. Tests see it only through its log, its exit status, its files and its ports.
class CcmprocTest : public ::testing::Test {
protected:
    /// Starts it on the sample, with `line` in place of the line of `key`.
    test::Process& start(const std::vector<std::string>& arguments = {}, const std::string& key = {},
                         const std::string& line = {}) {
        std::string config = test::readFile(test::sourceDir() / "examples/press/ccm.cfg");
        if (!key.empty()) {
            // The line break before the key and the blank after it make the search match a whole
            // key at the start of a line; the + 1 keeps that line break. The key must be in the
            // sample, since a failed search would yield position 0 and replace the first line.
            const size_t begin = config.find('\n' + key + ' ') + 1;
            config.replace(begin, config.find('\n', begin) - begin, line);
        }
        folder.write("ccm.cfg", config);
        // Starting again replaces the previous process object, which lets one test run through
        // several configurations.
        return process.emplace("ccmproc", arguments, test::ProcessOptions{.folder = folder.path()});
    }

    std::string log() const { return process->output() + process->errors(); }

    test::TempDir folder;
    test::Broker broker;
    // Declared last and therefore destroyed first, while the broker and the folder still exist.
    std::optional<test::Process> process;
};

struct InspectServer : ScriptedServer<iipminspect::Server> {
    explicit InspectServer(const std::string& address) {
        // One generic handler fits all three requests, since it ignores whatever follows the
        // client.
        const auto accept = [this](const vorn::cltpctxt& client, auto&&...) { receive(client, "request"); };
        Handlers handlers;
        handlers.getFormatRect = [] { return vorn::Drect{}; };
        handlers.getReferenceInfo = handlers.getInspectEnable = handlers.getLearnEnable = [] { return vorn::Mrcrd(); };
        handlers.reference_clear = accept;
        handlers.inspect_enable = accept;
        handlers.learn_enable = accept;
        serve(address, handlers);
    }
};

TEST_F(CcmprocTest, ConfiguresItsComponentsInOrder) {
    ASSERT_TRUE(start({}, "Mrs_DrawDefectFrame", "Mrs_DrawDefectFrame = TRUE;").waitForLine("OnStartup() done"))
        << log();
    const std::string text = log();
    size_t position = 0;
    // Each search starts at the previous match, so a step logged too early is not found and fails
    // the test.
    for (const char* step : {"ccm version ", "mCfg returned 0", "mAlr returned 0", "mMis returned 0", "mMcl returned 0",
                             "mMrs returned 0", "mMlv returned 0", "mCcm returned 0", "mLvc1 returned 0",
                             "mLvc2 returned 0", "CcmApp::setAttributes() mSensMan returned 0", "CcmApp::provide()",
                             "CcmApp::attach()", "CcmApp::OnStartup() done"})
        ASSERT_NE(position = text.find(step, position), text.npos) << step << " in\n" << text;
    EXPECT_EQ(process->stop(), 0);
}

TEST_F(CcmprocTest, ABadConfigurationEndsItBeforeAnyPortIsOffered) {
    // The three cases fail at different depths: a missing key stops the start before components
    // are created, an unreadable value stops it at its own row after mMcl, and a readable rotation
    // of 90 is refused by the component itself, with status 2 instead of 1.
    const struct {
        const char *key, *line;
        int status;
        const char *logged, *notReached;
    } cases[] = {
        {"LVC2_ResV", "", 1, "LVC2_ResV", "createComponents"},
        {"Mrs_DrawDefectFrame", "Mrs_DrawDefectFrame = yes;", 1, "mMcl returned 0", "mMrs returned"},
        {"Mlv_Rotation", "Mlv_Rotation = 90;", 2, "CcmApp::setAttributes() mMlv failed.", "mCcm returned"},
    };
    for (const auto& [key, line, status, logged, notReached] : cases) {
        EXPECT_EQ(start({}, key, line).wait(), status) << key;
        EXPECT_THAT(log(), HasSubstr(logged));
        EXPECT_THAT(log(), Not(HasSubstr(notReached)));
    }
}

TEST_F(CcmprocTest, OpensWithTheLayoutReachesChannelsThatStartLaterAndClosesAtTheEnd) {
    ASSERT_TRUE(
        start({"-a", "x", "-e"}, "Mcl_EnableProfiling", "Mcl_EnableProfiling = 2;").waitForLine("OnStartup() done"))
        << log();
    vorn::RemotePorts remotePorts;
    // The channels start only after the program is up, so it has to find them later by itself.
    InspectServer inspect0("ipm0.inspect"), inspect1("ipm1.inspect");
    ViewServer view0("ipm0.view", {-235, -330, 0, 330}), view1("ipm1.view", {0, -330, 235, 330});
    izelinspect::Client inspection;
    imotor::Client motor;
    inspection.attach("ccm.inspect");
    motor.attach("ccm.view2.x");

    ConfigClient config("ccm.config");
    ASSERT_TRUE(test::runUntil([&] { return inspection.isconnected(); }));
    // Connected but not open: the program offers the port, yet it stays closed as long as the
    // mapping is empty.
    EXPECT_FALSE(inspection.isopen());
    // Two rows for each channel place ipm0 from -250 to 15 and ipm1 from -15 to 250, so they
    // overlap between -15 and 15.
    const auto layout =
        mapping_to_mrcrd({{"ipm0", 0, -250}, {"ipm0", 2119, 15}, {"ipm1", 0, -15}, {"ipm1", 2119, 250}});
    // One transaction gives the layout to all five components whose rows start with the empty
    // mapping.
    ASSERT_EQ(config.transact({{"MultiInspection", "multiinspection", "IpmMapping"},
                               {"MultiResult", "multiresult", "IpmMapping"},
                               {"MultiLiveView", "multiliveview", "IpmMapping"},
                               {"LiveViewConv", "liveviewconv1", "IpmMapping"},
                               {"LiveViewConv", "liveviewconv2", "IpmMapping"}},
                              layout),
              0);

    ASSERT_TRUE(test::runUntil([&] { return inspection.isopen() && motor.isopen(); })) << log();
    // The range spans the outer edges of the two view rectangles, -235 to 0 and 0 to 235.
    EXPECT_EQ(motor.getPosRange(), (vorn::Dpair{-235, 235}));
    for (const ViewServer* server : {&view0, &view1})
        EXPECT_TRUE(test::runUntil([&] {
            // Both converters must reach both channels, so each server has to hear of view1 and of
            // view2.
            const std::string requests = frmw::logText(server->heard);
            return requests.find("view1 ") != requests.npos && requests.find("view2 ") != requests.npos;
        }));

    EXPECT_EQ(process->stop(), 0);
    EXPECT_TRUE(test::runUntil([&] { return !inspection.isopen() && !motor.isopen(); }));
    // Read after the process has ended. The x of the file name is the one given with -a.
    EXPECT_THAT(test::readFile(folder / "prof_x.txt"), HasSubstr("Profiler: Mcl"));
}

} // namespace
} // namespace zel::testing
