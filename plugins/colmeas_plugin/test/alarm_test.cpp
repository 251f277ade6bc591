/*
 * Checks how the lamp object turns alarm numbers into writes on three outputs. The fixture plays
 * both the result port and the outputs: a number is stored and announced, the object fetches it
 * back, and its writes land in one shared script in their order. Taking the script empties it, so
 * an expected list covers just the writes since the last take, and an empty list means that
 * nothing was written.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/common/testing/scripted_output.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Str;

using Output = test::ScriptedOutput;

/// The lamps behind a result port that the test plays as the colour results do.
struct Alarm : testing::Test {
    // Stands first because the outputs write to it: members die in reverse order, so the host with
    // its lamp object is gone before the ports and the script they use.
    test::Script script;
    Output ok{script, "ok"}, warning{script, "wrn"}, error{script, "err"};
    double alarmNumber = 0;
    iresult::Server results{{.getMode = [] { return int16_t(2); },
                             .getResult =
                                 [this] {
                                     return iresult::Result{{}, alarmNumber};
                                 }}};
    test::Host host;
    test::Operator panel;

    Alarm() {
        test::serveAt(results, "cm.alarm");
        host.configure(R"(
            modules = ["colmeas_plugin"]
            [cmalarm.lamps]
            scpResult = "cm.alarm"
            scpOk = "ok"
            scpWrn = "wrn"
            scpErr = "err"
            StateDsp = "lamps.state"
            Holding = 1
            LampOn = true
            JobDataBase = "job1"
        )");
        test::settle();
        script.take();
    }

    // The number must be stored before the callback, since the object reads it through `getResult`
    // once it hears of a result.
    vorn::Mstr send(double number) {
        alarmNumber = number;
        results.cbResult();
        test::settle();
        return script.take();
    }
    Str shown() { return panel.text("lamps.state").refresh().value(); }
};

TEST_F(Alarm, EachAlarmNumberLightsTheLampOfItsClass) {
    EXPECT_THAT(send(2), ElementsAre("ok 0", "wrn 1", "err 0"));
    EXPECT_EQ(shown(), "WARN");
    EXPECT_THAT(send(3), ElementsAre("ok 0", "wrn 0", "err 1"));
    EXPECT_EQ(shown(), "ERROR");
    EXPECT_THAT(send(3.1), IsEmpty()) << "the first result after a new inspect value counts as 3";
    EXPECT_THAT(send(1.1), ElementsAre("ok 1", "wrn 0", "err 0"));
    EXPECT_EQ(shown(), "OK");
    EXPECT_THAT(send(1), IsEmpty()) << "the lit lamp only holds on";
    EXPECT_THAT(send(0), IsEmpty()) << "no field";
    EXPECT_THAT(send(4), ElementsAre("ok 0", "wrn 0", "err 0")) << "an invalid measurement";
    EXPECT_EQ(shown(), "");
}

TEST_F(Alarm, TheLampsGoOutAfterTheHoldingTime) {
    EXPECT_THAT(send(3), ElementsAre("ok 0", "wrn 0", "err 1"));
    vorn::Mstr off;
    // The take belongs inside the condition: it empties the script, so `off` has to keep what the
    // successful poll found.
    ASSERT_TRUE(test::runUntil([&] { return !(off = script.take()).empty(); }));
    EXPECT_THAT(off, ElementsAre("ok 0", "wrn 0", "err 0"));
    EXPECT_EQ(shown(), "");
}

TEST_F(Alarm, TheLampsStayOffWhileDisabledAndARefusedOutputHoldsNothingUp) {
    ASSERT_TRUE(host.update("lamps", {{"LampOn", false}}));
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
    EXPECT_THAT(send(3), IsEmpty());

    ASSERT_TRUE(host.update("lamps", {{"LampOn", true}}));
    // Nothing is taken after enabling, so a write it caused would show in the next list: switching
    // on lights nothing by itself. With "wrn" refused, "err 0" must still follow it.
    script.refuse("wrn");
    EXPECT_THAT(send(2), ElementsAre("ok 0", "wrn 1", "err 0"));
    EXPECT_EQ(host.state("lamps"), "stIdle");
    script.refuse("wrn", false);
    EXPECT_THAT(send(3), ElementsAre("ok 0", "wrn 0", "err 1"));
}

} // namespace
