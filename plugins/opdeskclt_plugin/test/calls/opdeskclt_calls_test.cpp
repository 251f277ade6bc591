// The calls that the panel's object makes, against a library that writes them down.
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "plugins/opdeskclt_plugin/test/calls/recording_dmu.hpp"

#include <gmock/gmock.h>

extern "C" const vorn::Module* opdeskclt_plugin_getmodule();

namespace {

using testing::ElementsAre;

// The count may be at most 3, the length of types. Row 2, for example, is PERCENT with the text u2
// and the unit value 3000, so each row can be told apart in the calls.
vorn::Mrcrd units(int count) {
    vorn::Mrcrd rows(
        vorn::Rcrddscr("OpdeskFormat:string,OpdeskType:string,OpdeskText:string,BaseValue:double,UnitValue:double"));
    const char* types[] = {"LENGTH", "SPEED", "PERCENT"};
    for (int row = 0; row < count; ++row)
        rows.append()
            .set("OpdeskFormat", "%.1f")
            .set("OpdeskType", types[row])
            .set("OpdeskText", "u" + std::to_string(row))
            .set("BaseValue", 1.0)
            .set("UnitValue", 1000.0 * (row + 1));
    return rows;
}

struct Opdeskclt : testing::Test {
    // The list of calls is shared by all tests of the process. The host is built before this body
    // runs, so whatever was noted until then is dropped too.
    Opdeskclt() { test::panelCalls().clear(); }

    /// The calls since the last look.
    vorn::Mstr calls() { return std::exchange(test::panelCalls(), {}); }

    test::Host host{*opdeskclt_plugin_getmodule()};
};

TEST_F(Opdeskclt, StartsThePanelOnceWithTheSettingsOfItsUpdateThenOnlyAppliesWhatChanged) {
    host.create("opdeskclt", "desk",
                {{"TextFile", "panel.toml"},
                 {"MainPath", "/press"},
                 {"OpdeskName", "Press"},
                 {"Origin", vorn::Lpnt{10, 20}},
                 {"GammaValue", 2.5},
                 {"DsplDir", std::int16_t(-1)},
                 {"UnitSpec", units(1)},
                 {"LanguageSet", vorn::Mstr{"en", "de"}}});
    // The 0 after the origin is the fixed number that attr_postupd passes. Gamma and direction
    // appear both in the start and as calls of their own. The machine state comes last, because
    // stOperational is entered after the update.
    EXPECT_THAT(calls(),
                ElementsAre("create", "start Press panel.toml /press 10:20 0 2.5 -1", "unit LENGTH u0 %.1f 1 1000",
                            "complete", "gamma 2.5", "dspldir -1", "languages en,de, en", "machstate 1"));

    EXPECT_TRUE(host.update("desk", {{"GammaValue", 1.2}}));
    EXPECT_THAT(calls(), ElementsAre("gamma 1.2"));
    EXPECT_TRUE(host.update("desk", {{"DefLanguage", "de"}}));
    EXPECT_THAT(calls(), ElementsAre("languages en,de, de"));
    // Neither value causes a call by itself, but the new name is kept and appears in the next
    // start.
    EXPECT_TRUE(host.update("desk", {{"OpdeskName", "Other"}, {"Resolution", vorn::Strpair{"800", "600"}}}));
    EXPECT_THAT(calls(), ElementsAre());
    // Another text file starts the panel again, with the name Other and the gamma 1.2 of the
    // earlier updates. The languages did not change and are not sent again.
    EXPECT_TRUE(host.update("desk", {{"TextFile", "other.toml"}, {"KeyboardSet", vorn::Mstr{"DE"}}}));
    EXPECT_THAT(calls(), ElementsAre("start Other other.toml /press 10:20 0 1.2 -1", "keyboards DE, EN"));
}

TEST_F(Opdeskclt, DefinesEachUnitInOrderAndCompletesOnlyWhenTheUnitsChange) {
    host.create("opdeskclt", "desk");
    // Without a TextFile there is no start, yet the machine state is still passed.
    EXPECT_THAT(calls(), ElementsAre("create", "machstate 1"));
    EXPECT_TRUE(host.update("desk", {{"UnitSpec", units(3)}}));
    EXPECT_THAT(calls(), ElementsAre("unit LENGTH u0 %.1f 1 1000", "unit SPEED u1 %.1f 1 2000",
                                     "unit PERCENT u2 %.1f 1 3000", "complete"));
    // These rows are a new record set with equal contents, so the comparison must be by value for
    // no call to follow.
    EXPECT_TRUE(host.update("desk", {{"UnitSpec", units(3)}}));
    EXPECT_THAT(calls(), ElementsAre());
    // An empty table is a change as well: no unit is defined, but the completion is still due.
    EXPECT_TRUE(host.update("desk", {{"UnitSpec", units(0)}}));
    EXPECT_THAT(calls(), ElementsAre("complete"));
}

TEST_F(Opdeskclt, PassesTheMachineStateOfItsInputAndOneWhenTheInputGoes) {
    bool state = false;
    idigin::Server input{{.getState = [&] { return state; }}};
    input.provide("sysstate");
    input.open();
    host.create("opdeskclt", "desk", {{"scpSysState", "sysstate"}});
    // The input opens while the loop runs, so a machstate 1 may be noted before it. Waiting for
    // the last call to be machstate 0 allows for that, and the calls up to there are then thrown
    // away.
    ASSERT_TRUE(
        test::runUntil([&] { return !test::panelCalls().empty() && test::panelCalls().back() == "machstate 0"; }));
    calls();

    // The value must change before the notification, because passState asks for it through
    // getState and the callback ignores its argument.
    state = true;
    input.cbState();
    ASSERT_TRUE(test::runUntil([&] { return !test::panelCalls().empty(); }));
    EXPECT_THAT(calls(), ElementsAre("machstate 1"));
    state = false;
    input.cbState();
    ASSERT_TRUE(test::runUntil([&] { return !test::panelCalls().empty(); }));
    EXPECT_THAT(calls(), ElementsAre("machstate 0"));

    // The last state was 0, so a 1 here shows the reset on closing and not a repeat of the old
    // value.
    input.close();
    ASSERT_TRUE(test::runUntil([&] { return !test::panelCalls().empty(); }));
    EXPECT_THAT(calls(), ElementsAre("machstate 1"));
}

} // namespace
