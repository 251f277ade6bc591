/*
 * Tests the deletion of quick positions picked in a list browser. Confirming starts the QuickDel
 * process, erases the selected positions while it runs and halts it again. The test plays the
 * position data server, which records each erase together with the state of that process at that
 * moment. A second process, bully, keeps QuickDel from running, so that a refused deletion can be
 * checked.
 */
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/testing/list_client.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using States = std::map<vorn::Str, int>;

struct Quickdelete : testing::Test {
    Quickdelete()
        : host(R"([System.CopDepend]
                  rows = [{Proc = ["bully", ""], RelProc = ["QuickDel", ""], RelState = 2}])") {
        test::serveAt(positions, "posdata");
        host.configure(R"(modules = ["vistral_plugin"]
            [memlistman.quicklist]
            ListPort = "quicklist"
            JobDataBase = "job1"
            [quickdelete.delete]
            QuickDelOk = "ok"
            QuickDelCancel = "cancel"
            QuickIf = "slots"
            QuickList = ["Q1", "Q2", "Q3"]
            QuickConf = [{Id = "Q1", Mode = "master"}]
            DefaultMode = "quick"
            scpCopCtrl = "copctrl"
            scpQuickList = "quicklist"
            scpPosData = "posdata"
            QuickDelProc = "QuickDel")");
        test::ListClient slots{"quicklist"};
        // The three ids fill the slots in the order of QuickList: Q1 is 17, Q2 is -1 and Q3 is 42.
        for (const int posId : {17, -1, 42})
            slots.append(posId);
    }

    States shown() { return panel.listBrowser("slots").states(); }

    test::Script script;
    iposdata::Server positions{{.erase_data = [this](const vorn::cltpctxt& client, std::int32_t posId) {
        // Reading the process state inside the handler is what proves that the erase happens
        // during the run; afterwards it would already be Idle.
        script.serve(client, "erase_data", {}, posId, test::processState({"QuickDel", ""}));
    }}};
    test::PressHost host;
    test::Operator panel;
};

TEST_F(Quickdelete, AConfirmedDeletionErasesTheSelectedPositionsInsideARun) {
    // State 0 is a slot that can be selected and 1 a selected one. Q2, whose id is -1, shows 2 and
    // is passed over by selectAll.
    EXPECT_EQ(shown(), (States{{"Q1", 0}, {"Q2", 2}, {"Q3", 0}}));
    EXPECT_EQ(panel.listBrowser("slots").selectAll(), 0);
    EXPECT_EQ(shown(), (States{{"Q1", 1}, {"Q2", 2}, {"Q3", 1}}));
    // Q1 takes its mode from QuickConf, while Q2 has no entry there and falls back to DefaultMode.
    auto values = panel.listBrowser("slots").values({"Q1", "Q2"}, "", "ItemName:string,Nbr:string,Mode:string");
    EXPECT_EQ(vorn::toText(values.value()), "{ItemName:string,Nbr:string,Mode:string}{Q1,Q1,master}{Q2,Q2,quick}");

    EXPECT_EQ(panel.activator("ok").press(), 0);
    EXPECT_THAT(script.take(), ElementsAre("erase_data 17 Ready 2", "erase_data 42 Ready 2"));
    EXPECT_EQ(test::processState({"QuickDel", ""}), "Idle 2");
    // The selection is cleared after the erase. The scripted server leaves the list as it is, so
    // Q1 and Q3 show 0 again.
    EXPECT_EQ(shown(), (States{{"Q1", 0}, {"Q2", 2}, {"Q3", 0}}));

    // With nothing selected the process runs and halts, and nothing is erased.
    EXPECT_EQ(panel.activator("ok").press(), 0);
    EXPECT_THAT(script.take(), IsEmpty());
}

TEST_F(Quickdelete, ASelectionIsErasedOnlyOnceTheOperatorConfirms) {
    panel.listBrowser("slots").select("Q3");
    test::ProcessOwner bully;
    // A run of another process that comes and goes must not be taken for the deletion's own run.
    bully.begin({"bully", ""}, true);
    bully.halt();
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(shown(), (States{{"Q1", 0}, {"Q2", 2}, {"Q3", 1}}));
    EXPECT_EQ(panel.activator("cancel").press(), 0);
    EXPECT_EQ(shown(), (States{{"Q1", 0}, {"Q2", 2}, {"Q3", 1}}));
}

TEST_F(Quickdelete, ARefusedRunEndsTheDeletionAndKeepsTheSelection) {
    panel.listBrowser("slots").select("Q1");
    test::ProcessOwner bully;
    bully.begin({"bully", ""}, true);
    // The press answers 0 although QuickDel cannot run. The deletion is dropped rather than
    // postponed, so nothing is erased when bully halts.
    EXPECT_EQ(panel.activator("ok").press(), 0);
    bully.halt();
    EXPECT_THAT(script.take(), IsEmpty());
    EXPECT_EQ(shown(), (States{{"Q1", 1}, {"Q2", 2}, {"Q3", 0}}));
    // Q1 is still selected, so a new confirmation is enough to erase 17.
    EXPECT_EQ(panel.activator("ok").press(), 0);
    EXPECT_THAT(script.take(), ElementsAre("erase_data 17 Ready 2"));
}

} // namespace
