/*
 * Checks how a shift entered on the panel or by configuration reaches the core, the job's stored
 * offset and the coordinated process. The fixture serves a scripted core and a scripted data
 * transfer, and each test compares their request logs in order. A shift across runs through
 * format_train and format_shift at the core, then begin, transfer and commit at the transfer.
 * Holding or refusing one of these requests stops the sequence at that point, so that the process
 * state and the clean-up can be observed there.
 */
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gmock/gmock.h>

namespace {

namespace Core = izelctrl::State;
using testing::ElementsAre;
using testing::IsEmpty;

/// The data transfer is played by the test, in one real transaction that stays open.
class WebAlign : public testing::Test {
protected:
    // The transfer is served before the element that names it is configured. Taking the log here
    // leaves each test an empty one, with the start-up requests kept in startUp.
    WebAlign() {
        test::serveAt(transferPort, "dtf");
        host.configure(R"(
            modules = ["zel_plugin"]
            [zelwebalign.align]
            Enable = "yes"
            prShift = "ZelShift"
            prSubShift = "ZelSubShift"
            JobArch = "DefJob"
            SheetOffsX = 10
            DsplDir = -1
            Konter = true
            scpDatabase = "database"
            scpDtfctrl = "dtf"
            scpCopctrl = "copctrl"
            scpZelctrl = "core.ctrl"
            ShiftValIf = "shift"
            SubshiftValIf = "subshift"
        )");
        startUp = core.take();
    }

    void point(const char* shift) { panel.pointer("shift").deliver(shift); }
    // Reads through the same database object that holds the open transaction, so an offset shows
    // before the test ends that transaction.
    vorn::Str storedOffset() { return db.text({"DefJob", "PrintProcess"}, "ProdOffsX:double"); }
    static vorn::Str process() { return test::processState({"ZelShift", ""}); }

    // The handlers merely capture this and read tan and transferPort when a request arrives, which
    // is why they can be built while transferPort itself is being initialised. The answer to begin
    // hands out tan, and the later requests are checked to carry it back.
    idtfctrl::Server::Handlers transferHandlers() {
        const auto begin = [this](const vorn::cltpctxt& client) {
            transfer.serve(client, "begin", [this, client] { transferPort.begin_setres(client, tan); });
        };
        const auto inTransaction = [this](const char* name) {
            return [this, name](const vorn::cltpctxt& client, int32_t given, const auto&... rest) {
                EXPECT_EQ(given, tan) << name;
                transfer.serve(client, name, {}, rest...);
            };
        };
        return {.begin = begin,
                .transfer = inTransaction("transfer"),
                .commit = inTransaction("commit"),
                .cancel = inTransaction("cancel")};
    }

    test::ScriptedCore core;
    // The row makes "rival" depend on the shift process, which lets a test have it wait for a
    // shift under way.
    test::PressHost host{R"(
        [System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["ZelShift", ""], RelState = 2}]
    )"};
    test::Database db;
    const int32_t tan = db.begin();
    test::Script transfer;
    idtfctrl::Server transferPort{transferHandlers()};
    test::Operator panel;
    vorn::Mstr startUp;
};

TEST_F(WebAlign, StartsAndStabilisesTheCoreWheneverItIsOff) {
    // The scripted core turns Unaligned on "start" and Stabilized on "format_stabilize", so one
    // Off leads through both requests. The 10 is SheetOffsX.
    EXPECT_THAT(startUp, ElementsAre("start 10", "format_stabilize"));
    EXPECT_TRUE(panel.pointer("shift").enabled());
    EXPECT_FALSE(panel.pointer("subshift").enabled());

    core.refuse("start");
    core.setState(Core::Off);
    EXPECT_THAT(core.take(), ElementsAre("start 10")) << "a refusal is not repeated";
    EXPECT_FALSE(panel.pointer("shift").enabled());

    // The core stays Unaligned after the refusal, and again the request is logged once.
    core.refuse("format_stabilize");
    core.setState(Core::Unaligned);
    EXPECT_THAT(core.take(), ElementsAre("format_stabilize"));

    core.setState(Core::SubformatAligned);
    EXPECT_FALSE(panel.pointer("shift").enabled());
    EXPECT_TRUE(panel.pointer("subshift").enabled());
}

TEST_F(WebAlign, TheAutomaticInspectionGoesOnFromTheStabilisedCoreAndYieldsToAShift) {
    host.configure(R"(
        [zelauto.auto]
        Enable = "yes"
        prAuto = "ZelAuto"
        scpCopctrl = "copctrl"
        scpControl = "core.ctrl"
        scpInspect = "core.inspect"
        AutoActIf = "auto.key"
        AutoStateDspIf = "auto.state"
    )");
    EXPECT_EQ(panel.text("auto.state").value(), "OFF");
    // Discards the values displayed so far, so that the next take begins with the key press.
    panel.text("auto.state").takeValues();
    panel.activator("auto.key").press();
    EXPECT_THAT(core.take(), ElementsAre("format_train", "subformat_train", "inspection_start", "learn_enable  pixcomp",
                                         "inspect_enable  pixcomp"));
    EXPECT_THAT(panel.text("auto.state").takeValues(), ElementsAre("PREPARE", "READY", "BUSY"));

    // The inspection is switched off before the core is trained and shifted anew. The shift is the
    // difference to the offset in force: 12 - 10 = 2.
    host.update("align", {{"SheetOffsX", 12.0}});
    EXPECT_THAT(core.take(),
                ElementsAre("inspect_enable pixcomp ", "learn_enable pixcomp ", "format_train", "format_shift 2:0"));
    EXPECT_EQ(panel.text("auto.state").value(), "OFF");
}

TEST_F(WebAlign, AShiftAcrossIsStoredWithTheJobInsideItsProcess) {
    // With the commit unanswered the process has to stay "Ready 2"; it returns to "Idle 2" on the
    // release below.
    transfer.hold("commit");
    point("3:0");
    EXPECT_THAT(core.take(), ElementsAre("format_train", "format_shift 3:0"));
    EXPECT_THAT(transfer.take(), ElementsAre("begin", "transfer DefJob", "commit"));
    // The offset in force plus the shift, times DsplDir: (10 + 3) * -1 = -13.
    EXPECT_EQ(storedOffset(), "{-13}");
    EXPECT_EQ(process(), "Ready 2");

    // The commit brings the offset back as the attribute: no second shift, and the next one builds on it.
    host.update("align", {{"SheetOffsX", 13.0}});
    transfer.release("commit");
    EXPECT_THAT(core.take(), IsEmpty());
    EXPECT_EQ(process(), "Idle 2");
    // Builds on 13 and not on the 10 of the start: (13 + 2) * -1 = -15.
    point("2:1");
    EXPECT_EQ(storedOffset(), "{-15}");

    db.cancel();
    EXPECT_EQ(storedOffset(), "{0}") << "it was written in the transfer's transaction";
}

TEST_F(WebAlign, AShiftAlongIsInvertedForReversePrintAndNotStored) {
    // A zero shift, text that is no point and an infinite coordinate must leave no trace in the
    // log, or the single pair of requests expected below would not match.
    for (const char* nothing : {"0:0", "five", "inf:0"})
        point(nothing);
    point("0:5");
    EXPECT_THAT(core.take(), ElementsAre("format_train", "format_shift 0:-5"));
    EXPECT_THAT(transfer.take(), IsEmpty());
    EXPECT_EQ(process(), "Idle 2");
}

TEST_F(WebAlign, AnotherConfiguredOffsetIsShiftedTo) {
    host.update("align", {{"SheetOffsX", 12.0}});
    EXPECT_THAT(core.take(), ElementsAre("format_train", "format_shift 2:0"));
    EXPECT_EQ(storedOffset(), "{-12}");
    // A restart takes the offset now in force, 12, so no further shift has to follow it.
    core.setState(Core::Off);
    EXPECT_THAT(core.take(), ElementsAre("start 12", "format_stabilize"));
}

TEST_F(WebAlign, EveryFailureEndsTheShiftAndHaltsTheProcess) {
    // Refuses one request during a shift of 3:0 and returns the number of core requests with the
    // transfer's log. The refusal is lifted again because the next case has to get past this
    // request. The count tells how far the core was driven: 1 ends at format_train, 2 includes
    // format_shift.
    const auto shiftRefusing = [&](test::Script& server, const char* request) {
        server.refuse(request);
        point("3:0");
        server.refuse(request, false);
        EXPECT_EQ(process(), "Idle 2") << request;
        return std::pair(core.take().size(), transfer.take());
    };
    using testing::Pair;
    EXPECT_THAT(shiftRefusing(core, "format_train"), Pair(1, IsEmpty()));
    EXPECT_THAT(shiftRefusing(core, "format_shift"), Pair(2, IsEmpty()));
    EXPECT_THAT(shiftRefusing(transfer, "begin"), Pair(2, ElementsAre("begin")));
    // Once begin has been granted, a failure has to cancel the transaction.
    EXPECT_THAT(shiftRefusing(transfer, "transfer"), Pair(2, ElementsAre("begin", "transfer DefJob", "cancel")));
    // With this job the sequence fails between begin and transfer, and even a refused cancel lets
    // the process become idle.
    host.update("align", {{"JobArch", vorn::Str("missing")}});
    EXPECT_THAT(shiftRefusing(transfer, "cancel"), Pair(2, ElementsAre("begin", "cancel")));
}

TEST_F(WebAlign, ALostLevelOrAStoppedCoreDropsTheShift) {
    core.hold("format_train");
    point("3:0");
    // The core's state changes while format_train is held, so its late answer must not lead on to
    // format_shift.
    core.setState(Core::PrepOff);
    core.release("format_train");
    EXPECT_THAT(core.take(), ElementsAre("format_train"));

    core.hold("format_train");
    point("3:0");
    test::ProcessOwner rival;
    rival.begin({"rival", ""});
    // The rival has to wait for the shift that is held at format_train; the release drops that
    // shift and lets the rival run.
    EXPECT_EQ(rival.run(), test::waiting);
    core.release("format_train");
    EXPECT_EQ(rival.status(), 0);
    // Entered while the rival runs, this shift sends nothing: the one format_train in the log
    // belongs to the shift before.
    point("3:0");
    EXPECT_THAT(core.take(), ElementsAre("format_train"));
    EXPECT_THAT(transfer.take(), IsEmpty());
}

TEST_F(WebAlign, ARefusedProcessIsTriedAgainAfterAChange) {
    test::ProcessOwner rival;
    rival.begin({"taken", ""});
    // The name "taken" is already begun by the rival, so the element fails and its shift process
    // is not begun either.
    host.update("align", {{"prSubShift", vorn::Str("taken")}, {"DsplDir", int16_t(1)}});
    EXPECT_EQ(host.state("align"), "stFailure");
    EXPECT_EQ(process(), "");

    rival.end();
    // The change of an attribute sets off the new attempt, and it also restores the sign: (10 + 1)
    // * -1 = -11.
    host.update("align", {{"DsplDir", int16_t(-1)}});
    point("1:0");
    EXPECT_EQ(storedOffset(), "{-11}");
}

} // namespace
