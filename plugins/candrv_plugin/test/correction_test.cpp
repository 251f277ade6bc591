#include "ifaces/candrv_ifc/icistate.hpp"
#include "ifaces/candrv_ifc/imotfkpoll.hpp"
#include "plugins/candrv_plugin/test/drive_fixture.hpp"
#include "plugins/candrv_plugin/testing/correction_unit.hpp"

namespace {

using Data = std::array<uint8_t, 8>;

/// The NMT master and the poller of a control unit on the bus "can"; the poller's own settings follow.
const Str pollerConfig = R"(
    [canopnman.nmt]
    CanOpenMan = "nmt"
    CanCtrl = "can"
    [motfkpoll.poll]
    CanCtrl = "can"
    CanOpenMan = "nmt"
    MotPoll = "poll"
)";

/// A `motfk` of the poller's slot (12, 2), counting backward.
const Str motfkConfig = R"(
    [motfk.fk]
    CtrlPort = "fk"
    MotPoll = "poll"
    PuInd = 12
    RegTyp = 2
    Dir = -1
)";

/// The control unit of node 3 that polls `motfkpoll`, played by a member of the bus, and the poller's correction
/// motors.
class Correction : public test::CanBusTest {
protected:
    void startPoller(const Str& motors) {
        host = start("", pollerConfig + R"(
            spCiState = "ci"
            Node = 3
        )" + motors);
        // Reset, at most 1 s for the all-zero emergency, start, and the unit's first request.
        ASSERT_TRUE(runUntil([&] { return host->state("poll") == "stWaitResetNode"; }, 1s));
        unit->write({0x083, can::FrameType::Data, 8, {}});
        ASSERT_TRUE(runUntil([&] { return host->state("poll") == "stWaitStartNode"; }, 1s));
        EXPECT_EQ(nmt(), (std::vector<Data>{{0x81, 3}, {0x01, 3}}));
        ASSERT_EQ(ask({0x11, 0x00, 0x00, 0x01}), (Data{0x11, 0x00, 0x00, 0x01, 0}));
        EXPECT_EQ(host->state("poll"), "stIdle");
    }

    /// Moves time in poll periods until `done`, at most `limit`.
    bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        for (auto end = now + limit; now < end; now += 10ms) {
            test::settle();
            if (done())
                return true;
            poll();
            read();
        }
        return done();
    }
    void run(std::chrono::milliseconds time) {
        runUntil([] { return false; }, time);
    }

    void read() {
        for (const can::Frame& frame : sent(*unit))
            (frame.id == 0x000 ? nmtFrames : frame.id == 0x203 ? answers : others).push_back(frame);
    }
    std::vector<Data> nmt() {
        std::vector<Data> found;
        for (const can::Frame& frame : std::exchange(nmtFrames, {}))
            found.push_back(frame.data);
        return found;
    }

    /// The unit's request and the answer to it.
    std::optional<Data> ask(Data request, std::chrono::milliseconds limit = 200ms) {
        answers.clear();
        unit->write({0x183, can::FrameType::Data, 8, request});
        if (!runUntil([&] { return !answers.empty(); }, limit))
            return std::nullopt;
        return answers.front().data;
    }

    std::unique_ptr<can::Channel> unit = peer();
    std::unique_ptr<test::Host> host;
    std::chrono::milliseconds now{0};
    std::vector<can::Frame> nmtFrames;
    std::vector<can::Frame> answers;
    std::vector<can::Frame> others;
};

struct PollClient {
    explicit PollClient(const Str& address) { test::attach(port, address); }
    std::optional<int16_t> ask(const std::function<int()>& request) { return test::ask(*this, request); }
    std::optional<int16_t> answer;
    int sendOuts = 0;
    imotfkpoll::Client port{
        {.cbRespond = [this](int16_t status) { answer = status; }, .cbSendOut = [this] { ++sendOuts; }}};
};

TEST_F(Correction, ThePollerHandsAWrittenValueToTheUnitOnce) {
    startPoller("");
    PollClient client{"poll"};
    EXPECT_EQ(client.ask([&] { return client.port.register_(12, 2); }), 0);
    EXPECT_EQ(client.ask([&] { return client.port.register_(11, 2); }), -1) << "it holds another slot";
    EXPECT_EQ(client.ask([&] { return client.port.register_(13, 1); }), -1) << "outside the table";
    EXPECT_EQ(client.ask([&] { return client.port.write(-5); }), 0);
    EXPECT_EQ(ask({0x11, 0x00, 0x00, 0x01}), (Data{0x11, 0x00, 0x00, 0x01, 1})) << "a value waits";
    EXPECT_EQ(ask({0x10, 0x00, 0x02, 0x0C}), (Data{0x10, 0x00, 0x12, 0x0C, 0xFB, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(ask({0x10, 0x00, 0x02, 0x0C}), (Data{0x10, 0x00, 0x02, 0x0C, 0, 0, 0, 0})) << "only once";
    EXPECT_EQ(ask({0x10, 0x00, 0x03, 0x0D}), (Data{0x10, 0x00, 0x03, 0x0D, 0, 0, 0, 0}));
    EXPECT_EQ(ask({0x11, 0x00, 0x01, 0x02}), (Data{})) << "an unknown request";
    EXPECT_GE(client.sendOuts, 4);
}

TEST_F(Correction, ThePollerReportsThePrintUnitState) {
    startPoller("");
    icistate::Client ci;
    std::vector<int16_t> states;
    ci.setHandlers({.cbState = [&](int16_t state) { states.push_back(state); }});
    ci.attach("ci");
    test::settle();
    for (const auto& [state, bits] : {std::pair{2, 0x06}, {1, 0x04}, {0, 0x00}}) {
        ci.setState(static_cast<int16_t>(state));
        test::settle();
        EXPECT_EQ(ask({0x11, 0x00, 0x00, 0x02}), (Data{0x11, 0x00, 0x00, 0x02, static_cast<uint8_t>(bits)}));
    }
    EXPECT_EQ(states, (std::vector<int16_t>{2, 1, 0}));
}

TEST_F(Correction, ASilentUnitOrACommunicationEmergencyRestartsTheNode) {
    startPoller("");
    run(1990ms);
    EXPECT_TRUE(nmt().empty());
    run(30ms);
    EXPECT_EQ(nmt(), (std::vector<Data>{{0x80, 3}, {0x81, 3}})) << "two silent seconds: pre-operational, reset";
    run(1100ms);
    ASSERT_EQ(ask({0x11, 0x00, 0x00, 0x01}), (Data{0x11, 0x00, 0x00, 0x01, 0}));
    nmt();
    unit->write({0x083, can::FrameType::Data, 8, {0x30, 0x81}});
    run(20ms);
    EXPECT_EQ(nmt(), (std::vector<Data>{{0x81, 3}}));

    // Another emergency suspends the answers until the all-zero one.
    run(1100ms);
    ASSERT_TRUE(ask({0x11, 0x00, 0x00, 0x01}));
    unit->write({0x083, can::FrameType::Data, 8, {0x00, 0x50}});
    run(20ms);
    EXPECT_FALSE(ask({0x11, 0x00, 0x00, 0x01}, 100ms));
    unit->write({0x083, can::FrameType::Data, 8, {}});
    run(20ms);
    EXPECT_TRUE(answers.size() == 1) << "the request waiting is answered";
}

TEST_F(Correction, ASlowDownDelaysEachAnswer) {
    host = start("", pollerConfig + R"(
        Node = 3
        SlowDown = 50
    )");
    ASSERT_TRUE(runUntil([&] { return host->state("poll") == "stWaitStartNode"; }, 2s));
    ASSERT_TRUE(ask({0x11, 0x00, 0x00, 0x01}, 200ms));
    const auto asked = now;
    ASSERT_TRUE(ask({0x11, 0x00, 0x00, 0x01}, 200ms));
    EXPECT_GE(now - asked, 50ms);
    EXPECT_LE(now - asked, 70ms);
}

/// The simulated control unit of node 3, which polls by itself, and a `motfk` of slot (12, 2) counting backward.
class PollingUnit : public test::DriveTest {
protected:
    void SetUp() override {
        DriveTest::SetUp();
        host = start("", pollerConfig + R"(
            spCiState = "ci"
            Node = 3
        )" + motfkConfig);
        ASSERT_TRUE(runTo("fk", "stIdleStop", 5s));
    }

    test::CorrectionUnit unit{nodes.add(3, {})};
    test::MotorUser user{"fk"};
};

TEST_F(PollingUnit, FetchesTheCountOfAMoveAndThePrintUnitState) {
    user.port.gotorel(10.9, 0.5);
    // The motor ends after its simulated time; the unit fetches the count when its round reaches the slot.
    for (auto end = now + 2s; now < end && (user.count("done") == 0 || unit.values.empty());)
        run(10ms);
    EXPECT_EQ(user.answer, 0);
    EXPECT_EQ(user.events, (std::vector<std::string>{"move", "move", "done"}));
    EXPECT_EQ(unit.values, (std::vector<test::CorrectionUnit::Value>{{2, 12, -10}}));

    icistate::Client ci;
    ci.attach("ci");
    test::settle();
    ci.setState(2);
    run(300ms);
    EXPECT_EQ(unit.state, 0x06);
    EXPECT_EQ(host->state("poll"), "stIdle") << "polled all the time";
}

/// A `motfk` of the poller's slot (12, 2), counting backward.
class Motfk : public Correction {
protected:
    void SetUp() override {
        Correction::SetUp();
        startPoller(motfkConfig);
        ASSERT_TRUE(runUntil([&] { return host->state("fk") == "stIdleStop"; }, 1s));
    }

    using Correction::ask;
    /// The motor's request; its answer, after at most one poll period.
    std::optional<int16_t> ask(const std::function<int()>& request) { return ask(user, request); }
    std::optional<int16_t> ask(test::MotorUser& who, const std::function<int()>& request) {
        return who.ask(request, [&] { runUntil([&] { return who.answer.has_value(); }, 30ms); });
    }

    /// The value that the unit fetches for the motor's slot; nothing when none waits.
    std::optional<int32_t> fetch() {
        const auto answer = ask({0x10, 0x00, 0x02, 0x0C});
        if (!answer || (*answer)[2] != 0x12)
            return std::nullopt;
        return static_cast<int32_t>((*answer)[4] | (*answer)[5] << 8 | (*answer)[6] << 16 |
                                    uint32_t((*answer)[7]) << 24);
    }

    test::MotorUser user{"fk"};
};

TEST_F(Motfk, AMoveWritesItsCountAndEndsAfterItsSimulatedTime) {
    EXPECT_EQ(ask([&] { return user.port.gotorel(10.9, 0.5); }), 0);
    EXPECT_EQ(user.events, (std::vector<std::string>{"move"}));
    EXPECT_EQ(fetch(), -10) << "truncated and reversed";
    const auto fetched = now;
    ASSERT_TRUE(runUntil([&] { return user.count("done") == 1; }, 200ms));
    EXPECT_EQ(now - fetched, 40ms) << "10 counts at 250 per second, from the poller's next message";
    EXPECT_EQ(user.events, (std::vector<std::string>{"move", "move", "done"}));
    EXPECT_EQ(user.port.getPosition(), 0.0);
    EXPECT_EQ(ask([&] { return user.port.gotoabs(5, 0.5); }), -1);
}

TEST_F(Motfk, CountsAddedDuringAMoveAreWrittenAtItsEnd) {
    EXPECT_EQ(ask([&] { return user.port.gotorel(100, 1); }), 0);
    EXPECT_EQ(fetch(), -100);
    EXPECT_EQ(ask([&] { return user.port.gotorel(5, 1); }), 0);
    EXPECT_EQ(ask([&] { return user.port.gotorel(7, 1); }), 0);
    test::MotorUser other{"fk"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(1, 1); }), -1) << "another client's request waits";
    run(400ms);
    EXPECT_EQ(fetch(), -12);
    ASSERT_TRUE(runUntil([&] { return user.count("done") == 1; }, 200ms));
    EXPECT_EQ(user.count("move"), 2) << "one start, one end";
}

TEST_F(Motfk, ARunWritesTheLargestCountUntilItsStop) {
    EXPECT_EQ(ask([&] { return user.port.run(0); }), 0);
    EXPECT_FALSE(fetch()) << "a zero speed at standstill writes nothing";
    test::MotorUser other{"fk"};
    EXPECT_EQ(ask(other, [&] { return other.port.gotorel(0, 1); }), 0) << "and stores no request";
    EXPECT_EQ(other.count("done"), 1);

    EXPECT_EQ(ask([&] { return user.port.run(0.3); }), 0);
    EXPECT_EQ(fetch(), -2147483647);
    run(1s);
    EXPECT_TRUE(user.port.getMove().value_or(false)) << "a run lasts until its stop";
    EXPECT_EQ(ask([&] { return user.port.stop(); }), 0);
    EXPECT_EQ(fetch(), 0);
    run(20ms);
    EXPECT_FALSE(user.port.getMove().value_or(true));
    EXPECT_EQ(user.count("done") + user.count("fault"), 0);
}

TEST_F(Motfk, AStopDuringAMoveEndsItWithAFault) {
    EXPECT_EQ(ask([&] { return user.port.gotorel(1000, 1); }), 0);
    EXPECT_EQ(fetch(), -1000);
    EXPECT_EQ(ask([&] { return user.port.stop(); }), 0);
    EXPECT_EQ(user.count("fault"), 1);
    EXPECT_EQ(fetch(), 0) << "the stop writes 0";
    run(20ms);
    EXPECT_EQ(user.count("done"), 0);
    EXPECT_EQ(user.count("move"), 2);
}

/// A `motwh` on a shared frame 0x310 of eight bytes.
class Motwh : public test::CanBusTest {
protected:
    void startMotor(const Str& settings) {
        host = start("", R"(
            [canmux.mux]
            CanMux = "mux"
            CanCtrl = "can"
            Id = 0x310
            Len = 8
            Type = "Transmit"
            [motwh.wh]
            CtrlPort = "wh"
            CanMux = "mux"
            RegTyp = 3
            Dir = -1
        )" + settings);
        user.emplace("wh");
        for (int i = 0; i < 20 && host->state("wh") != "stIdleStop"; ++i)
            poll();
        ASSERT_EQ(host->state("wh"), "stIdleStop");
    }

    /// The motor's request, answered without time passing: the shared frame takes the write at once.
    std::optional<int16_t> ask(const std::function<int()>& request) {
        user->answer.reset();
        if (request() != 0)
            return std::nullopt;
        test::settle();
        return user->answer;
    }

    std::vector<Data> written() {
        std::vector<Data> found;
        for (const can::Frame& frame : sent(*node))
            found.push_back(frame.data);
        return found;
    }

    std::unique_ptr<can::Channel> node = peer();
    std::unique_ptr<test::Host> host;
    std::optional<test::MotorUser> user;
};

TEST_F(Motwh, AMoveWritesTheCountInItsLayoutAndEndsAfterItsTime) {
    const struct {
        const char* settings;
        Data message;
        std::chrono::milliseconds time;
    } cases[] = {
        {"MsgTyp = 1", {0x03, 0x00, 0xF6, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 40ms},
        {"MsgTyp = 2", {0x03, 0xF6, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00}, 40ms},
        {"MsgTyp = 1\nFixGotoTime = 500", {0x03, 0x00, 0xF6, 0xFF, 0xFF, 0xFF, 0x00, 0x00}, 500ms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings);
        startMotor(c.settings);
        EXPECT_EQ(ask([&] { return user->port.gotorel(10.9, 0.5); }), 0);
        EXPECT_EQ(written(), (std::vector<Data>{c.message}));
        EXPECT_EQ(user->events, (std::vector<std::string>{"move"}));
        std::chrono::milliseconds waited{0};
        for (; user->count("done") == 0 && waited < 1s; waited += 10ms) {
            poll();
            test::settle();
        }
        EXPECT_EQ(waited, c.time) << "from the write";
        EXPECT_EQ(user->events, (std::vector<std::string>{"move", "move", "done"}));
        user.reset();
        host.reset();
        sent(*node);
    }
}

TEST_F(Motwh, AStopDuringARunWritesTheRegisterTypeAlone) {
    startMotor("");
    EXPECT_EQ(ask([&] { return user->port.run(1.5); }), -1);
    EXPECT_EQ(ask([&] { return user->port.run(0.3); }), 0);
    EXPECT_EQ(written(), (std::vector<Data>{{0x03, 0x00, 0x01, 0x00, 0x00, 0x80, 0x00, 0x00}})) << "-2147483647";
    EXPECT_EQ(ask([&] { return user->port.stop(); }), 0);
    for (int i = 0; i < 3; ++i)
        poll();
    test::settle();
    EXPECT_EQ(written(), (std::vector<Data>{{0x03}}));
    EXPECT_EQ(user->events, (std::vector<std::string>{"move", "move"}));
}

} // namespace
