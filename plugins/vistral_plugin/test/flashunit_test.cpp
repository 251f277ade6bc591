/*
 * Sets lamp combinations and checks what arrives at the lamps behind them. A value set on a
 * combination's port goes to each connected lamp of that combination, and a lamp shared by two
 * combinations goes dark only when neither demands it any more. Most tests use simulated lamps;
 * one serves the lamp itself, so that it can hold back an answer and close the port in the
 * meantime.
 */
#include "platform/vorn/interfaces/ianaout.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using testing::ElementsAre;

/// Combination A of the lamps L1 and L2, and B of L2 alone (listed twice), on simulated lamps.
constexpr const char* unit = R"(modules = ['vistral_plugin']
    [flashsim.l1]
    FlashPort = 'l1'
    [flashsim.l2]
    FlashPort = 'l2'
    [flashunit.unit]
    mcpFlash = [['L1', 'l1'], ['L2', 'l2']]
    spFlCombi1 = 'combiA'
    spFlCombi2 = 'combiB'
    FlCombiCfg1 = ['L1', 'L2']
    FlCombiCfg2 = ['L2', 'L2', 'L7']
    CombiAss = [{Idx = 1, Id = 'A'}, {Idx = 2, Id = 'B'}]
    CombiDefVal = [{Id = 'A', DefVal = 0}, {Id = 'B', DefVal = 0}])";

struct Flashunit : testing::Test {
    Flashunit() {
        for (const auto& [port, address] : {std::pair{&a, "combiA"}, {&b, "combiB"}, {&l1, "l1"}, {&l2, "l2"}})
            test::connect(*port, address);
    }

    int set(ianaout::Client& combination, double value) {
        return test::answer(combination, combination.setValue(value));
    }
    // A lamp that gives no value reads as -1, so a lost connection cannot pass for a dark lamp.
    std::pair<double, double> lamps() const { return {l1.getValue().value_or(-1), l2.getValue().value_or(-1)}; }

    test::Host host{unit};
    ianaout::Client a, b, l1, l2;
};

TEST_F(Flashunit, ALampStaysLitWhileACombinationDemandsIt) {
    // B also lists L7, for which mcpFlash has no port; the unit becomes idle nevertheless.
    ASSERT_EQ(host.state("unit"), "stIdle");
    ASSERT_EQ(set(a, 0.5), 0);
    EXPECT_EQ(lamps(), std::pair(0.5, 0.5));
    ASSERT_EQ(set(b, 0.7), 0);
    EXPECT_EQ(lamps(), std::pair(0.5, 0.7));
    ASSERT_EQ(set(b, 0), 0);
    // B's 0 neither darkens L2 nor brings back A's 0.5: the last value, 0.7, stays until A is set
    // to 0 as well.
    EXPECT_EQ(lamps(), std::pair(0.5, 0.7)); // A still demands L2
    EXPECT_EQ(b.getValue(), 0.0);
    ASSERT_EQ(set(a, 0), 0);
    EXPECT_EQ(lamps(), std::pair(0.0, 0.0));
}

TEST_F(Flashunit, ACombinationCountsOnceHoweverOftenItIsSet) {
    for (const double value : {0.5, 0.6})
        ASSERT_EQ(set(a, value), 0);
    EXPECT_EQ(lamps(), std::pair(0.6, 0.6));
    EXPECT_EQ(a.getValue(), 0.6);
    // Two settings above zero make one demand, so a single 0 must suffice; if each counted, the
    // lamps would stay at 0.6.
    ASSERT_EQ(set(a, 0), 0);
    EXPECT_EQ(lamps(), std::pair(0.0, 0.0));
}

TEST_F(Flashunit, AValueThatALampRefusesIsAnsweredNegativelyAndTheUnitGoesOn) {
    EXPECT_EQ(set(a, 1.2), -1);
    EXPECT_EQ(host.state("unit"), "stIdle");
    EXPECT_EQ(a.getValue(), 0.0);
    EXPECT_EQ(lamps(), std::pair(0.0, 0.0));
    ASSERT_EQ(set(a, 0.3), 0);
    EXPECT_EQ(lamps(), std::pair(0.3, 0.3));
    // The refused 1.2 must leave no demand behind, or this 0 would not darken the lamps.
    ASSERT_EQ(set(a, 0), 0);
    EXPECT_EQ(lamps(), std::pair(0.0, 0.0));
}

TEST(FlashunitLamps, ALampThatClosesWhileAwaitedEndsTheSettingAndClosesItsCombinations) {
    test::Script script;
    vorn::cltpctxt held;
    ianaout::Server lamp{{.getValue = [] { return 0.0; },
                          .setValue =
                              [&](const vorn::cltpctxt& client, double value) {
                                  held = client;
                                  script.serve(client, "setValue", {}, value);
                              }}};
    test::serveAt(lamp, "held");
    test::Host host{R"(modules = ['vistral_plugin']
        [flashunit.unit]
        mcpFlash = [['L1', 'held']]
        spFlCombi1 = 'combiA'
        FlCombiCfg1 = ['L1']
        CombiAss = [{Idx = 1, Id = 'A'}]
        CombiDefVal = [{Id = 'A', DefVal = 0}])"};
    ianaout::Client a;
    test::connect(a, "combiA");
    // Held only from here on, so that a setting made while the unit starts is answered at once.
    script.hold("setValue");
    const int sent = a.setValue(0.4);
    EXPECT_THAT(script.take(), ElementsAre("setValue 0.4"));
    // The setting is still unanswered at this point. Its caller gets -1, and the combination's
    // port closes with its lamp while the unit stays idle.
    lamp.close();
    EXPECT_EQ(test::answer(a, sent), -1);
    EXPECT_FALSE(a.isopen());
    EXPECT_EQ(host.state("unit"), "stIdle");

    lamp.open();
    // The client opens again by itself once the lamp is back; the test does not connect it anew.
    ASSERT_TRUE(test::runUntil([&] { return a.isopen(); }));
}

TEST(FlashunitConfiguration, ACombinationWithoutADefaultIsRefused) {
    test::Host host{unit};
    vorn::Mrcrd onlyA(vorn::Rcrddscr("Id:string,DefVal:double"));
    onlyA.append().set(vorn::Field<vorn::Str>{"Id"}, "A").set(vorn::Field<double>{"DefVal"}, 0.0);
    // B is still configured but has no default in the new rows, so the update fails and the former
    // configuration goes on serving it.
    EXPECT_FALSE(host.update("unit", {{"CombiDefVal", onlyA}}));
    ianaout::Client b;
    test::connect(b, "combiB"); // as it was
    EXPECT_EQ(test::answer(b, b.setValue(0.2)), 0);
}

} // namespace
