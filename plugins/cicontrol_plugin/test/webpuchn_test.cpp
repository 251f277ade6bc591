/*
 * Tests how a `ciwebpuchn` derives `anyenabled` and `unsettled` from a unit's function states,
 * substates and enables together with its register and impression locations. The first test opens
 * a new record for each row of a table. The second drives one record through a chain of updates,
 * so each expectation there depends on the calls before it.
 */
#include "plugins/cicontrol_plugin/core/webpuchn.hpp"

#include <gtest/gtest.h>

#include <array>

namespace cicontrol {
namespace {

using vorn::Mrcrd;

// The order matters: the state and substate arrays and `off` are indexed by it, and index 4 is the
// impression function.
constexpr std::array<const char*, 5> functions{"ciuSPos", "ciuLPos", "ciuSDef", "ciuLDef", "ciuImp"};

struct Unit {
    Mrcrd states{iciunit::rdfStateData()}, fctstates{iciunit::rdfFctStateData()}, enables{iciunit::rdfEnableData()};

    /// The five functions in their order, all enabled unless `off` names one.
    Unit(std::array<int16_t, 5> state, std::array<int16_t, 5> substate, int off = -1) {
        // The default `off` of -1 equals no index, so every function stays enabled.
        for (int i = 0; i < 5; ++i) {
            const vorn::Str id = functions[i];
            states.append().set(iciunit::StateData::FctId, id).set(iciunit::StateData::State, state[i]);
            fctstates.append().set(iciunit::FctStateData::FctId, id).set(iciunit::FctStateData::State, substate[i]);
            enables.append().set(iciunit::EnableData::FctId, id).set(iciunit::EnableData::Enable, i != off);
        }
    }
};

TEST(WebUnitRecord, ItsFlagsComeFromTheFunctionsThatTheUnitsLocationsServe) {
    struct Case {
        const char* what;
        Unit unit;
        vorn::Mstr reg, imp;
        bool anyenabled, unsettled;
    };
    // An impression at state 4 with substate 0 makes the unit unsettled only if an impression
    // location is given: compare "failed impression" (L3) with "impression without its locations".
    const Case cases[] = {
        {"no locations", Unit{{3, 3, 3, 3, 4}, {1, 1, 1, 1, 1}}, {}, {}, false, false},
        {"settled register", Unit{{3, 3, 3, 3, 4}, {2, 2, 2, 2, 0}}, {"L1"}, {}, true, false},
        {"correcting register", Unit{{3, 3, 3, 3, 0}, {2, 1, 2, 2, 0}}, {"L1"}, {}, true, true},
        {"failed impression", Unit{{0, 0, 0, 0, 4}, {0, 0, 0, 0, 0}}, {}, {"L3"}, true, true},
        {"impression without its locations", Unit{{1, 1, 1, 1, 4}, {0, 0, 0, 0, 0}}, {"L1"}, {}, true, false},
        {"disabled impression", Unit{{0, 0, 0, 0, 4}, {0, 0, 0, 0, 0}, 4}, {}, {"L3"}, false, false},
        {"nothing available", Unit{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 0}}, {"L1"}, {"L3"}, false, false},
    };
    for (const Case& c : cases) {
        ciwebpuchn chn;
        const bool changed = chn.onopen(c.unit.states, c.unit.fctstates, c.unit.enables, c.reg, c.imp);
        EXPECT_EQ(chn.anyenabled, c.anyenabled) << c.what;
        EXPECT_EQ(chn.unsettled, c.unsettled) << c.what;
        // Both flags start out false, so opening reports a change exactly when one of them becomes
        // true.
        EXPECT_EQ(changed, c.anyenabled || c.unsettled) << c.what;
    }
}

TEST(WebUnitRecord, ReportsOnlyChangesOfItsFlagsAndOfTheWebStateOfAnEnabledUnit) {
    ciwebpuchn chn;
    const Unit working{{3, 3, 3, 3, 0}, {2, 2, 2, 2, 0}};
    ASSERT_TRUE(chn.onopen(working.states, working.fctstates, working.enables, {"L1"}, {}));
    EXPECT_FALSE(chn.onState(working.states));
    EXPECT_TRUE(chn.onFctState(Unit{{3, 3, 3, 3, 0}, {2, 1, 2, 2, 0}}.fctstates));
    // Index 1 is `ciuLPos`, whose substate has just gone from 2 to 1; disabling it clears
    // `unsettled`.
    EXPECT_TRUE(chn.onEnable(Unit{{3, 3, 3, 3, 0}, {0, 0, 0, 0, 0}, 1}.enables)) << "the correcting one is off";
    EXPECT_FALSE(chn.unsettled);

    EXPECT_TRUE(chn.onWebstate(2));
    EXPECT_FALSE(chn.onWebstate(2)) << "the same state";
    chn.prepared = true;
    chn.clear();
    EXPECT_FALSE(chn.anyenabled);
    EXPECT_EQ(chn.webstate, 2);
    EXPECT_TRUE(chn.prepared);
    // The new state is stored even though no change is reported.
    EXPECT_FALSE(chn.onWebstate(1)) << "no enabled function";
    EXPECT_EQ(chn.webstate, 1);
    chn.webstate_reset();
    EXPECT_EQ(chn.webstate, 0);
}

} // namespace
} // namespace cicontrol
