// The alarm lamps against scripted lamp outputs and a scripted result source.
#include "ifaces/machine_ifc/iacknowledge.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

// Places an alarm object between three scripted lamps and a result source whose mode and value the
// test sets. Lamp writes are recorded by name and level, so the tests check the writes themselves
// and not just the final state.
struct Alarm : testing::Test {
    test::Script lamps;
    idigout::Server ok{{.setState = lamps.handler("ok")}};
    idigout::Server warning{{.setState = lamps.handler("wrn")}};
    idigout::Server error{{.setState = lamps.handler("err")}};
    std::int16_t mode = iresult::Modes::Inspect;
    double value = 0;
    iresult::Server source{{.getMode = [this] { return mode; },
                            .getResult =
                                [this] {
                                    return iresult::Result{{}, value};
                                }}};
    // Declared after the servers, so it is destroyed before the ports it uses. It is built in
    // SetUp, once the servers have their addresses.
    std::optional<test::Host> host;
    test::Operator panel;

    void SetUp() override {
        test::serveAt(ok, "lamp.ok");
        test::serveAt(warning, "lamp.wrn");
        test::serveAt(error, "lamp.err");
        test::serveAt(source, "results");
        host.emplace(R"(
            modules = ["machine_plugin"]
            [alarm.alarm]
            OkPort = "lamp.ok"
            WrnPort = "lamp.wrn"
            ErrPort = "lamp.err"
            ResultPort = "results"
            StateDsp = "alarm.state"
            ResetHold = "alarm.ack"
            Holding = 1
        )");
        ASSERT_TRUE(test::runUntil([&] { return host->state("alarm") == "stIdle"; })) << host->state("alarm");
        // The start writes all three lamps off; taking these writes here lets each test begin with
        // an empty record.
        EXPECT_THAT(lamps.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
        source.cbMode(); // to inspection: no lamp of its own
        test::settle();
        EXPECT_TRUE(host->traced(".ResultPort_cbMode IGNORED"));
    }

    vorn::Mstr result(double next) {
        // Set before the callback, because getResult reads this field at the moment it is called.
        value = next;
        source.cbResult();
        return lamps.take();
    }
};

// The values fix the limits from both sides: 20.0 still belongs to the warning and 20.01 is good,
// while 10.0 is already an error.
TEST_F(Alarm, LightsTheLampOfTheResultOnceAndOnlyOnce) {
    EXPECT_THAT(result(15), ElementsAre("ok 0", "wrn 1", "err 0"));
    EXPECT_EQ(panel.text("alarm.state").value(), "WARN");
    EXPECT_THAT(result(20.0), ElementsAre()); // the same lamp writes nothing
    EXPECT_THAT(result(10.0), ElementsAre("ok 0", "wrn 0", "err 1"));
    EXPECT_THAT(result(20.01), ElementsAre("ok 1", "wrn 0", "err 0"));
    EXPECT_EQ(panel.text("alarm.state").value(), "OK");

    // Held for a second, then all off.
    ASSERT_TRUE(test::runUntil([&] { return panel.text("alarm.state").value().empty(); }));
    EXPECT_THAT(lamps.take(), ElementsAre("ok 0", "wrn 0", "err 0"));

    mode = iresult::Modes::None;
    source.cbMode();
    // In this mode -1 lights the same error lamp but shows a text of its own.
    EXPECT_THAT(result(-1), ElementsAre("ok 0", "wrn 0", "err 1"));
    EXPECT_EQ(panel.text("alarm.state").value(), "KORR_ERROR");
}

TEST_F(Alarm, AnAcknowledgedErrorStaysUntilItIsReset) {
    iacknowledge::Client ack;
    test::connect(ack, "alarm.ack");
    EXPECT_THAT(result(5), ElementsAre("ok 0", "wrn 0", "err 1"));
    // A good value does not replace the held error, and the lamp stays on even after the timer has
    // run. It takes the reset below to put it out, after which the same 50 lights the ok lamp.
    EXPECT_THAT(result(50), ElementsAre());
    EXPECT_TRUE(host->reaches("alarm", "stIdle"));
    EXPECT_TRUE(test::runUntil([&] { return host->traced(".alarm_timer()"); }));
    EXPECT_THAT(lamps.take(), ElementsAre());
    EXPECT_EQ(panel.text("alarm.state").value(), "ERROR");
    EXPECT_TRUE(ack.getState().value());

    EXPECT_EQ(test::answer(ack, ack.state_reset()), 0);
    EXPECT_THAT(lamps.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
    EXPECT_THAT(result(50), ElementsAre("ok 1", "wrn 0", "err 0"));
}

TEST_F(Alarm, AnInactiveSignalKeepsTheLamps) {
    EXPECT_TRUE(host->update("alarm", {{"SignalActive", false}}));
    ASSERT_TRUE(test::runUntil([&] { return host->state("alarm") == "stIdle"; }));
    // Drops whatever the update wrote, so the next check sees just the reaction to the result.
    // With the signal active, a 5 lights the error lamp, as the test above shows.
    lamps.take();
    EXPECT_THAT(result(5), ElementsAre());
}

} // namespace
