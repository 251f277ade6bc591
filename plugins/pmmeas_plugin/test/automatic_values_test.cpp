/*
 * Checks the arithmetic and bookkeeping of the automatic measurement with small numbers that can
 * be worked out by hand. Samples carry a taken and a successful count apart, so that a failed
 * measurement differs from none at all, and averages run over the successful ones. Whether a print
 * unit or a request yields values depends on counted requests, links and the state of the web
 * sides, which the tests change step by step. No object is shared between tests, but inside one
 * the order of steps matters, since later expectations rest on earlier deliveries.
 */
#include "plugins/pmmeas_plugin/automatic/measuring_window.hpp"
#include "plugins/pmmeas_plugin/automatic/pmameasobj.hpp"
#include "plugins/pmmeas_plugin/automatic/pmapunit.hpp"
#include "plugins/pmmeas_plugin/automatic/pmautoclt.hpp"
#include "plugins/pmmeas_plugin/automatic/scheduling.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace pmmeas {
namespace {

using vorn::Dpnt;

TEST(MeasuringWindow, PlacesThePatternOnTheWebAsTheSensorIsMounted) {
    // Size, centre and deviation are in thousandths of the array's unit. In the first window x is
    // 100 + 1 + 0.5 = 101.5, negated and moved by 10 to -91.5; y is 200 + 2 = 202, turned to -202,
    // without the untracked deviation. Half the size, 20 and 10, then lies to either side.
    const Dpnt array{100, 200}, size{40000, 20000}, centre{1000, 2000}, deviation{500, -300};
    // Mirrored, its y axis turned, tracking across the web only.
    EXPECT_EQ(measuring_window(array, size, centre, {true, 1, -1}, deviation, true, false, 10),
              (vorn::Drect{-111.5, -212, -71.5, -192}));
    // Unmirrored and tracked along the web only, x stays 100 + 1 = 101 and y is 200 + 2 - 0.3 =
    // 201.7.
    EXPECT_EQ(measuring_window(array, size, centre, {}, deviation, false, true, 0),
              (vorn::Drect{81, 191.7, 121, 211.7}));
}

TEST(SensorDeviation, LearnsTheMeanOffsetAndAddsItUpWhereTracked) {
    SensorDeviation d;
    d.deliver({1000, 1000}, 0, {800, 1200}, {1000, 400}); // image centre (900, 800): off by (100, 200)
    d.deliver({1000, 1000}, 0, {600, 1400}, {1000, 600}); // (800, 1000): (200, 0)
    d.deliver({1000, 1000}, int16_t(-1), {0, 0}, {0, 0}); // failed: nothing
    d.evaluate(true, false);
    EXPECT_TRUE(d.valid());
    // (100 + 200) / 2 = 150 and (200 + 0) / 2 = 100: the failed delivery enters neither the sum
    // nor the divisor.
    EXPECT_EQ(d.deviation(), (Dpnt{150, 100}));
    d.deliver({1000, 1000}, 0, {800, 1200}, {1000, 400});
    // The first evaluation used up its samples, so the mean is now (100, 200) alone: x becomes 150
    // + 100, while y is replaced by 200.
    d.evaluate(true, false);
    EXPECT_EQ(d.deviation(), (Dpnt{250, 200})) << "x adds to the previous, y does not";
    // Both axes add up here, so a mean left over from the last evaluation would show as (350,
    // 400).
    d.evaluate(true, true);
    EXPECT_EQ(d.deviation(), (Dpnt{250, 200})) << "nothing delivered, nothing changes";
    d.clear();
    EXPECT_FALSE(d.valid());
}

TEST(PrintUnit, AveragesItsPositionAgainstTheReferenceOnlyOverSamplesWithBoth) {
    pmapunit unit("PU2");
    // Without a pending request meas_include refuses, so this must come before the inclusion.
    unit.pending = 1;
    ASSERT_TRUE(unit.meas_include(nullptr, true, true));
    const RegSample reference{1, 1, {10, 20}};
    // A sample counts as its distance from the reference: 160 - 10 = 150 and -60 - 20 = -80.
    for (int i = 0; i < 3; ++i)
        unit.regval_deliver({1, 1, {160, -60}}, reference);
    // This raises taken only. Averaged in against a reference at zero, it would pull x to (3 * 150
    // + 999) / 4 = 362.25.
    unit.regval_deliver({1, 1, {999, 999}}, {1, 0, {}}); // the reference was not found
    RegSample value = unit.regval_read(1, 1);
    EXPECT_EQ(value.taken, 4);
    EXPECT_EQ(value.successful, 3);
    EXPECT_EQ(value.position, (Dpnt{150, -80}));
    EXPECT_EQ(unit.regval_read(-1, 1).position, (Dpnt{-150, -80})) << "a mirrored sensor";

    unit.impval_deliver({1, 1, 4, 0.5, 0.25});
    unit.impval_deliver({1, 1, 6, 0.52, 0.27});
    // The failed sample is left out of the divisor as well: (4 + 6) / 2 = 5, where dividing by 3
    // would give 3.33.
    unit.impval_deliver({1, 0, 0, 0, 0});
    const ImpSample imp = unit.impval_read();
    EXPECT_EQ(imp.taken, 3);
    EXPECT_EQ(imp.successful, 2);
    EXPECT_DOUBLE_EQ(imp.stddevFt, 5);
    EXPECT_DOUBLE_EQ(imp.covrgHt1, 0.51);

    // A failure replaces what was gathered: the earlier samples go, and one taken without success
    // remains.
    unit.regval_setfail();
    value = unit.regval_read(1, 1);
    EXPECT_EQ(value.taken, 1);
    EXPECT_EQ(value.successful, 0);
    EXPECT_EQ(value.position, (Dpnt{}));
}

TEST(PrintUnit, TakesPartOnlyOnReadySidesWhileItHasCountedRequests) {
    pmapunit unit("PU1");
    EXPECT_FALSE(unit.meas_include(nullptr, true, false)) << "no counted request";
    unit.pending = 2;
    unit.webstate_modify(WebState::Waiting, 1);
    EXPECT_FALSE(unit.meas_include(nullptr, true, true)) << "the right side waits";
    EXPECT_TRUE(unit.meas_include(nullptr, true, false));
    EXPECT_EQ(unit.inclusion, pmapunit::Left);

    // Delivered while the unit is included, so that the taken count of 0 below shows that
    // exclusion also drops the samples.
    unit.regval_deliver({1, 1, {5, 5}}, {1, 1, {}});
    unit.webstate_modify(WebState::Disturbed, -1);
    EXPECT_EQ(unit.inclusion, pmapunit::None) << "a disturbance on its side excludes it at once";
    EXPECT_EQ(unit.regval_read(1, 1).taken, 0);

    // The state has to leave Waiting and come back for the count to restart, hence the step
    // through Ready.
    unit.webstate(1).count = 7;
    unit.webstate_modify(WebState::Ready, 1);
    unit.webstate_modify(WebState::Waiting, 1);
    EXPECT_EQ(unit.webstate_get(1)->count, 0) << "a new wait counts from 0";
    EXPECT_EQ(unit.webstate_get(0), nullptr);

    // The left side is still disturbed from above and must be ready again before the unit can be
    // included. Its two requests are still pending, since exclusion does not use them up.
    unit.webstate_modify(WebState::Ready, -1);
    ASSERT_TRUE(unit.meas_include(nullptr, true, false));
    unit.measreq_decr();
    EXPECT_EQ(unit.inclusion, pmapunit::Left);
    unit.measreq_decr();
    EXPECT_EQ(unit.inclusion, pmapunit::None) << "the last counted request went";
    // One decrement more than there are requests: the count stops at 0 and does not turn negative.
    unit.measreq_decr();
    EXPECT_EQ(unit.pending, 0);
}

TEST(PrintUnit, PassesItsWebStateToASensorDownstream) {
    using W = WebState;
    // An expected wait is the larger of the sensor's own and the unit's count plus the whole
    // formats in the travel: 1999 / 500 gives 3, and 3 - 1 = 2. The quotient 1e300 / 1e-300 is
    // infinite in a double, so it has to be limited before it can become an integer.
    struct Case {
        W sensor, unit;
        double travelLen, sheetH;
        W expected;
        const char* what;
    } cases[] = {
        {{W::Ready, 0}, {W::Disturbed, 7}, 1000, 500, {W::Disturbed, 0}, "a disturbance passes at once"},
        {{W::Waiting, 9}, {W::Disturbed, 0}, 1000, 500, {W::Disturbed, 0}, "and overrides a wait"},
        {{W::Disturbed, 0}, {W::Waiting, 3}, 1000, 500, {W::Disturbed, 0}, "a disturbed sensor stays so"},
        {{W::Ready, 0}, {W::Waiting, -1}, 1999, 500, {W::Waiting, 2}, "whole formats of travel, less those waited"},
        {{W::Waiting, 5}, {W::Waiting, 0}, 1000, 500, {W::Waiting, 5}, "the longer wait holds"},
        {{W::Waiting, 1}, {W::Waiting, 0}, 1000, 500, {W::Waiting, 2}, ""},
        {{W::Ready, 0}, {W::Waiting, 1}, 1000, 0, {W::Waiting, 1}, "no format height, no travel clocks"},
        {{W::Ready, 0}, {W::Waiting, 0}, 1e300, 1e-300, {W::Waiting, INT32_MAX}, "held to the count's range"},
        {{W::Ready, 0}, {W::Ready, 0}, 1000, 500, {W::Ready, 0}, "a ready unit changes nothing"},
    };
    for (const Case& c : cases) {
        // The function changes the sensor's state in place, so it works on a copy of the table's
        // entry.
        W sensor = c.sensor;
        webstate_pass_downstream(sensor, c.unit, c.travelLen, c.sheetH);
        EXPECT_EQ(sensor.state, c.expected.state) << c.what;
        EXPECT_EQ(sensor.count, c.expected.count) << c.what;
    }
}

TEST(SensorScheduling, TriesTheReadierSideFirst) {
    using W = WebState;
    const SidesAllowed L{true, false}, R{false, true}, B{true, true};
    // The state ranks before the count: a wait of 9 still precedes a disturbance, and a wait of 0
    // still follows a ready side. Unequal sides get one pass each and then a pass with both
    // allowed.
    struct Case {
        W left, right;
        std::vector<SidesAllowed> passes;
        const char* what;
    } cases[] = {
        {{W::Ready, 0}, {W::Ready, 0}, {B}, "alike: one pass"},
        {{W::Waiting, 4}, {W::Waiting, 4}, {B}, "waiting alike"},
        {{W::Waiting, 2}, {W::Waiting, 5}, {L, R, B}, "the shorter wait first"},
        {{W::Waiting, 5}, {W::Waiting, 2}, {R, L, B}, ""},
        {{W::Ready, 0}, {W::Disturbed, 0}, {L, R, B}, "the ready side first"},
        {{W::Disturbed, 0}, {W::Ready, 0}, {R, L, B}, ""},
        {{W::Waiting, 9}, {W::Disturbed, 0}, {L, R, B}, "waiting before disturbed"},
        {{W::Disturbed, 0}, {W::Waiting, 1}, {R, L, B}, ""},
        {{W::Waiting, 0}, {W::Ready, 0}, {R, L, B}, "ready before waiting"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sensor_side_passes(c.left, c.right), c.passes) << c.what;
}

TEST(Client, KnowsItsRequestsAndGathersValuesPerLocation) {
    pmautoclt client;
    client.requests.create({"A1", "PU1"}, vorn::Mstr{"Register"});
    client.requests.create({"A2", "PU1"});
    client.requests.create({"A1", "PU2"});
    EXPECT_TRUE(client.mobjid_isvalid({}));
    // A2 and PU2 both occur among the requests, but not as a pair, and one unknown pair makes the
    // whole list invalid.
    const vorn::Strpair known[] = {{"A1", "PU2"}, {"A2", "PU1"}}, unknown[] = {{"A1", "PU2"}, {"A2", "PU2"}};
    EXPECT_TRUE(client.mobjid_isvalid(known));
    EXPECT_FALSE(client.mobjid_isvalid(unknown));

    // A9 matches no request; its entry is passed over, and the print flag of A1 with PU1 stays
    // set.
    const std::pair<vorn::Strpair, bool> print[] = {{{"A1", "PU2"}, false}, {{"A9", "PU1"}, false}};
    client.setprint(print);
    EXPECT_FALSE(client.requests.find({"A1", "PU2"})->print);
    EXPECT_TRUE(client.requests.find({"A1", "PU1"})->print);

    // Present before the build to show that the values are made afresh from the requests and not
    // added to.
    client.values.create("stale");
    client.mvalreg_build();
    EXPECT_EQ(client.values.keys(), (std::vector<vorn::Str>{"A1", "A2"}));
    EXPECT_EQ(client.values.find("A1")->regValues.size(), 2u);
    // Neither request at A1 names the impression, yet each gets an entry in both lists.
    EXPECT_EQ(client.values.find("A1")->impValues.size(), 2u);
    EXPECT_EQ(client.values.find("A2")->regValues.size(), 1u);

    client.awaiting = true;
    client.clear();
    EXPECT_TRUE(client.requests.empty());
    EXPECT_TRUE(client.values.empty());
    EXPECT_FALSE(client.awaiting);
}

TEST(SensorResult, ReadsOneSampleFromARow) {
    vorn::Mrcrd rows(MeasValue::descriptor());
    // State 0 means nothing taken, 1 found and 2 taken but lost. The rows carry the same values,
    // so the zeros read from the last one come from its state.
    for (int16_t state : {0, 1, 2})
        rows.append()
            .set(MeasValue::RegState, state)
            .set(MeasValue::Position, Dpnt{3, 4})
            .set(MeasValue::ImpState, state)
            .set(MeasValue::CovrgHt1, 0.5);
    const RegSample none = RegSample::read(rows, 0), found = RegSample::read(rows, 1), lost = RegSample::read(rows, 2);
    EXPECT_EQ(none.taken, 0);
    EXPECT_EQ(found.successful, 1);
    EXPECT_EQ(found.position, (Dpnt{3, 4}));
    EXPECT_EQ(lost.taken, 1);
    EXPECT_EQ(lost.successful, 0);
    EXPECT_EQ(lost.position, (Dpnt{}));
    EXPECT_EQ(ImpSample::read(rows, 1).covrgHt1, 0.5);
    EXPECT_EQ(ImpSample::read(rows, 2).covrgHt1, 0);
}

TEST(MeasurementObject, GathersItsRequestsUsageAndDropsItOnUnlink) {
    pmameasobj object;
    pmameasreq reg({"Register"}), both({"Register", "Impression"});
    EXPECT_EQ(reg.measobj_link(object), 0);
    EXPECT_EQ(both.measobj_link(object), 0);
    EXPECT_EQ(reg.measobj_link(object), -1) << "linked already";
    EXPECT_EQ(object.usage, (vorn::Mstr{"Register", "Register", "Impression"}));
    both.measobj_unlink();
    // The first request is still linked, so an empty usage does not mean that the object has no
    // requests.
    EXPECT_EQ(object.usage, (vorn::Mstr{})) << "the request's types go, whoever brought them";
    EXPECT_EQ(both.measobj(), nullptr);
    both.measobj_unlink(); // not linked: nothing
    EXPECT_EQ(object.requests().size(), 1u);
    {
        // The object holds its requests without owning them; one that did not unlink itself at the
        // end of this scope would leave a dangling entry.
        pmameasreq gone({"Impression"});
        gone.measobj_link(object);
    }
    EXPECT_EQ(object.requests().size(), 1u) << "a destroyed request unlinks itself";
    auto outlived = std::make_unique<pmameasobj>();
    // A linked request refuses a second object with -1, so it has to be released first.
    reg.measobj_unlink();
    reg.measobj_link(*outlived);
    outlived.reset();
    EXPECT_EQ(reg.measobj(), nullptr) << "a destroyed object leaves its requests unlinked";
}

TEST(MeasurementObject, IsVacantForCountedRequestsAndPrefersTheImpression) {
    pmameasobj object;
    pmameasreq reg({"Register"}), imp({"Impression"}), bare;
    for (pmameasreq* r : {&reg, &imp, &bare})
        r->measobj_link(object);
    // A marker value: it shows in which calls the usage is written and in which it is left alone.
    vorn::Str usage = "kept";
    EXPECT_FALSE(object.isvacant("Register", "Impression", usage));
    EXPECT_EQ(usage, "kept");
    bare.counted = true;
    EXPECT_TRUE(object.isvacant("Register", "Impression", usage));
    EXPECT_EQ(usage, "kept") << "a request without usage types names none";
    reg.counted = true;
    object.isvacant("Register", "Impression", usage);
    EXPECT_EQ(usage, "Register");
    // The register request is still counted, so both types are on offer and the impression wins.
    imp.counted = true;
    object.isvacant("Register", "Impression", usage);
    EXPECT_EQ(usage, "Impression");
}

TEST(MeasurementObject, PrintsUnlessEveryRequestWithUsageTypesSaysNot) {
    pmameasobj object;
    EXPECT_TRUE(object.isprint());
    pmameasreq bare, reg({"Register"}), imp({"Impression"});
    bare.print = false;
    bare.measobj_link(object);
    EXPECT_TRUE(object.isprint()) << "a request without usage types does not count";
    reg.measobj_link(object);
    imp.measobj_link(object);
    reg.print = false;
    EXPECT_TRUE(object.isprint());
    imp.print = false;
    EXPECT_FALSE(object.isprint());
}

TEST(MeasurementRequest, ReadsItsObjectsValuesOnlyWhenCountedAndLinked) {
    pmameasobj object;
    object.reg = {3, 2, {10, 20}};
    object.imp = {0, 0, 0, 0, 0};
    pmameasreq request({"Register"});
    // Filled with nines so that the 0 read after the refused call proves that the outputs are
    // reset even on failure.
    RegSample reg{9, 9, {9, 9}};
    ImpSample imp{9, 9, 9, 9, 9};
    EXPECT_FALSE(request.measval_read(reg, imp)) << "not linked";
    EXPECT_EQ(reg.taken, 0);
    request.measobj_link(object);
    EXPECT_FALSE(request.measval_read(reg, imp)) << "not counted";
    request.counted = true;
    EXPECT_TRUE(request.measval_read(reg, imp));
    EXPECT_EQ(reg.successful, 2);
    EXPECT_EQ(reg.position, (Dpnt{10, 20}));
    // Only the impression has a sample now, and it counts although the request names just the
    // register.
    object.reg = {};
    object.imp.taken = 1;
    EXPECT_TRUE(request.measval_read(reg, imp)) << "an impression sample taken is enough";
    object.imp = {};
    EXPECT_FALSE(request.measval_read(reg, imp));
}

} // namespace
} // namespace pmmeas
