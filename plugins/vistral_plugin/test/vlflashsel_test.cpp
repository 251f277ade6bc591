/*
 * Checks how lamps are switched for the selected camera: a toggle looks up a lamp combination,
 * runs the camera's flash process to set the lamps, and then its iris process to move the iris.
 * Vlflashsel does this with the real coordinator, simulated lamps and an iris that moves with the
 * clock. VlflashselScripted plays the coordinator and the iris itself, so that a run or a stop can
 * be held, refused or cut off midway. Both build on the same configuration text, and the camera
 * has to be announced through the CamSel event.
 */
#include "ifaces/copman_ifc/icopctrl.hpp"
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using vorn::Mstr;
using vorn::Str;

/// Camera cam1 with the lamps A (lit at 0.5) and B and the combinations "one" {A 0.5, iris 4} and "two" {A 0.8,
/// B 0.6, iris 5.6}; camera cam2 with lamp C in "three". Only cam1 has an iris, at 4 of 1 to 16.
std::string configuration(const Str& coordinator, const Str& iris) {
    // A combination has no list of its own lamps: the rows of FlashIntensity with its name make it
    // up, so "two" needs both A and B. DefVal = 0.5 starts lamp A at the value of "one". The two
    // arguments are addresses, which lets a fixture put its own coordinator or iris in place.
    return R"(modules = ["vistral_plugin"]
        [flashsim.lampA]
        FlashPort = "lampA"
        DefVal = 0.5
        [flashsim.lampB]
        FlashPort = "lampB"
        [flashsim.lampC]
        FlashPort = "lampC"
        [vlflashsel.flashsel]
        FlashCfg = [{Id = "lampA", Type = "A", CamId = "cam1"}, {Id = "lampB", Type = "B", CamId = "cam1"},
                    {Id = "lampC", Type = "C", CamId = "cam2"}]
        FlashIntensity = [{Id = "lampA", Name = "one", Intensity = 0.5}, {Id = "lampA", Name = "two", Intensity = 0.8},
                          {Id = "lampB", Name = "two", Intensity = 0.6}, {Id = "lampC", Name = "three", Intensity = 0.3}]
        FlashCombi = [{Id = "one", Iris = 4}, {Id = "two", Iris = 5.6}, {Id = "three", Iris = 2}]
        FlashProc = "Flash"
        IrisProc = "Iris"
        CamselEvt = "CamSel"
        FlashPort = [["lampA", "lampA"], ["lampB", "lampB"], ["lampC", "lampC"]]
        IrisPort = [["cam1", ")" +
           iris + R"("]]
        SelectIf = "flash.select"
        FlashDspIf = "flash.shown"
        CopCtrl = ")" +
           coordinator + "\"\n";
}

/// Reads a lamp's value, once the lamp is there.
struct LampReader {
    // Only keeps the address. The fixtures build their readers before the configuration creates
    // the lamps, so connecting has to wait for the first value().
    explicit LampReader(const char* address) : address(address) {}
    double value() {
        if (!port.isopen())
            test::connect(port, address);
        // The -1 stands for a lamp without a value and differs from the 0 of a dark one.
        return port.getValue().value_or(-1);
    }
    std::string address;
    ianaout::Client port;
};

/// With the real coordinator, the selection event at cam1 and a simulated iris.
struct Vlflashsel : testing::Test {
    Vlflashsel() {
        // The event gets its camera before the plugin object is configured, so the selection
        // starts at cam1. EXPECT is used because ASSERT cannot stand in a constructor.
        EXPECT_EQ(selection.status(selection.port.event_register("CamSel", "cam1")), 0);
        host.configure(configuration("copctrl", "iris1") + R"(
            [motorsim.iris1]
            MotCtrl = "iris1"
            MinPos = 1
            MaxPos = 16
            StartPos = 4
            NoLimit = false)");
        test::connect(iris, "iris1");
    }

    test::ListBrowserControl& lamps() { return panel.listBrowser("flash.select"); }
    Mstr shown() { return panel.listBrowser("flash.shown").items(); }
    /// The lamps' settings in the traces since the last call, in their order.
    Mstr settings() {
        // Taking the traces empties them, so a test calls takeTraces beforehand to drop what
        // earlier steps left.
        Mstr lines;
        for (const Str& line : host.takeTraces())
            if (line.find("FlashPort_setValue") != Str::npos)
                lines.push_back(line);
        return lines;
    }
    double irisAt() const { return iris.getPosition().value_or(-1); }
    /// Toggles a lamp and lets the iris reach its target.
    void toggle(const Str& type) {
        ASSERT_EQ(lamps().select(type), 0);
        clock.advance(1000ms);
    }

    vorn::ManualClock clock;
    // While rival runs, the row keeps the flash process of cam1 from running; the iris process has
    // no row.
    test::PressHost host{R"([System.CopDepend]
        rows = [{Proc = ["rival", ""], RelProc = ["Flash", "cam1"], RelState = 2}])"};
    test::ProcessOwner selection;
    test::Operator panel;
    imotor::Client iris;
    LampReader lampA{"lampA"}, lampB{"lampB"};
};

TEST_F(Vlflashsel, SwitchingALampOnSetsTheLampsAndThenTheIrisOfTheLargerCombination) {
    ASSERT_EQ(host.state("flashsel"), "stIdle");
    EXPECT_THAT(lamps().items(), ElementsAre("A", "B"));
    EXPECT_EQ(lamps().states(), (std::map<Str, int>{{"A", 1}, {"B", 0}}));
    EXPECT_THAT(shown(), ElementsAre("A"));

    ASSERT_EQ(lamps().select("B"), 0);
    EXPECT_DOUBLE_EQ(lampA.value(), 0.8);
    EXPECT_DOUBLE_EQ(lampB.value(), 0.6);
    EXPECT_EQ(test::processState({"Flash", "cam1"}), "Idle 2"); // the lamps are done before the iris moves
    EXPECT_EQ(test::processState({"Iris", "cam1"}), "Ready 2");
    // The iris has been told to move but stands at 4, since the simulated motor moves only with
    // the clock.
    EXPECT_DOUBLE_EQ(irisAt(), 4);

    clock.advance(1000ms);
    EXPECT_DOUBLE_EQ(irisAt(), 5.6);
    EXPECT_EQ(test::processState({"Iris", "cam1"}), "Idle 2");
    EXPECT_EQ(host.state("flashsel"), "stIdle");
    EXPECT_THAT(shown(), ElementsAre("A", "B"));
    EXPECT_EQ(lamps().states(), (std::map<Str, int>{{"A", 1}, {"B", 1}}));
}

// With B off only A is left, which is "one": B goes dark, A returns to 0.5 and the iris to 4. The
// 8 set by hand while "two" was lit is remembered for it, so switching B on again brings 8 and not
// the configured 5.6.
TEST_F(Vlflashsel, SwitchingALampOffKeepsTheLargestCombinationStillLitAndItsIrisAsMovedByHand) {
    toggle("B");
    ASSERT_EQ(test::answer(iris, iris.gotoabs(8, 1)), 0); // by hand, while the selection is idle
    clock.advance(1000ms);

    // Drops the lamp settings of the first toggle, so that only those of switching B off are
    // compared.
    host.takeTraces();
    toggle("B");
    EXPECT_THAT(settings(), ElementsAre("lampB.FlashPort_setValue = 0.000000", // dark first
                                        "lampA.FlashPort_setValue = 0.500000"));
    EXPECT_DOUBLE_EQ(lampA.value(), 0.5);
    EXPECT_DOUBLE_EQ(lampB.value(), 0);
    EXPECT_DOUBLE_EQ(irisAt(), 4);
    EXPECT_THAT(shown(), ElementsAre("A"));

    toggle("B");
    EXPECT_DOUBLE_EQ(irisAt(), 8);

    // Neither lamp alone forms a combination but A: switching A off yields none and changes nothing.
    toggle("A");
    EXPECT_DOUBLE_EQ(lampA.value(), 0.8);
    EXPECT_DOUBLE_EQ(lampB.value(), 0.6);
    EXPECT_EQ(host.state("flashsel"), "stIdle");
}

TEST_F(Vlflashsel, ALampIsToggledOnlyWhileTheFlashProcessMayRun) {
    test::ProcessOwner rival;
    ASSERT_EQ(rival.begin({"rival", ""}, true), 0);
    EXPECT_EQ(test::processState({"Flash", "cam1"}), "Idle 0");
    // The press is dropped and not kept for later: once the rival has ended, a second press is
    // needed, and it switches B on where a kept one would have made it switch off again.
    toggle("B");
    EXPECT_DOUBLE_EQ(lampB.value(), 0);
    EXPECT_DOUBLE_EQ(irisAt(), 4);

    ASSERT_EQ(rival.halt(), 0);
    toggle("B");
    EXPECT_DOUBLE_EQ(lampB.value(), 0.6);
}

TEST_F(Vlflashsel, TheListsFollowTheSelectedCamera) {
    test::ProcessOwner other;
    // A second owner joins the event with no camera of its own and then announces cam2, as another
    // part of the machine would.
    ASSERT_EQ(other.status(other.port.event_register("CamSel", "")), 0);
    ASSERT_EQ(other.status(other.port.notify("CamSel", "cam2")), 0);
    EXPECT_THAT(lamps().items(), ElementsAre("C"));
    EXPECT_EQ(lamps().states(), (std::map<Str, int>{{"C", 0}}));
    EXPECT_THAT(shown(), testing::IsEmpty());

    // No lamp belongs to a camera called "none", so the press is answered with 0 but leaves lamp A
    // at 0.5.
    ASSERT_EQ(other.status(other.port.notify("CamSel", "none")), 0);
    EXPECT_EQ(lamps().select("A"), 0);
    EXPECT_DOUBLE_EQ(lampA.value(), 0.5);
}

TEST(VlflashselConfiguration, LampTablesWithoutALampOfTheLampPortAreRefused) {
    test::PressHost host;
    host.configure(configuration("copctrl", "iris1"));
    // The shared part of both cases, with lampA as the only lamp in FlashPort. The first table
    // then names lampX, which is not there; the second defines "one" without any FlashIntensity
    // row, so it has no lamp at all.
    const std::string object = R"([vlflashsel.refused]
        FlashProc = "Flash"
        IrisProc = "Iris"
        CamselEvt = "CamSel"
        CopCtrl = "copctrl"
        FlashPort = [["lampA", "lampA"]]
        )";
    for (const auto& tables :
         {R"(FlashCfg = [{Id = "lampX", Type = "X", CamId = "cam1"}])", R"(FlashCombi = [{Id = "one", Iris = 4}])"})
        EXPECT_THROW(host.configure(object + tables), std::exception) << tables;
    // The object configured before is not touched by the two refusals.
    EXPECT_EQ(host.state("flashsel"), "stIdle");
}

/// A coordinator that the test plays: it grants all but the runs, which the script answers, and tells of the
/// selection event at cam1. Processes are numbered as they begin: the flash processes of cam1 and cam2 are 1 and 2,
/// their iris processes 3 and 4.
struct Coordinator {
    explicit Coordinator(test::Script& script) : script(script) { test::serveAt(port, "coordinator"); }

    // Plays a message of the coordinator. The callback carries nothing itself, so the text and the
    // handle have to be in the shared buffer before it is called. The client must have registered
    // first, since that is when the buffer is handed over.
    void tell(const Str& text, std::int32_t handle, void (icopctrl::Server::*callback)()) {
        *buffer.get() = {text, handle, icopctrl::Level::lvRun, icopctrl::State::Ready};
        (port.*callback)();
        test::settle();
    }

    test::Script& script;
    // Belongs to the client and is shared with it: the answers to proc_begin and event_register
    // are written here before the call is answered.
    vorn::Buffer<icopctrl::Coordination> buffer;
    // Counts the processes begun and gives each its handle; the event uses 100 to stay apart from
    // them.
    std::int32_t begun = 0;
    icopctrl::Server port{{.register_ =
                               [this](const vorn::cltpctxt& client, const vorn::Buffer<icopctrl::Coordination>& given) {
                                   buffer = given;
                                   client.respond(0);
                               },
                           .proc_begin =
                               [this](const vorn::cltpctxt& client, const vorn::Strpair&, const Str&, bool, bool) {
                                   *buffer.get() = {"", ++begun, icopctrl::Level::lvRun, icopctrl::State::Idle};
                                   client.respond(0);
                               },
                           .proc_run = script.handler("proc_run"),
                           .proc_halt = script.handler("proc_halt"),
                           .event_register =
                               [this](const vorn::cltpctxt& client, const Str&, const Str&) {
                                   *buffer.get() = {"cam1", 100, icopctrl::Level::lvNone, icopctrl::State::Ini};
                                   client.respond(0);
                               }}};
};

/// The scripted coordinator, and an iris that the script answers.
struct VlflashselScripted : testing::Test {
    // The iris is served before the configuration so that its address exists when the plugin
    // connects. Taking the script at the end drops the calls made during the start.
    VlflashselScripted() {
        test::serveAt(iris, "iris1");
        host.configure(configuration("coordinator", "iris1"));
        script.take();
    }

    test::ListBrowserControl& lamps() { return panel.listBrowser("flash.select"); }

    // Declared first because the coordinator and the iris take their handlers from it.
    test::Script script;
    Coordinator coordinator{script};
    imotor::Server iris{{.gotoabs = script.handler("gotoabs"), .stop = script.handler("stop")}};
    test::Host host;
    test::Operator panel;
    LampReader lampA{"lampA"}, lampB{"lampB"};
};

TEST_F(VlflashselScripted, ARefusedFlashRunDropsTheToggleOfItsCameraWhenTheSelectionHasMovedOn) {
    // Keeps the run of process 1 unanswered, so that the selection can move to cam2 while the
    // toggle for cam1 is still open.
    script.hold("proc_run");
    ASSERT_EQ(lamps().select("B"), 0);
    coordinator.tell("cam2", 100, &icopctrl::Server::cbNotify);
    // Comes before the release so that the held run is answered with the refusal. No halt, no iris
    // run and no run for cam2 may follow.
    script.refuse("proc_run");
    script.release("proc_run");
    EXPECT_THAT(script.take(), ElementsAre("proc_run 1 1"));
    EXPECT_EQ(host.state("flashsel"), "stIdle");
    EXPECT_DOUBLE_EQ(lampB.value(), 0);
}

TEST_F(VlflashselScripted, AnIrisThatClosesWhileItIsStoppedEndsTheCancel) {
    ASSERT_EQ(lamps().select("B"), 0);
    // The flash run goes ahead on its answer, so the lamps are set and the process halted at once.
    // The iris run of process 3 is answered too, but gotoabs waits for the coordinator's
    // cbProcRun.
    EXPECT_THAT(script.take(), ElementsAre("proc_run 1 1", "proc_halt 1", "proc_run 3 0"));
    coordinator.tell("", 3, &icopctrl::Server::cbProcRun);
    EXPECT_THAT(script.take(), ElementsAre("gotoabs 5.6 1"));

    // Holds the stop so that the cancel is still waiting for its answer when the iris goes away.
    script.hold("stop");
    ASSERT_EQ(lamps().select("B"), 0); // cancels the iris preset first
    EXPECT_THAT(script.take(), ElementsAre("stop"));
    iris.close();
    test::settle();
    // The lost channel counts as the end of the cancel: the iris process is halted, and the
    // waiting toggle then runs and sets the lamps of "one". No run of process 3 follows, as there
    // is no iris left to move.
    EXPECT_THAT(script.take(), ElementsAre("proc_halt 3", "proc_run 1 1", "proc_halt 1"));
    EXPECT_EQ(host.state("flashsel"), "stIdle");
    EXPECT_DOUBLE_EQ(lampA.value(), 0.5);
    EXPECT_DOUBLE_EQ(lampB.value(), 0);
}

} // namespace
