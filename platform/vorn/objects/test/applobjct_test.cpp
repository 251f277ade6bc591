/*
 * Drives one object class, sample, through an in-process host and compares the lines it traces.
 * Its hooks, handlers and state actions write to the trace, so the expected lists show both what
 * ran and in which order. The fixture opens the server that scpMain requires before it creates the
 * object, and SetUp takes the first trace, so a test begins in stRscReady with an empty list.
 * Several tests then open, close or move servers to make the object fault and recover.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/testing/host.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

/// Traces its hooks and the framework's events.
struct sample : applobjct {
    // Certain values steer the hooks: 7 is refused by attr_check, 3 calls rsc_change, and 8 or 9
    // turns levelLow off. The default of -1 lies outside the limits.
    Attr<int32_t> Level{this, "Level", {.init = -1, .min = 0, .max = 9}};
    Attr<Str> Job{this, "Job", {.init = "job"}, required | restarts};
    Attr<Mrcrd> Table{this, "Table", {.columns = Rcrddscr("Id:string,Size:uint32")}, restarts};
    Resource levelLow{this, true};

    Port<idigout::Client> scpMain{this, "scpMain", required, {.cbClose = [this] { diagn(".cbClose"); }}};
    Port<idigout::Client> scpExtra{this, "scpExtra", optional, {.cbRespond = raise(evDone, evRefused)}};
    Port<idigout::Client> scpFree{this, "scpFree", plain};
    using Lamps = MultiPort<idigout::Client, int>;
    // The int kept with each channel counts its cbState calls, which lets a test see whether an
    // update kept the channel or made a new one.
    Lamps mcpLamps{this, "mcpLamps", required, [this](Lamps::Channel& lamp) {
                       return idigout::Client::Handlers{.cbState = on(&sample::mcpLamps_cbState, lamp)};
                   }};
    Port<idigout::Server> spOut{this, "spOut", {.setState = on(&sample::spOut_setState)}};

    void mcpLamps_cbState(Lamps::Channel& lamp, bool state) { diagn(".%s=%d #%d\n", lamp.name, state, ++lamp.data); }
    void spOut_setState(const cltpctxt& client, bool) { client.respond(0); }

    // At this point Level still reads as the old value and next() gives the proposed one;
    // returning false refuses the whole update.
    bool attr_check() override {
        if (Level.changed())
            diagn(".check %d>%d lamps=%d", Level, Level.next(), mcpLamps.pairs().next().size());
        return Level.next() != 7;
    }
    void attr_preupd() override {
        if (Level.changed())
            diagn(".preupd %d>%d", Level, Level.next());
    }
    void attr_postupd() override {
        ++updates;
        if (Level.changed() && Level == 3)
            rsc_change();
        // Reported before the trace below, so an update to Level 8 shows the leave line ahead of
        // the postupd line.
        levelLow.report(Level < 8);
        if (Level.changed())
            diagn(".postupd %d>%d", Level.previous(), Level);
    }

    int updates = 0;

    enum State { stIni, stRscFault, stRscReady };
    enum Event { evDone, evRefused };

    void enter_stRscReady() {
        diagn(".ready");
        svrp_open();
    }
    void leave_stRscReady() {
        // When a changed Job causes the restart, Job already holds its new value here: going from
        // "job" to "b" traces "s.leave b".
        diagn(".leave %s", Job);
        svrp_close();
    }
    void note() { diagn(".noted"); }

    Tables tables() override {
        using namespace rows;
        // clang-format off
        static constexpr StateRow<sample, State> states[] = {
            {stIni},
            {stRscFault, top, leaf, &sample::halt, &sample::run},
            {stRscReady, top, leaf, &sample::enter_stRscReady, &sample::leave_stRscReady},
        };
        // The order of the two evTrans rows matters: the guarded one comes first and the second
        // catches a failed rsc_check. The evRscChange row leaves and re-enters the ready state,
        // while the internal row runs note without leaving it.
        static constexpr Transition<sample, State> transitions[] = {
            {stIni,      evTrans,     stRscReady, when(&sample::rsc_check)},
            {stIni,      evTrans,     stRscFault},
            {stRscFault, evRscReady,  stRscReady},
            {stRscReady, evRscFault,  stRscFault},
            {stRscReady, evRscChange, stRscReady},
            {stRscReady, evRefused,   internal,   when(failed<&sample::scpExtra>), then(&sample::note)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

struct Output : idigout::Server {
    explicit Output(const Str& address) : idigout::Server({.getState = [] { return true; }}) {
        provide(address);
        open();
    }
};

struct Applobjct : testing::Test {
    // Declared before the host, so the server is open when the object is created and is destroyed
    // after it.
    Output main{"main"};
    test::Host host{Module{"samples", {applclass<sample>("sample")}}};
    sample& object = dynamic_cast<sample&>(host.create("sample", "s", {{"scpMain", "main"}, {"spOut", "out"}}));

    void SetUp() override { ASSERT_EQ(host.takeTraces(), Mstr{"s.ready"}); }

    Mstr tracesOf(const test::Host::Settings& settings) {
        host.update("s", settings);
        return host.takeTraces();
    }
};

TEST_F(Applobjct, AnUpdateChecksThenStoresThenTellsThePreviousValues) {
    EXPECT_EQ(tracesOf({{"Level", 2}}), (Mstr{"s.check -1>2 lamps=0", "s.preupd -1>2", "s.postupd -1>2"}));
    EXPECT_FALSE(object.Level.changed());
    EXPECT_TRUE(host.update("s", {{"Level", -1}})) << "the default, although outside the limits";
    // Creation without settings still runs attr_postupd once.
    EXPECT_EQ(dynamic_cast<sample&>(host.create("sample", "bare")).updates, 1);
}

TEST_F(Applobjct, ARefusedUpdateChangesNothing) {
    // 7 is within the limits but fails attr_check, 10 exceeds the maximum, "1" is text for a
    // number, and "Nothing" names no attribute. The bad setting comes last, after two good ones,
    // and the empty update that follows shows that neither of those is left pending.
    for (const Setting& bad : {Setting{"Level", 7}, {"Level", 10}, {"Level", "1"}, {"Nothing", 1}}) {
        EXPECT_FALSE(host.update("s", {{"Job", "other"}, {"mcpLamps", Mstrpair{{"a", "a"}}}, bad}));
        EXPECT_TRUE(host.update("s", {}));
        EXPECT_EQ(*object.Job, "job");
        EXPECT_EQ(object.mcpLamps.size(), 0u);
    }
    // attr_check saw the one proposed lamp through next(), although the port itself never got a
    // channel.
    EXPECT_TRUE(host.traced("s.check -1>7 lamps=1"));
}

TEST_F(Applobjct, RecordListsAreMatchedByColumnName) {
    // The columns differ on purpose: Extra is unknown to the attribute, Id is absent, and Size is
    // signed. A Size of 4 converts to uint32, whereas -4 does not fit and has the update refused.
    Mrcrd given(Rcrddscr("Extra:bool,Size:int32"));
    given.append().set("Size", 4);
    ASSERT_TRUE(host.update("s", {{"Table", given}}));
    EXPECT_EQ(object.Table->descriptor(), Rcrddscr("Id:string,Size:uint32"));
    EXPECT_EQ(object.Table->get<uint32_t>(0, "Size"), 4u);
    given.set(0, "Size", -4);
    EXPECT_FALSE(host.update("s", {{"Table", given}}));
}

TEST_F(Applobjct, ChangesRestartOncePerUpdateAndAfterPostupd) {
    // Three causes for a restart in one update: Job and Table carry the restarts role, and Level 3
    // calls rsc_change. One leave and ready pair is expected, after postupd.
    const test::Host::Settings settings{{"Job", "b"}, {"Table", Mrcrd(Rcrddscr("Id:string"), 1)}, {"Level", 3}};
    EXPECT_EQ(tracesOf(settings),
              (Mstr{"s.check -1>3 lamps=0", "s.preupd -1>3", "s.postupd -1>3", "s.leave b", "s.ready"}));
    EXPECT_EQ(tracesOf(settings), Mstr{});
    // Job is also required, so emptying it leaves the ready state without returning until "c"
    // fills it.
    EXPECT_EQ(tracesOf({{"Job", ""}}), Mstr{"s.leave "});
    EXPECT_EQ(tracesOf({{"Job", "c"}}), Mstr{"s.ready"});
}

TEST_F(Applobjct, AnOwnResourceFaultsAtOnceAndIsReadyAfterTheUpdate) {
    EXPECT_EQ(tracesOf({{"Level", 8}}).at(2), "s.leave job");
    // The resource is already down at Level 8, so repeating the report adds no line; index 3 below
    // therefore follows check, preupd and postupd.
    object.levelLow.report(false);
    EXPECT_EQ(tracesOf({{"Level", 1}}).at(3), "s.ready");
    object.levelLow.report(true);
    EXPECT_EQ(host.takeTraces(), Mstr{});
}

TEST_F(Applobjct, ClientPortsCountByTheirRole) {
    EXPECT_EQ(tracesOf({{"scpFree", "nowhere"}}), Mstr{});
    // An optional port starts to count once it has an address, and no server is open at this one
    // yet.
    EXPECT_EQ(tracesOf({{"scpExtra", "extra"}}), Mstr{"s.leave job"});
    idigout::Server extra;
    extra.provide("extra");
    // Providing the address is not enough; the object waits until the server opens.
    EXPECT_EQ(host.state("s"), "stRscFault");
    extra.open();
    EXPECT_EQ(host.takeTraces(), Mstr{"s.ready"});
    // The server has no setState handler, and the request ends in a negative answer: evRefused is
    // raised and the guard on retval() lets note run.
    object.scpExtra.setState(true);
    EXPECT_EQ(host.takeTraces(), Mstr{"s.noted"});

    main.close();
    main.open();
    EXPECT_EQ(host.takeTraces(), (Mstr{"s.cbClose", "s.leave job", "s.ready"}));
    // Here the ready state is left before cbClose runs, the reverse of the order when the server
    // itself closed. The emptied scpExtra no longer counts.
    EXPECT_EQ(tracesOf({{"scpMain", "extra"}, {"scpExtra", ""}}), (Mstr{"s.leave job", "s.cbClose", "s.ready"}));
    host.update("s", {{"scpMain", ""}});
    EXPECT_EQ(host.state("s"), "stRscFault");
}

TEST_F(Applobjct, AMultiPortIsReadyWithAllItsChannelsAndKeepsThoseThatStay) {
    Output a("a");
    EXPECT_EQ(tracesOf({{"mcpLamps", Mstrpair{{"left", "a"}, {"right", "b"}}}}), Mstr{"s.leave job"});
    Output b("b");
    EXPECT_EQ(host.takeTraces(), Mstr{"s.ready"});
    b.cbState();
    // The first update had one open and one closed channel, which was enough to fault. Dropping
    // "left" now causes no restart, and #2 further down shows that "right" kept its counter.
    EXPECT_EQ(tracesOf({{"mcpLamps", Mstrpair{{"right", "b"}}}}), Mstr{"s.right=1 #1"});
    a.close();
    b.cbState();
    EXPECT_EQ(host.takeTraces(), Mstr{"s.right=1 #2"});
}

TEST_F(Applobjct, AServerPortFollowsItsAddressAndTheObjectsHalt) {
    int answers = 0;
    idigout::Client client{{.cbRespond = [&] { ++answers; }}};
    client.attach("moved");
    host.update("s", {{"spOut", "moved"}});
    // While the object is halted, a request is accepted with 0 but waits in the object's queue;
    // run() lets it be answered.
    object.halt();
    ASSERT_EQ(client.setState(true), 0);
    test::settle();
    EXPECT_EQ(answers, 0);
    object.run();
    test::settle();
    EXPECT_EQ(answers, 1);

    object.stop();
    EXPECT_EQ(host.takeTraces(), Mstr{"s.leave job"});
    EXPECT_FALSE(client.isopen());
}

TEST_F(Applobjct, AClientLearnsTheClassOfTheObjectThatServesIt) {
    idigout::Client client{{}}, ofNoObject{{}};
    client.attach("out");
    ofNoObject.attach("main");
    // The class name is known only once the connection is open, so it is still empty before the
    // loop has run.
    EXPECT_EQ(client.serverClass(), "");
    test::settle();
    ASSERT_TRUE(client.isopen());
    EXPECT_EQ(client.serverClass(), "sample");
    EXPECT_EQ(ofNoObject.serverClass(), "");

    object.stop();
    host.takeTraces();
    EXPECT_EQ(client.serverClass(), "");
}

} // namespace
} // namespace vorn
