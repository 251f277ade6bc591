// The web monitor: the marks of one location, and the monitor in a host with a scripted web drive and motors.
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "plugins/machine_plugin/webmon/websensloc.hpp"

#include <gmock/gmock.h>

namespace {

using machine::websensloc;
using machine::WebState;
using testing::ElementsAre;
using Mark = websensloc::Mark;

/// A location 5500 mm behind the motors with 1000 mm formats: a stop mark 5 + 2 formats on.
struct Location : testing::Test {
    websensloc place{"sens", 0, 5500};
    std::vector<std::int16_t> heard;
    websensloc::Changed told = [this](const websensloc& changed) {
        // Kept as client codes: 1 disturbed, 2 the end is on its way, 0 stable.
        heard.push_back(machine::clientState(changed.state()));
    };

    // Steps one count at a time, as the web drive's clock does, so that no state in between is
    // skipped.
    void to(std::uint32_t count) {
        for (std::uint32_t next = place.count() + 1; next <= count; ++next)
            place.notifyCount(next, told);
    }
};

TEST_F(Location, ADisturbanceLeavesWhenItsEndHasTravelledToTheLocation) {
    // Placing a mark reports a state only on an active location, so without this the opening 1
    // would not be heard.
    place.activate();
    place.place(Mark::Start, 0, told); // it begins disturbed
    to(20);
    place.place(Mark::Stop, 27, told); // stable at 20
    EXPECT_THAT(heard, ElementsAre(1, 2));
    to(26);
    EXPECT_EQ(heard.size(), 2u);
    to(27);
    EXPECT_THAT(heard, ElementsAre(1, 2, 0));
}

TEST_F(Location, ANewDisturbanceOnTheWayKeepsItDisturbedUntilBothEndsHavePassed) {
    place.activate();
    place.place(Mark::Start, 0, told);
    to(20);
    place.place(Mark::Stop, 27, told);
    to(23);
    place.place(Mark::Start, 23, told); // unstable again
    // The start is due at 23 and counts at once, making two open sections; the one stop pending at
    // 27 brings them only to 1, so the state falls back to disturbed.
    EXPECT_EQ(place.markCount(), 2);
    to(25);
    place.place(Mark::Stop, 32, told); // stable again
    EXPECT_THAT(heard, ElementsAre(1, 2, 1, 2));
    to(31);
    // The stop at 27 closed one of the two sections and left the travel flag set, so there was
    // nothing new to tell.
    EXPECT_EQ(heard.size(), 4u);
    to(32);
    EXPECT_THAT(heard, ElementsAre(1, 2, 1, 2, 0));
}

TEST_F(Location, MarksOfOneCountKeepTheirOrderAndAnInactiveLocationIsNotEvaluated) {
    place.place(Mark::Start, 0, told);
    place.place(Mark::Stop, 5, told);
    place.place(Mark::Start, 5, told);
    // On an inactive location this only stores the count; both marks at 5 stay pending.
    to(6);
    EXPECT_EQ(place.state(), WebState::Unknown);
    EXPECT_TRUE(heard.empty());
    place.activate();
    // Takes both marks at 5 in one go, 1 to 0 to 1, before the state is judged, so no stable web
    // shows in between.
    place.update(told);
    EXPECT_EQ(place.state(), WebState::Transition); // the start placed last still counts
    EXPECT_EQ(place.markCount(), 1);
}

// The monitor works with sensor length less MotorLoc: 5500 mm for "far" and -1500 mm for "near",
// which lies upstream of the motors.
struct Monitor : testing::Test {
    bool moving = true;
    iwebdrive::Server web{{.getFormat = [] { return 1000.0; }, .getMove = [this] { return moving; }}};
    bool motorMoving = false;
    imotor::Server motor{{.getMove = [this] { return motorMoving; }}};
    std::optional<test::Host> host;
    iwebmon2::Status status;
    std::vector<std::pair<vorn::Str, std::int32_t>> heard;
    iwebmon2::Client client{{.cbState = [this] { heard.emplace_back(status.Location, status.State); }}};

    void SetUp() override {
        test::serveAt(web, "web");
        test::serveAt(motor, "motor");
        host.emplace(R"(
            modules = ["machine_plugin"]
            [webdlymot.mon]
            scpWebdrive = "web"
            spWebMon = "webmon"
            mcpMotor = [["m1", "motor"]]
            MotorLoc = 1000
            SensorLoc = [{SensId = "far", Length = 6500}, {SensId = "near", Length = -500}]
        )");
        test::connect(client, "webmon");
        // Registration comes first, since attaching without a status record is answered with -1.
        ASSERT_EQ(test::answer(client, client.register_(&status)), 0);
        ASSERT_EQ(test::answer(client, client.attach({}, {"far", "near"})), 0);
    }
    void clocks(int count) {
        for (int i = 0; i < count; ++i) {
            web.cbClock();
            test::settle();
        }
    }
    std::int16_t stateOf(const vorn::Str& name) {
        vorn::Mrcrd rows(iwebmon2::rdfLocState());
        EXPECT_EQ(test::answer(client, client.query({name}, &rows)), 0);
        return rows.get(0, iwebmon2::LocState::State);
    }
};

TEST_F(Monitor, TellsItsClientsWhenTheDisturbanceOfAMotorHasPassedEachLocation) {
    const auto list = client.getLoclist().value();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list.get(0, iwebmon2::LocDef::TravelLen), 5500.0);
    // Started with the print stable: on its way to both.
    EXPECT_EQ(stateOf("far"), 2);
    clocks(4); // -1500 mm: k = -1, the stop mark at count 1
    EXPECT_EQ(stateOf("near"), 0);
    clocks(3);
    EXPECT_EQ(stateOf("far"), 0);
    heard.clear();

    motorMoving = true;
    motor.cbMove();
    test::settle();
    // A start is due at the current count on both locations, whatever their distance, so both are
    // told without a clock.
    EXPECT_THAT(heard, ElementsAre(std::pair<vorn::Str, std::int32_t>{"far", 1},
                                   std::pair<vorn::Str, std::int32_t>{"near", 1}));
    motorMoving = false;
    motor.cbMove();
    test::settle();
    EXPECT_EQ(stateOf("far"), 2);
    // Placed at count 7, the stop mark of "far" is due at 7 + 5 + 2 = 14, seven clocks on.
    clocks(7);
    EXPECT_EQ(stateOf("far"), 0);

    vorn::Mrcrd rows(iwebmon2::rdfLocState());
    // One unknown name turns the answer into -1 although "far" is known.
    EXPECT_EQ(test::answer(client, client.query({"far", "nowhere"}, &rows)), -1);
    EXPECT_EQ(test::answer(client, client.attach({}, {"nowhere"})), -1);
}

} // namespace
