/*
 * Runs components with their ports through the rig and watches their state machines. A component
 * moves between a fault state and a ready state as its required ports open and close, and in the
 * Dimmer the server port follows that. Hub covers several ports of one type and a port with many
 * clients; Relay covers the machine itself.
 */
#include "zel/src/frmw/fsm.hpp"
#include "zel/src/frmw/test/dimmer.hpp"
#include "zel/src/frmw/testing/rig.hpp"

#include <gmock/gmock.h>

namespace zel::frmw {
namespace {

using testing::answer;
using ::testing::ElementsAre;

// Acts as the lamp: it records each value and answers 0 at once. Its port starts closed, so a test
// must call set(true) before the lamp can be used.
struct Lamp : ianaout::Server {
    explicit Lamp(const std::string& address)
        : Server({.getValue = [] { return 0.0; },
                  .setValue =
                      [this](const vorn::cltpctxt& client, double value) {
                          values.push_back(value);
                          client.respond(0);
                      }}) {
        provide(address);
    }
    void set(bool up) {
        up ? open() : close();
        test::settle();
    }
    std::vector<double> values;
};

struct DimmerTest : ::testing::Test {
    DimmerTest() { client.attach("switch"); }

    std::string events;
    testing::Rig rig;
    Lamp lamp{"lamp"};
    idigout::Client client{{.cbOpen = [this] { events += 'o'; }, .cbClose = [this] { events += 'c'; }}};
    example::Dimmer& dimmer = rig.create<example::Dimmer>("dim", {{"spSwitch", "switch"}, {"scpLamp", "lamp"}});
};

TEST_F(DimmerTest, ServesOnlyWhileItsRequiredPortIsOpen) {
    EXPECT_TRUE(dimmer.isInState<fsm::stRscFault>());
    lamp.set(true);
    EXPECT_EQ(answer(client, client.setState(true)), 0);
    EXPECT_THAT(lamp.values, ElementsAre(0.5));
    EXPECT_EQ(client.getState(), true);

    lamp.set(false);
    EXPECT_EQ(events, "oc");
    lamp.set(true);
    EXPECT_EQ(events, "oco");
    // Destruction terminates the machine and gives the second exit; the first came when the lamp
    // closed.
    rig.destroy(dimmer);
    EXPECT_EQ(rig.log.count("DEBUG:\tDimmer::stRscReady entry"), 2);
    EXPECT_EQ(rig.log.count("DEBUG:\tDimmer::stRscReady exit"), 2);
}

TEST_F(DimmerTest, AChangeRestartsItButARejectedOrIdleOneDoesNothing) {
    lamp.set(true);
    // The values fail for different reasons: 1.5 is above 1, NaN lies in no range, and the other
    // two are not double. The new spSwitch in the same change must not take effect either.
    for (const ZelAttributes::Value& bad : std::vector<ZelAttributes::Value>{1.5, std::nan(""), int32_t{1}, "0.7"})
        EXPECT_EQ(rig.commit(dimmer, {{"Level", bad}, {"spSwitch", "elsewhere"}}), -1);
    // Equal to the current values, so the switch does not close; 0.75 below closes and reopens it,
    // which adds "co".
    EXPECT_EQ(rig.commit(dimmer, {{"Level", 0.5}, {"spSwitch", "switch"}}), 0);
    EXPECT_EQ(events, "o");

    EXPECT_EQ(rig.commit(dimmer, {{"Level", 0.75}}), 0);
    EXPECT_EQ(events, "oco");
    answer(client, client.setState(true));
    EXPECT_THAT(lamp.values, ElementsAre(0.75));
}

/// Two ports of one interface, and a multi-client port that it requires.
struct Hub : ZelComp {
    using Rep = Representative<ianaout::Client, int>;

    explicit Hub(const std::string& name) : ZelComp(name) { initiate(); }
    ~Hub() override { terminate(); }

    void cbAttributes(const ZelAttributes&) override {
        *follow ? mcpLamps.followList() : void(mcpLamps.createOnce());
        // Server ports open here whatever the lamps do, so they serve even while the required port
        // is not ready.
        openServerPorts();
        acceptAttributes();
    }
    bool ready() const { return isInState<fsm::stRscReadyDflt>(); }

    Attr<bool> follow{this, "Follow"};
    ServerPort<idigout::Server> spA{this, "spA", {.setState = [](const auto& client, bool) { client.respond(7); }}};
    ServerPort<idigout::Server> spB{this, "spB", {.setState = [] { throw std::runtime_error("broken"); }}};
    // Each client counts its own openings in data. cbValue throws something other than a
    // std::exception, to reach the report for unknown ones.
    MultiClientPort<ianaout::Client, int> mcpLamps{
        this, "mcpLamps", required, [](Rep& rep) {
            return ianaout::Client::Handlers{.cbOpen = [&rep] { ++rep.data; }, .cbValue = [] { throw 1; }};
        }};
};

TEST(Ports, EachHasItsOwnHandlersAndAThrowingOneAnswersWithFailure) {
    testing::Rig rig;
    rig.create<Hub>("hub", {{"spA", "a"}, {"spB", "b"}});
    idigout::Client a, b;
    a.attach("a");
    b.attach("b");
    test::settle();
    EXPECT_EQ(answer(a, a.setState(true)), 7);
    EXPECT_EQ(answer(b, b.setState(true)), -1);
    EXPECT_TRUE(rig.log.contains("ERROR:\thub.setState(): An exception occurred (broken)."));
}

TEST(MultiClientPort, IsOneResourceThatNeedsEveryServer) {
    testing::Rig rig;
    Lamp left("left"), right("right");
    Hub& hub = rig.create<Hub>("hub", {});
    EXPECT_FALSE(hub.ready());
    left.set(true);
    rig.commit(hub, {{"mcpLamps", vorn::Mstrpair{{"L", "left"}, {"R", "right"}}}});
    EXPECT_FALSE(hub.ready());
    right.set(true);
    EXPECT_TRUE(hub.ready());

    // The callback is only queued here; right.set runs the loop, and then the exception is logged.
    left.cbValue();
    EXPECT_FALSE(rig.log.contains("exception")) << "callbacks come from the main loop";
    right.set(false);
    EXPECT_TRUE(rig.log.contains("hub.cbValue(): An unknown exception occurred."));
    EXPECT_FALSE(hub.ready());

    // createOnce keeps the two clients although the list now has one. With Follow the list
    // applies, R goes, and left alone is enough for ready.
    rig.commit(hub, {{"mcpLamps", vorn::Mstrpair{{"L", "left"}}}});
    EXPECT_EQ(hub.mcpLamps.size(), 2U);
    rig.commit(hub, {{"Follow", true}});
    EXPECT_TRUE(hub.ready());
    EXPECT_EQ(hub.mcpLamps.find("L")->data, 1);
}

using namespace fsm;
struct evGo : sc::event<evGo> {};
struct evThrow : sc::event<evThrow> {};

/// Sends itself an event from inside an entry action.
struct Relay : ZelComp {
    struct stReady;
    struct stFirst;
    struct stChoice;
    struct stLast;
    struct stBeside;
    explicit Relay(const std::string& name);
    ~Relay() override { terminate(); }
};

struct Relay::stReady : State<stReady, Relay, mpl::list<stFirst, stBeside>> {
    using State::State;
    using reactions = ReadyReactions<stReady, sc::custom_reaction<evThrow>>;
    sc::result react(const evThrow&) { throw std::runtime_error("thrown"); }
};
struct Relay::stFirst : State<stFirst, stReady::orthogonal<0>> {
    using reactions = sc::transition<evGo, stChoice>;
    // The state is still being entered, so the event has to wait until that is finished; then it
    // leads through stChoice to stLast.
    explicit stFirst(my_context c) : State(c) { comp().process_event(evGo()); }
};
struct Relay::stBeside : State<stBeside, stReady::orthogonal<1>> {
    using State::State;
};
struct Relay::stLast : State<stLast, stReady::orthogonal<0>> {
    using State::State;
};
struct Relay::stChoice : choice_point<stChoice, stReady::orthogonal<0>> {
    using choice_point::choice_point;
    sc::result react(const evMakeChoice&) { return transit<stLast>(); }
};
// Defined after the states, because initiate needs them as complete types.
Relay::Relay(const std::string& name) : ZelComp(name) {
    initiate<stReady>();
}

TEST(Machine, QueuesEventsFromInsideAndEndsWithAnException) {
    testing::Rig rig;
    Relay& relay = rig.construct<Relay>("relay");
    EXPECT_TRUE(relay.isInState<stRscFault>());
    rig.start(relay, {});
    EXPECT_TRUE(relay.isInState<Relay::stLast>() && relay.isInState<Relay::stBeside>());

    // The exception passes on to the caller and ends the machine, exits included. The evRscReady
    // after it does not start it again.
    EXPECT_THROW(relay.process_event(evThrow()), std::runtime_error);
    relay.process_event(evRscReady());
    EXPECT_FALSE(relay.isInState<Relay::stReady>());
    EXPECT_TRUE(rig.log.contains("Relay::stReady exit"));
}

} // namespace
} // namespace zel::frmw
