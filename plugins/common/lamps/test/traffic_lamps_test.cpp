/*
 * Checks the three lamp outputs against scripted ones that log each request and can hold back or
 * refuse an answer. A small application object owns the lamps and traces `.answered` once a whole
 * change is answered, so the tests read the requests from the script and the completion from the
 * host's traces.
 */
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "plugins/common/lamps/traffic_lamps.hpp"
#include "plugins/common/testing/scripted_output.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using vorn::Mstr;
using vorn::Str;
using Lamp = TrafficLamps::Lamp;

/// Traces each time all three outputs have answered.
struct lampowner : vorn::applobjct {
    TrafficLamps lamps{this, {"OkPort", "WrnPort", "ErrPort"}, [this] { diagn(".answered %s", lamps.text()); }};

    enum State { stIni, stReady };
    vorn::Tables tables() override {
        using namespace vorn::rows;
        static constexpr StateRow<lampowner, State> states[] = {{stIni}, {stReady}};
        static constexpr Transition<lampowner, State> transitions[] = {{stIni, evTrans, stReady}};
        return tablesOf<states, transitions>(this);
    }
};

using Output = test::ScriptedOutput;

struct Lamps : testing::Test {
    test::Script script;
    Output ok{script, "ok"}, warning{script, "wrn"}, error{script, "err"};
    test::Host host{vorn::Module{"lamps", {vorn::applclass<lampowner>("lampowner")}}};

    lampowner& create(const test::Host::Settings& settings) {
        auto& owner = dynamic_cast<lampowner&>(host.create("lampowner", "l", settings));
        // Drops the traces of the creation, so that a test sees only its own.
        host.takeTraces();
        return owner;
    }
};

TEST_F(Lamps, LightsOneOutputAndAnswersOnceAllThreeHaveAnswered) {
    lampowner& owner = create({{"OkPort", "ok"}, {"WrnPort", "wrn"}, {"ErrPort", "err"}});
    script.hold("err");
    owner.lamps.light(Lamp::Error);
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 1"));
    // With `err` held back the change is incomplete, so the owner must not hear of it before the
    // release.
    EXPECT_FALSE(host.traced(".answered"));
    script.release("err");
    EXPECT_THAT(host.takeTraces(), testing::Contains("l.answered ERROR"));
    EXPECT_FALSE(owner.lamps.failed());
    owner.lamps.light(Lamp::Off);
    EXPECT_THAT(script.take(), ElementsAre("ok 0", "wrn 0", "err 0"));
    EXPECT_EQ(owner.lamps.text(), "");
}

TEST_F(Lamps, AnOutputThatRefusesOrIsMissingCountsAsAnswered) {
    // `WrnPort` is left unset, so its request never shows in the script; `ok` refuses, and only
    // `err` answers normally.
    lampowner& owner = create({{"OkPort", "ok"}, {"ErrPort", "err"}});
    script.refuse("ok");
    owner.lamps.light(Lamp::Ok);
    EXPECT_THAT(script.take(), ElementsAre("ok 1", "err 0"));
    EXPECT_THAT(host.takeTraces(), testing::Contains("l.answered OK"));
    EXPECT_TRUE(owner.lamps.failed());
}

TEST(LampJudgement, ErrorAtOrBelowItsToleranceThenWarning) {
    // Both limits are inclusive: 1.5 against 1.5 is an error, 2.5 against 2.5 a warning.
    EXPECT_EQ(TrafficLamps::judge(1.5, 1.5, 2.5), Lamp::Error);
    EXPECT_EQ(TrafficLamps::judge(2.5, 1.5, 2.5), Lamp::Warning);
    EXPECT_EQ(TrafficLamps::judge(2.6, 1.5, 2.5), Lamp::Ok);
    // With equal limits the error is tested first and wins.
    EXPECT_EQ(TrafficLamps::judge(4.0, 4.0, 4.0), Lamp::Error);
}

} // namespace
