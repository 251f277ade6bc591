/*
 * Runs the vistral plugin's automatic mode against a web drive and a clock that the test moves by
 * hand, and checks the order of moves, stops, dwells and cancels. ModeServers brings up and fills
 * the scheduler, lists, positions and data map; configureMode adds the mode itself once something
 * serves its preset address. In Vlauto that is FakePreset, where a test ends each move with done,
 * while in VlautoOverThePresetChain simulated motors end it. ModeClient writes the states and
 * stops it hears to the fixture's log. Timed steps wait until a test advances the clock, and the
 * loop is then settled before the results are read.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposprst.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/testing/database.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/vistral_plugin/test/config_sections.hpp"
#include "plugins/vistral_plugin/testing/position_sets.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using testing::IsEmpty;

/// A position preset that logs the camera rectangles it is sent, keeps the last lists, and ends a move when the test
/// says so.
struct FakePreset {
    // The address is the one that mcpPreset names in configureMode, so the mode's preset channel
    // ends here.
    FakePreset() { test::serveAt(port, "preset"); }

    // Ends a move that set has only accepted. The answer to set comes at once, so the mode counts
    // as moving until cbDone arrives; settling lets it handle that before the test reads a log.
    void done() {
        port.cbDone();
        test::settle();
    }

    // Holds one line for each call in order of arrival, so a cancel between two moves can be seen.
    // A refused set leaves its line too, since it is logged before it is answered.
    vorn::Mstr log;
    // Read when a set arrives, so it has to be true before switchOn, which is where the first move
    // is sent.
    bool refuse = false;
    vorn::Mrcrd lastCameras, lastFlashes;
    // Declared last and so destroyed first: the handlers hold this and write to the members above.
    iposprst::Server port{
        {.set = [this](const vorn::cltpctxt& client, const vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes,
                       const vorn::Mrcrd&, const vorn::Mrcrd&) { set(client, cameras, flashes); },
         .cancel =
             [this](const vorn::cltpctxt& client) {
                 log.push_back("cancel");
                 client.respond(0);
             }}};

    // The whole lists are kept beside the log line because that line shows neither iris nor flash
    // intensity.
    void set(const vorn::cltpctxt& client, const vorn::Mrcrd& cameras, const vorn::Mrcrd& flashes) {
        vorn::Str line = "set";
        for (const auto camera : cameras)
            line += " " + camera[iposdata::VlCamera::SrcKey] + " " + vorn::toText(camera[iposdata::VlCamera::CamRect]);
        log.push_back(line);
        lastCameras = cameras;
        lastFlashes = flashes;
        client.respond(refuse ? -1 : 0);
    }
};

/// A client of the automatic mode that logs its states and stops and continues only when told.
struct ModeClient {
    // The mode has to be configured before a client is built, since the address "mode" comes from
    // spProcessCtrl in configureMode.
    explicit ModeClient(vorn::Mstr& log) : log(log) { test::connect(port, "mode"); }

    int join(const vorn::Mstr& categories) { return test::answer(port, port.attach({}, categories)); }
    int enable(bool on) { return test::answer(port, port.enable(on)); }
    // With true the mode goes on to the next entry of the list; with false it moves to the same
    // position again and repeats the stop. Either way the dwell still has to pass first.
    int goOn(bool done) { return test::answer(port, port.continue_(done)); }

    // Refers to the fixture's log, so a test can clear it between two phases and compare only the
    // callbacks that follow.
    vorn::Mstr& log;
    // In these tests state 2 comes with the start of a move, 3 just before its stop, 4 before the
    // stop of a refused move, and 0 after an abort. State 5 comes ahead of the first move and
    // again when the web stops in mid-move.
    iautoctrl::Client port{
        {.cbStopped = [this](const iautoctrl::Stopped& stop) { log.push_back("stop " + stop.PosId); },
         .cbState = [this](std::int16_t state) { log.push_back("state " + std::to_string(state)); }}};
};

/// The servers of the automatic mode: the real scheduler, coordination, position store, list server and data map,
/// and a web drive that the test plays. The positions 7 and 9 are taken by cam1 and 8 by cam2; the automatic list
/// holds (7, -1, 9).
struct ModeServers : testing::Test {
    explicit ModeServers(std::string_view dependencies) : host(dependencies) {
        test::serveAt(web, "web");
        // TestAuto is the process whose state the tests read and which the dependency rows name.
        // MinPosId = 6 makes 7 the number of the first position stored.
        host.configure(R"(modules = ["vistral_plugin"]
            [memlistman.main]
            ListPort = "mainlist"
            JobDataBase = "job1"
            [memlistman.autolist]
            ListPort = "autolist"
            JobDataBase = "job1"
            [memposman.positions]
            PosData = "positions"
            ListPort = "mainlist"
            JobDataBase = "job1"
            MinPosId = 6
            [datamap.autodata]
            DataMap = "autodata"
            DataPort = "database"
            JobDataBase = "job1"
            DbTable = "VlAutoData"
            [autoctrl.sched]
            AutoCtrl = "autoctrl"
            CopCtrl = "copctrl"
            AutoCtrlProc = ["TestAuto", ""])");
        // Has to follow the configuration, as it connects to the position store, the automatic
        // list and the data map set up there.
        storePositions();
    }

    // Kept out of the constructor so that a derived fixture can first bring up what serves the
    // address "preset". The extra text lands inside the [vlauto.auto] section. For cam1 a stored
    // (-10, 20, 30, 60) gives x as -10 + 100 = 90 and 30 + 100 = 130, while the direction -1 turns
    // y 20 and 60 into -60 and -20 in rising order: 90:-60:130:-20.
    void configureMode(std::string_view extra) {
        host.configure(std::string(R"([vlauto.auto]
            scpAutoCtrl = "autoctrl"
            mcpPreset = [["preset", "preset"]]
            mcpPosPort = [["1000", "positions"]]
            scpAutoList = "autolist"
            scpAutoData = "autodata"
            scpWeb = "web"
            JobDataBase = "job1"
            CamPrstAss = [["cam1", "preset"], ["cam2", "preset"]]
            KX = [{Id = "cam1", Direction = 1}, {Id = "cam2", Direction = 1}]
            KY = [{Id = "cam1", Direction = -1}, {Id = "cam2", Direction = 1}]
            SheetOffsX = 100
            CategoryList = ["cam1", "cam2"]
            OnOffActIf = "auto.onoff"
            StoreActIf = "auto.store"
            OnOffDspIf = "auto.mode"
            WorkDspIf = "auto.work"
            spProcessCtrl = "mode"
            )") + std::string(extra));
    }

    // A function of its own because ASSERT_EQ returns from the function it stands in, which a
    // constructor does not allow.
    void storePositions() {
        iposdata::Client store;
        test::connect(store, "positions");
        // The order decides the numbers: the store counts up, so cam1 gets 7, cam2 gets 8 and cam1
        // again gets 9.
        for (const char* camera : {"cam1", "cam2", "cam1"}) {
            test::PositionLists lists;
            // The rectangle is the same for all three, so moves to 7 and to 9 leave equal lines in
            // the preset's log; only the count of lines or the number in a stop tells them apart.
            lists.camera(camera, {-10, 20, 30, 60}).flash(camera, "flashA", 0.2).view("winFull", camera);
            std::int32_t posId = 0;
            ASSERT_EQ(test::answer(store, lists.store(store, &posId)), 0);
        }
        ilistdata::Client list;
        test::connect(list, "autolist");
        ASSERT_EQ(test::answer(list, list.list_store(test::rows("{Value:int32}{7}{-1}{9}"))), 0);
        idatamap::Client data;
        test::connect(data, "autodata");
        // The key is the place in the list counted from 1, not the position number: the first
        // entry dwells 2000 ms whichever position it holds, and the third has no row.
        ASSERT_EQ(test::answer(data, data.store(test::rows("{KeyId:int32,DurTime:int32,Repeat:string}{1,2000,}"))), 0);
    }

    /// Switches the mode on and lets the first turn begin.
    void switchOn() {
        ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
        // Lets the turn arrive and its start delay be armed. Were the clock advanced before this,
        // the 150 ms would pass with no timer running.
        test::settle();
        clock.advance(150ms);
        test::settle();
    }

    void clocks(int count) {
        // The loop is settled after each clock so that the mode handles them one by one, as it
        // would on a running web.
        for (int i = 0; i < count; ++i) {
            web.cbClock();
            test::settle();
        }
    }

    /// Stops or starts the web.
    void webMoves(bool now) {
        // The flag is changed before the callback because cbMove carries no value; whoever hears
        // it has to ask getMove.
        moving = now;
        web.cbMove();
        test::settle();
    }

    // Stands still until a test advances it, so 1999 ms and 2000 ms can be told apart exactly. It
    // is declared ahead of the host and so outlives the objects whose timers run on it.
    vorn::ManualClock clock;
    bool moving = true;
    // The clock count stays at 0, so the web clocks that end a dwell can only come from the
    // cbClock calls in clocks.
    iwebdrive::Server web{{.getMove = [this] { return moving; }, .getClock = [] { return std::uint32_t(0); }}};
    test::PressHost host;
    test::Operator panel;
    vorn::Mstr log;
};

/// The automatic mode over a position preset that the test plays.
struct Vlauto : ModeServers {
    // No row ties motion to TestAuto. A hand motion acts on TestInterrupt, and the
    // [prioautoctrl.prio] object that the hand motion test adds then uses TestPrio, whose row acts
    // on TestAuto. The rival row reaches TestAuto directly.
    Vlauto()
        : ModeServers(R"([System.CopDepend]
            rows = [{Proc = ["rival", ""], RelProc = ["TestAuto", ""], RelState = 3},
                    {Proc = ["motion", ""], RelProc = ["TestInterrupt", ""], RelState = 2},
                    {Proc = ["TestPrio", ""], RelProc = ["TestAuto", ""], RelState = 3}])") {
        // The member preset is already built and served here, because members are constructed
        // before the constructor's body runs.
        configureMode("");
    }

    FakePreset preset;
};

// Follows one whole circuit of (7, -1, 9). At 7 the two web clocks come first and the dwell ends
// the stop; at 9 the time is over first and the second clock ends it. After the list's end the
// turn has to be given again before the third move, which is the one to 7.
TEST_F(Vlauto, VisitsTheListedPositionsAndDwellsForTheLongerOfTheDwellAndTwoWebClocks) {
    ModeClient client{log};
    EXPECT_EQ(host.state("auto"), "stIdle");
    ASSERT_EQ(client.join({"cam1"}), 0);
    ASSERT_EQ(client.enable(true), 0);
    switchOn();
    EXPECT_EQ(panel.text("auto.mode").value(), "ACTIVE");
    EXPECT_EQ(panel.text("auto.work").value(), "ACTIVE");
    // Stored (-10, 20, 30, 60) is turned in y and moved by the sheet offset into the preset's frame.
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20"));
    preset.done();
    EXPECT_THAT(log, ElementsAre("state 5", "state 2", "state 3", "stop 7"));
    // The stop stands until the client continues, and during it the position can be asked for as
    // well as heard.
    EXPECT_EQ(client.port.getPosId(), "7");

    log.clear();
    ASSERT_EQ(client.goOn(true), 0);
    // One millisecond short of the dwell, with both web clocks already in, so the clocks alone are
    // seen not to end the stop.
    clock.advance(1999ms);
    clocks(2);
    EXPECT_EQ(preset.log.size(), 1u); // the dwell of 2000 ms from the data map runs
    clock.advance(1ms);
    test::settle();
    ASSERT_EQ(preset.log.size(), 2u); // -1 is passed over
    preset.done();
    EXPECT_THAT(log, ElementsAre("state 2", "state 3", "stop 9"));
    ASSERT_EQ(client.goOn(true), 0);
    clock.advance(5000ms); // StdDuration, since the data map has nothing for the third entry
    clocks(1);
    EXPECT_EQ(preset.log.size(), 2u);
    clocks(1);
    // The end of the list gives the turn back, and the scheduler gives it again at once.
    clock.advance(150ms);
    test::settle();
    EXPECT_EQ(preset.log.size(), 3u);
    EXPECT_EQ(test::processState({"TestAuto", ""}), "Ready 2");
}

TEST_F(Vlauto, TheSimulatedUserJoinsEveryCategoryAndGoesOnAtOnce) {
    // The key scpAutoCtrl names the mode's own port here, while the same key in [vlauto.auto]
    // names the scheduler's port.
    host.configure(R"([autousersim.user]
        scpAutoCtrl = "mode")");
    EXPECT_EQ(host.state("user"), "stIdle");
    switchOn();
    ASSERT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20"));
    preset.done();
    // The simulated user has to answer the stop by itself, as the test never continues; the test
    // supplies only the dwell and the two clocks.
    clock.advance(2000ms);
    clocks(2);
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20", "set cam1 90:-60:130:-20")); // 9, where cam1 is too
}

TEST_F(Vlauto, AClientThatIsNotDoneGetsTheSameStopAgainAndItsAbortSwitchesTheModeOff) {
    ModeClient client{log};
    // The star joins every category, so the stop at 7 is heard without naming cam1.
    ASSERT_EQ(client.join({"*"}), 0);
    ASSERT_EQ(client.enable(true), 0);
    switchOn();
    preset.done();
    // The repeated stop is a real move: the dwell and two clocks pass, the preset gets a second
    // set, and only its done brings the second "stop 7".
    ASSERT_EQ(client.goOn(false), 0);
    clock.advance(2000ms);
    clocks(2);
    preset.done();
    EXPECT_THAT(log, ElementsAre("state 5", "state 2", "state 3", "stop 7", "state 2", "state 3", "stop 7"));

    log.clear();
    // An abort has no answer to wait for, so the loop is settled before its effects are read.
    client.port.abort();
    test::settle();
    EXPECT_THAT(log, ElementsAre("state 0"));
    EXPECT_EQ(panel.text("auto.mode").value(), "INACTIVE");
    EXPECT_EQ(test::processState({"TestAuto", ""}), "Idle 2");
}

// The stop names cam1 and cam2, and the client has joined both, hence one "stop" line for each
// category. Had the mode counted two clients to wait for, the single continue would leave it
// standing and no second move would come.
TEST_F(Vlauto, AClientOfBothCamerasOfAStopHearsOfItTwiceAndIsAwaitedOnce) {
    iposdata::Client store;
    test::connect(store, "positions");
    test::PositionLists lists;
    lists.camera("cam1", {-10, 20, 30, 60}).camera("cam2", {0, 0, 40, 40}).view("winFull", "cam1");
    std::int32_t posId = 0;
    ASSERT_EQ(test::answer(store, lists.store(store, &posId)), 0);
    ilistdata::Client list;
    test::connect(list, "autolist");
    ASSERT_EQ(test::answer(list, list.list_store(test::rows("{Value:int32}{" + std::to_string(posId) + "}"))), 0);
    ModeClient client{log};
    ASSERT_EQ(client.join({"cam1", "cam2"}), 0);
    ASSERT_EQ(client.enable(true), 0);
    switchOn();
    preset.done();
    const vorn::Str stop = "stop " + std::to_string(posId);
    EXPECT_THAT(log, ElementsAre("state 5", "state 2", "state 3", stop, stop));

    ASSERT_EQ(client.goOn(true), 0); // one continue ends the stop
    clock.advance(2000ms);
    clocks(2);
    clock.advance(150ms); // the next circuit
    test::settle();
    // The list holds a single position, so the second set is the same stop in the next circuit.
    EXPECT_EQ(preset.log.size(), 2u);
}

TEST_F(Vlauto, AWebStopInMidMoveCancelsThePresetAndTheRestartMovesThereAgain) {
    switchOn(); // no client: every stop is made and none is waited for
    ASSERT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20"));
    // Done before preset.done, so the move is still running and there is something to cancel.
    moving = false;
    web.cbMove();
    test::settle();
    EXPECT_EQ(preset.log.back(), "cancel");
    EXPECT_EQ(panel.text("auto.mode").value(), "WAITING_OFF");
    EXPECT_EQ(panel.text("auto.work").value(), "INACTIVE");

    moving = true;
    web.cbMove();
    test::settle();
    clock.advance(2000ms); // the dwell timer, armed again since the cameras are still assigned
    test::settle();
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20", "cancel", "set cam1 90:-60:130:-20"));
    EXPECT_EQ(panel.text("auto.mode").value(), "ACTIVE");
}

// Both properties change in one update because an assignment to a preset missing from mcpPreset is
// refused. The new channel "other" leads to the same FakePreset, so a cancel sent over either
// channel would show up in its log.
TEST_F(Vlauto, ARemovedPresetChannelIsNotCancelled) {
    switchOn();
    // The new channel is not open yet, so the mode goes through a fault and back, and is off.
    ASSERT_TRUE(host.update("auto", {{"mcpPreset", vorn::Mstrpair{{"other", "preset"}}},
                                     {"CamPrstAss", vorn::Mstrpair{{"cam1", "other"}, {"cam2", "other"}}}}));
    test::settle();
    // The press is not followed by the 150 ms start delay, so no new move has been sent when the
    // web stops.
    ASSERT_EQ(panel.activator("auto.onoff").press(), 0);
    moving = false;
    web.cbMove();
    test::settle();
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20"));
    EXPECT_EQ(panel.text("auto.mode").value(), "WAITING_OFF");
}

TEST_F(Vlauto, ASuspensionInMidMoveGivesTheTurnBackAndTheNextTurnMovesThereAgain) {
    switchOn();
    test::ProcessOwner rival;
    // The scheduler suspends its process once the mode has cancelled the move and given its turn back.
    EXPECT_EQ(rival.begin({"rival", ""}, true), 0);
    // The turn is already gone when begin has answered, so the state and the cancel can be read
    // without settling again.
    EXPECT_EQ(test::processState({"TestAuto", ""}), "Suspend 1");
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20", "cancel"));
    EXPECT_EQ(panel.text("auto.mode").value(), "WAITING_OFF");

    // Ending the rival lets the scheduler give the turn again, and the start delay of 150 ms runs
    // anew before the move is repeated.
    ASSERT_EQ(rival.halt(), 0);
    test::settle();
    clock.advance(150ms);
    test::settle();
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20", "cancel", "set cam1 90:-60:130:-20"));
    EXPECT_EQ(panel.text("auto.mode").value(), "ACTIVE");
}

// The motion takes the turn while the mode stands at 7 with the move done, so the next turn goes
// on to 9. In a suspension in mid-move the same position is sent again instead.
TEST_F(Vlauto, AHandMotionTakesTheTurnAwayUntilTheCountdownAfterItHasRunOut) {
    host.configure(R"([prioautoctrl.prio]
        CopCtrl = "copctrl"
        scpAutoCtrl = "autoctrl"
        ProcInterrupt = ["TestInterrupt", ""]
        ProcAbort = ["TestAbort", ""]
        ProcCtrl = ["TestPrio", ""]
        ReactivateStrIf = "prio.state")");
    switchOn();
    preset.done(); // the stop at 7, which no client waits for
    EXPECT_EQ(panel.text("prio.state").value(), "ON");

    test::ProcessOwner motion;
    motion.begin({"motion", ""}, true);
    test::settle();
    EXPECT_EQ(motion.status(), 0);
    EXPECT_EQ(panel.text("prio.state").value(), "WAITING");
    EXPECT_EQ(test::processState({"TestAuto", ""}), "Suspend 1");
    EXPECT_EQ(panel.text("auto.mode").value(), "WAITING_OFF");

    ASSERT_EQ(motion.halt(), 0);
    // The countdown lasts 11000 ms: at 10900 ms nothing has been sent yet, and the next 100 ms
    // bring "ON". The first move then still waits for the 150 ms start delay of the new turn.
    clock.advance(10900ms);
    test::settle();
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20", "cancel"));
    clock.advance(100ms);
    test::settle();
    EXPECT_EQ(panel.text("prio.state").value(), "ON");
    clock.advance(150ms);
    test::settle();
    EXPECT_EQ(panel.text("auto.mode").value(), "ACTIVE");
    EXPECT_EQ(preset.log.size(), 3u); // on to 9
}

// FlashCfg ties f1 to the type flashA at cam1, which is the flash stored with position 7. The
// store button takes the present 0.25 and 0.75 from the two devices, and the move to 7 then
// carries 0.75 in place of the stored intensity 0.2.
TEST_F(Vlauto, TheStoredIrisAndFlashReplaceThoseOfEveryPosition) {
    imotor::Server iris{{.getPosition = [] { return 0.25; }}};
    ianaout::Server flash{{.getValue = [] { return 0.75; }}};
    test::serveAt(iris, "iris1");
    test::serveAt(flash, "flash1");
    ASSERT_TRUE(
        host.update("auto", {{"mcpIris", vorn::Mstrpair{{"cam1", "iris1"}}},
                             {"mcpFlash", vorn::Mstrpair{{"f1", "flash1"}}},
                             {"FlashCfg", test::rows("{Id:string,Type:string,CamId:string}{f1,flashA,cam1}")}}));
    // Gives the new iris and flash channels time to open before the button reads them.
    test::settle();
    ASSERT_EQ(panel.activator("auto.store").press(), 0);
    switchOn();
    EXPECT_EQ(preset.lastCameras.get(0, iposdata::VlCamera::Iris), 0.25);
    EXPECT_EQ(preset.lastFlashes.get(0, iposdata::VlFlash::Intensity), 0.75);
}

TEST_F(Vlauto, ARefusedMoveIsReportedAsAFailedStop) {
    ModeClient client{log};
    ASSERT_EQ(client.join({"cam1"}), 0);
    ASSERT_EQ(client.enable(true), 0);
    // Set before switchOn, in which the first move is sent. The refusal gives state 4 instead of 2
    // and 3; the stop is still told, but no position counts as reached.
    preset.refuse = true;
    switchOn();
    EXPECT_THAT(log, ElementsAre("state 5", "state 4", "stop 7"));
    EXPECT_EQ(client.port.getPosId(), "");
}

TEST_F(Vlauto, WithoutAWebDriveAStopEndsAfterItsDwellAlone) {
    host.update("auto", {{"scpWeb", vorn::Str()}});
    switchOn();
    preset.done();
    // No web clock is sent here, so the 2000 ms alone have to bring the move to 9.
    clock.advance(2000ms);
    test::settle();
    EXPECT_EQ(preset.log.size(), 2u);
}

TEST_F(Vlauto, WithNoRemainTheNextPositionFollowsTheStopAtOnce) {
    ASSERT_TRUE(host.update("auto", {{"NoRemain", true}}));
    switchOn();
    // Neither time nor web clocks pass after this, so the second move can only follow from the end
    // of the first.
    preset.done();
    EXPECT_EQ(preset.log.size(), 2u);
}

TEST_F(Vlauto, SwitchedOnWhileTheWebStandsItWaitsForTheWebToMove) {
    moving = false;
    web.cbMove();
    switchOn();
    EXPECT_THAT(preset.log, IsEmpty());
    EXPECT_EQ(panel.text("auto.mode").value(), "WAITING_OFF");
    EXPECT_EQ(panel.text("auto.work").value(), "INACTIVE"); // assigned, but standing

    // The web's start sends no move by itself; it only makes the mode arm the start delay once
    // more.
    webMoves(true);
    clock.advance(150ms); // the turn's start delay, armed again now that the web moves
    test::settle();
    EXPECT_THAT(preset.log, ElementsAre("set cam1 90:-60:130:-20"));
    EXPECT_EQ(panel.text("auto.mode").value(), "ACTIVE");
    EXPECT_EQ(panel.text("auto.work").value(), "ACTIVE");
}

TEST_F(Vlauto, APositionOfAnotherCategoryIsSkippedWhileClientsAreAttached) {
    // With cam2 as the only category, 7 and 9 belong to none that the mode serves. The client's
    // "cam9" is unknown too, yet the join still succeeds through "cam2".
    ASSERT_TRUE(host.update("auto", {{"CategoryList", vorn::Mstr{"cam2"}}}));
    ModeClient client{log};
    ASSERT_EQ(client.join({"cam2", "cam9"}), 0); // an unknown category is passed over
    ASSERT_EQ(client.enable(true), 0);
    host.takeTraces();
    switchOn();
    EXPECT_THAT(preset.log, IsEmpty()); // 7 and 9 are cam1's: the list ends and the turn goes back
    EXPECT_EQ(host.state("auto"), "stIdle");
    EXPECT_EQ(panel.text("auto.work").value(), "ACTIVE");
}

// An entry of -1 is no position, so a list of nothing else counts as empty. It arrives while the
// move to 7 is running, which is why a cancel is expected as well.
TEST_F(Vlauto, AListWithoutPositionsDisablesTheSwitchAndSwitchesTheModeOff) {
    ilistdata::Client list;
    test::connect(list, "autolist");
    switchOn();
    ASSERT_EQ(test::answer(list, list.list_store(test::rows("{Value:int32}{-1}"))), 0);
    test::settle();
    EXPECT_EQ(panel.text("auto.mode").value(), "INACTIVE");
    EXPECT_FALSE(panel.activator("auto.onoff").enabled());
    EXPECT_EQ(preset.log.back(), "cancel");
    EXPECT_EQ(test::processState({"TestAuto", ""}), "Idle 2"); // the turn is given up

    ASSERT_EQ(test::answer(list, list.list_store(test::rows("{Value:int32}{9}"))), 0);
    test::settle();
    EXPECT_TRUE(panel.activator("auto.onoff").enabled());
}

TEST_F(Vlauto, AnAssignmentToAPresetThatIsNotConfiguredIsRefused) {
    // A refused update leaves the object idle with its former settings instead of sending it into
    // a fault.
    EXPECT_FALSE(host.update("auto", {{"CamPrstAss", vorn::Mstrpair{{"cam1", "nowhere"}}}}));
    EXPECT_EQ(host.state("auto"), "stIdle");
}

/// The automatic mode over cam1's preset chain on simulated motors and a simulated mixer, with an empty dependency
/// table. The stop at 7 sends the traverse to 110 at 100 mm/s.
struct VlautoOverThePresetChain : ModeServers {
    // The mode's preset address leads to the position preset, which works through "camera" to the
    // motor preset "axes" and the flash preset "flashes". The goal of 110 is the middle of the
    // moved rectangle, (90 + 130) / 2. The mode is not configured here, so the test can look at
    // the scheduler first.
    VlautoOverThePresetChain() : ModeServers("") {
        host.configure(R"([motorsim.trav]
            MotCtrl = "trav"
            MinPos = -500
            MaxPos = 500
            NoLimit = false
            [motorsim.trig]
            MotCtrl = "trig"
            MinPos = -500
            MaxPos = 500
            NoLimit = false
            [motorsim.zoom]
            MotCtrl = "zoom"
            MinPos = 1
            MaxPos = 10
            StartPos = 1
            NoLimit = false
            [motorsim.iris]
            MotCtrl = "iris"
            NoLimit = false
            [motorsim.focus]
            MotCtrl = "focus"
            NoLimit = false
            [flashsim.lamp]
            FlashPort = "lamp"
            [motprst.axes]
            Device = [["trav", "trav"], ["trig", "trig"], ["zoom", "zoom"], ["iris", "iris"], ["focus", "focus"]]
            Preset = "axes"
            [anaprst.flashes]
            Device = [["flashA", "lamp"]]
            Preset = "flashes"
            [camprst.camera]
            MotorPrst = "axes"
            FlashPrst = "flashes"
            Preset = "camera"
            [mixctrlsim.mixer]
            spPixer = "mixer"
            ImgFileList = ["monitor.bmp"]
            ModeCfg = [{Default = true, ModeName = "full", ViewName = "winFull", SrcKey = "cam1", SrcRect = [0, 0, 1, 1], DstRect = [0, 0, 1, 1]}]
            )" + positionPresetSection("[100, 80]", "camera"));
        test::connect(trav, "trav");
    }

    // Gives -1 when the motor has no position to tell, which fails the checks for a value above 0.
    double traverse() { return trav.getPosition().value_or(-1); }

    imotor::Client trav;
};

TEST_F(VlautoOverThePresetChain, AWebStopInMidMoveStopsTheMotorsAndTheRestartReachesThePosition) {
    ischedule::Client other;
    test::connect(other, "autoctrl");
    EXPECT_EQ(other.getState(), ischedule::State::Enabled); // the scheduler's process runs from its begin
    configureMode("");
    ASSERT_EQ(host.state("preset"), "stIdle");
    ModeClient client{log};
    ASSERT_EQ(client.join({"cam1"}), 0);
    ASSERT_EQ(client.enable(true), 0);
    switchOn();
    // At 100 mm/s the 110 mm take longer than a second, so after 500 ms the traverse is still on
    // its way.
    clock.advance(500ms);
    test::settle();
    const double halfway = traverse();
    EXPECT_GT(halfway, 0);
    EXPECT_LT(halfway, 110);

    webMoves(false);
    // Without a cancel this second would be enough to reach 110, so an unchanged position shows
    // that the motors really stopped.
    clock.advance(1000ms);
    test::settle();
    EXPECT_EQ(traverse(), halfway);
    EXPECT_THAT(log, ElementsAre("state 5", "state 2", "state 5")); // no stop at 7

    log.clear();
    webMoves(true);
    clock.advance(2000ms); // the dwell that the restart waits, then the move from where the cameras stand
    test::settle();
    EXPECT_THAT(log, ElementsAre("state 2"));
    // Less than 110 mm are left from the halfway point, so one more second reaches the goal and
    // brings the stop.
    clock.advance(1000ms);
    test::settle();
    EXPECT_EQ(traverse(), 110);
    EXPECT_THAT(log, ElementsAre("state 2", "state 3", "stop 7"));
    EXPECT_EQ(client.port.getPosId(), "7");
}

} // namespace
