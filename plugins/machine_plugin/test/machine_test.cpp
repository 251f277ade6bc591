// The machine functions in a host, each driven through its ports and panel elements as its users do.
#include "ifaces/machine_ifc/imcount.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/trigger_plugin/testing/scripted_unit.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;

/// A web drive that the test moves by hand.
struct ScriptedWeb {
    // In millimetres, so one clock stands for 0.6 m of web in the tests below.
    double format = 600;
    double speed = 0;
    bool move = true;
    std::int16_t sync = 0;
    iwebdrive::Server port{{.getFormat = [this] { return format; },
                            .getSpeed = [this] { return speed; },
                            .getAccel = [] { return 0.0; },
                            .getMove = [this] { return move; },
                            .getClock = [] { return 0u; },
                            .getSyncState = [this] { return sync; }}};

    ScriptedWeb() { test::serveAt(port, "web"); }
    // Settles after the callback, so that the object under test has handled the clock before the
    // test reads its results.
    void clock() {
        port.cbClock();
        test::settle();
    }
};

TEST(MachDrive, AnnouncesEveryRefreshthFormatOfItsRunUp) {
    test::Host host{R"(
        modules = ["machine_plugin"]
        [machdrive.drive]
        Drive = "web"
        CylCirc = 10
        Speed = 1000
    )"};
    int clocks = 0;
    std::vector<bool> moves;
    iwebdrive::Client web{{.cbMove = [&](bool move) { moves.push_back(move); }, .cbClock = [&] { ++clocks; }}};
    test::connect(web, "web");
    EXPECT_EQ(web.getSpeed(), 1000.0);
    EXPECT_EQ(web.getFormat(), 10.0);
    ASSERT_TRUE(test::runUntil([&] { return clocks == 3; }));
    const vorn::Mstr traces = host.takeTraces();
    const auto formats = std::ranges::count_if(
        traces, [](const vorn::Str& line) { return line.find("machdrive_format() 10 ms") != vorn::Str::npos; });
    // A format of 10 mm at 1000 mm/s takes 10 ms. Three clocks at one for every five formats need
    // 15 formats, and the twentieth would bring a fourth clock, hence the range from 15 to 19.
    EXPECT_GE(formats, 15);
    EXPECT_LE(formats, 19);

    // A new speed stops the web without a word and runs it up again.
    EXPECT_TRUE(host.update("drive", {{"Speed", 500.0}}));
    // The restart can close the port, so the values are asked for once the client is open.
    ASSERT_TRUE(test::runUntil([&] { return web.isopen(); }));
    EXPECT_EQ(web.getSpeed(), 500.0);
    EXPECT_TRUE(web.getMove().value());

    // Without a circumference there is no drive.
    EXPECT_TRUE(host.update("drive", {{"CylCirc", 0.0}}));
    EXPECT_EQ(host.state("drive"), "stRscFault");
}

TEST(MeterCounter, CallsItsClientsAtEveryWholeMetreAndOnceAtTheDistance) {
    ScriptedWeb web;
    test::Host host{R"(
        modules = ["machine_plugin"]
        [metersvr.meter]
        MeterCnt = "meter"
        WebDrive = "web"
    )"};
    int metres = 0;
    int distances = 0;
    imcount::Client meter{{.cbMeter = [&] { ++metres; }, .cbDistance = [&] { ++distances; }}};
    test::connect(meter, "meter");
    EXPECT_EQ(meter.getPos("any"), 0);
    EXPECT_EQ(test::answer(meter, meter.start()), 0);
    // Asked for at position 0, so it falls due at the fourth clock, when 2.4 m passes the 2 m;
    // three clocks give 1.8 m.
    EXPECT_EQ(test::answer(meter, meter.distance(2)), 0);
    std::vector<int> seen;
    for (int format = 0; format < 4; ++format) {
        web.clock();
        seen.push_back(metres);
    }
    // 0.6 m a format: 1.2 m after the second, 2.4 m after the fourth.
    EXPECT_THAT(seen, ElementsAre(0, 1, 1, 2));
    EXPECT_EQ(distances, 1);
    EXPECT_EQ(meter.getPos("any"), 2);

    // The count of a standing web stays.
    web.move = false;
    // The field changes before the callback, so a client that answers it with getMove() gets the
    // new value.
    web.port.cbMove();
    web.clock();
    // The extra clock would make 3 m if it counted, so an unchanged 2 shows that it was ignored.
    EXPECT_EQ(meter.getPos("any"), 2);
}

TEST(MachDisplay, ShowsTheSpeedInMetresPerMinuteAndCountsUntilReset) {
    ScriptedWeb web;
    web.speed = 5000;
    test::Host host{R"(
        modules = ["machine_plugin"]
        [machdisplay.disp]
        WebDrive = "web"
        SpeedIf = "disp.speed"
        AccelIf = "disp.accel"
        SyncIf = "disp.sync"
        FmtCountIf = "disp.formats"
        WebCountIf = "disp.length"
        CntResetIf = "disp.reset"
    )"};
    test::Operator panel;
    // 5000 mm/s are 5 m/s, times 60 gives 300 m/min, right-aligned in six characters.
    EXPECT_EQ(panel.text("disp.speed").value(), "   300");
    EXPECT_EQ(panel.text("disp.sync").value(), "SYNCOK");
    web.speed = 8.3;
    web.port.cbSpeed();
    // 8.3 mm/s are 0.498 m/min, which shows as 0.
    EXPECT_TRUE(test::runUntil([&] { return panel.text("disp.speed").value() == "     0"; }));
    web.clock();
    web.clock();
    EXPECT_EQ(panel.text("disp.formats").value(), "     2");
    // Two clocks of 600 mm, shown in metres with three decimals.
    EXPECT_EQ(panel.text("disp.length").value(), " 1.200");
    EXPECT_EQ(panel.activator("disp.reset").press(), 0);
    EXPECT_EQ(panel.text("disp.formats").value(), "     0");
    EXPECT_EQ(panel.text("disp.length").value(), " 0.000");
}

TEST(SysState, IsOnUnlessAConnectedWebDriveSaysTheWebStands) {
    test::Host host{R"(
        modules = ["machine_plugin"]
        [sysstate.state]
        spSysState = "sys"
        scpWeb = "web"
    )"};
    int changes = 0;
    idigin::Client sys{{.cbState = [&](bool) { ++changes; }}};
    test::connect(sys, "sys");
    // No web drive is served yet, so this is the default value.
    EXPECT_TRUE(sys.getState().value());
    {
        // Lives just for this block: its port goes with it, which is what the wait after the block
        // relies on.
        ScriptedWeb web;
        web.move = false;
        web.port.cbMove();
        ASSERT_TRUE(test::runUntil([&] { return !sys.getState().value(); })) << vorn::toText(host.takeTraces());
        // One change, whether the false arrives with the opening of the port or with cbMove, since
        // a repeated value is not announced.
        EXPECT_EQ(changes, 1);
        web.move = true;
        web.port.cbMove();
        ASSERT_TRUE(test::runUntil([&] { return sys.getState().value(); }));
        web.move = false;
        web.port.cbMove();
        ASSERT_TRUE(test::runUntil([&] { return !sys.getState().value(); }));
    }
    // Its web drive gone, the system counts as running.
    ASSERT_TRUE(test::runUntil([&] { return sys.getState().value(); }));
    // Off, on, off, and on again when the drive goes: four changes in all.
    EXPECT_EQ(changes, 4);
}

/// The web drive over the real trigger unit's driver, whose unit the test plays.
struct WebDrive : testing::Test {
    test::ScriptedUnit unit;
    std::optional<test::Host> host;
    bool standstill = false;
    idigin::Server input{{.getState = [this] { return standstill; }}};
    // Callbacks in the order they arrive, since the tests compare the order as well as the
    // content.
    vorn::Mstr heard;
    iwebdrive::Client web{{.cbSpeed = [this](double) { heard.push_back("speed"); },
                           .cbMove = [this](bool move) { heard.push_back(move ? "move" : "stand"); }}};

    void SetUp() override {
        test::serveAt(input, "standstill");
        host.emplace(R"(
            modules = ["trigger_plugin", "machine_plugin"]
            [tcutrigdrv.tcu]
            scpCANopen = "tcu.can"
            spTrgEnc = "tcu.enc"
            spTrgSync = "tcu.sync"
            [webdrive.web]
            WebStatePort = "web"
            scpTrgEnc = "tcu.enc"
            scpTrgSync = "tcu.sync"
            StandstillPort = "standstill"
            SheetH = 100
        )");
        unit.speed(0);
        // The pair 1, 0 leaves the web moving; a test below sends 0, 1 instead to make it stand.
        unit.state(0, 1, 0);
        ASSERT_TRUE(test::runUntil([&] { return host->state("web") == "stIdle"; })) << host->state("web");
        // Connected last, so that reports made during the start do not end up in heard.
        test::connect(web, "web");
    }
};

TEST_F(WebDrive, ReportsSpeedChangesBeyondItsHysteresisInMillimetresPerSecond) {
    unit.speed(8300); // 83 increments/s
    test::settle();
    EXPECT_NEAR(web.getSpeed().value(), 8.3, 1e-9);
    EXPECT_THAT(heard, ElementsAre());
    // From 0, a speed of 8.3 mm/s stays within the hysteresis and is readable but not announced,
    // while 8.4 mm/s goes beyond it. The step of 0.1 alone is far smaller than the silent 8.3, so
    // the change is measured from the last announced speed and not from the last received one.
    unit.speed(8400);
    test::settle();
    EXPECT_THAT(heard, ElementsAre("speed"));
    EXPECT_EQ(web.getFormat(), 100.0);
    EXPECT_EQ(web.getClock(), 0u);
}

TEST_F(WebDrive, TheStandstillInputStopsTheWebWithMoveThenSpeed) {
    EXPECT_TRUE(web.getMove().value());
    standstill = true;
    input.cbState();
    test::settle();
    EXPECT_THAT(heard, ElementsAre("stand", "speed"));
    EXPECT_TRUE(host->traced(".StandstillPort_cbState() STANDING"));
    EXPECT_FALSE(web.getMove().value());

    // The encoder's own move state raises only the move.
    standstill = false;
    input.cbState();
    test::settle();
    // Drops what the release of the input reported, so that just the encoder's stand is left to
    // compare.
    heard.clear();
    unit.state(0, 0, 1);
    test::settle();
    EXPECT_THAT(heard, ElementsAre("stand"));
}

TEST(WebDriveRegistration, ARefusedRegistrationIsAskedAgainOnceTheTriggerUnitIsBack) {
    test::Script unit;
    iencoder::Server encoder{{.getResolution = [] { return 1000u; },
                              .getMoveState = [] { return std::int16_t(1); },
                              .getSpeedAcc = [] { return vorn::Dpair{}; }}};
    itrgsync::Server sync{{.getSyncList =
                               [] {
                                   return vorn::Mstr{"mark2", "mark1"};
                               },
                           .notify_enable = unit.handler("notify_enable")}};
    test::serveAt(encoder, "enc");
    test::serveAt(sync, "sync");
    // The refusal has to be in place before the host starts, because the web drive registers
    // during its start.
    unit.refuse("notify_enable");
    test::Host host{R"(
        modules = ["machine_plugin"]
        [webdrive.web]
        WebStatePort = "web"
        scpTrgEnc = "enc"
        scpTrgSync = "sync"
        SyncStateList = ["mark1", "other"]
    )"};
    ASSERT_TRUE(host.reaches("web", "stFault"));
    unit.refuse("notify_enable", false);
    sync.close();
    // Settling between close and open gives the web drive the chance to notice the loss, which is
    // what makes it register again.
    test::settle();
    sync.open();
    EXPECT_TRUE(host.reaches("web", "stIdle"));
    const vorn::Mstr asked = unit.take();
    ASSERT_EQ(asked.size(), 2u);
    // The refused request is recorded as well, and the second one repeats it word for word.
    EXPECT_EQ(asked[0], asked[1]);
    // SyncStateList is cut down to the names that getSyncList offers: mark1 is among them, other
    // is not.
    EXPECT_NE(asked[1].find("mark1"), vorn::Str::npos);
    EXPECT_EQ(asked[1].find("other"), vorn::Str::npos);
}

} // namespace
