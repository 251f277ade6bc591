/*
 * Checks the simulated trigger from the side of a line camera client, first as a component inside
 * the test's own rig and then as the real program behind a broker. The first test covers what
 * requests answer and which state they leave; the second covers configuration, tracing and
 * shutdown.
 */
#include "ifaces/trigger_ifc/ilinecam.hpp"
#include "platform/testing/files.hpp"
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/testing/broker.hpp"
#include "zel/src/ccm/simutrigger/simu_trigger.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <gmock/gmock.h>

namespace zel::detail {
namespace {

using testing::answer;

TEST(SimuTrigger, GrantsEveryRequestAndRemembersOnlyTheOutput) {
    testing::Rig rig;
    // Both switches of the output below must pass without this callback, so the client learns the
    // state by asking.
    ilinecam::Client client({.cbOutpEnable = [] { ADD_FAILURE() << "the trigger announces nothing"; }});
    client.attach("linecam");
    rig.create<SimuTrigger>("trigger", {{"spLinecam", "linecam"}});
    EXPECT_EQ(client.getOutpEnable(), false);

    EXPECT_EQ(answer(client, client.enable_outp(true)), 0);
    EXPECT_EQ(answer(client, client.enable_cpt("mark")), 0);
    EXPECT_EQ(answer(client, client.reset_line_cnt()), 0);
    EXPECT_EQ(answer(client, client.reset_rev_comp()), 0);
    client.abort();
    // Nothing awaits an answer to abort(), so it gets time to act before the state is read.
    test::settle();
    // The output stays on through both resets and the abort.
    EXPECT_EQ(client.getOutpEnable(), true);
    EXPECT_EQ(client.getCptLineCnt(), 0u);
    EXPECT_EQ(client.getEncStartCnt(), 0u);
    // The source "mark" was granted above but leaves no trace in the list.
    EXPECT_EQ(client.getCptSrcList(), vorn::Mstr{});

    EXPECT_EQ(answer(client, client.enable_outp(false)), 0);
    EXPECT_EQ(client.getOutpEnable(), false);
}

TEST(SimuTrigger, TheProgramServesAtTheConfiguredAddressUntilItIsStopped) {
    test::Broker broker;
    test::TempDir dir;
    dir.write("simuTrigger.cfg", "Trg_spLinecam=press.linecam;\n");
    test::Process program("simutrigger", {"-f", "-d", "4"}, {.folder = dir.path()});
    vorn::vornApp self;
    self.init({.applname = "test"});
    ilinecam::Client client;
    client.attach("press.linecam");

    // An assertion, because the requests below need an open connection.
    ASSERT_TRUE(test::runUntil([&] { return client.isopen(); }));
    EXPECT_EQ(answer(client, client.enable_outp(true)), 0);
    EXPECT_TRUE(program.waitForLine("SimuTrigger.enable_outp(enable)"));
    EXPECT_EQ(program.stop(), 0);
    EXPECT_TRUE(test::runUntil([&] { return !client.isopen(); }));
}

} // namespace
} // namespace zel::detail
