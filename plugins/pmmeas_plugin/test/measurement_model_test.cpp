/*
 * Checks the steps that turn job tables into what the automatic measurement works with. The first
 * group builds pattern instances from one small job, then tests the choice of the pattern to
 * search with and the features that an array offers. The second group places arrays in the lanes
 * of the web, widens a lone edge lane to both sides and finds where an array joins a sensor's
 * ordered list. The tests that need broken or reduced jobs take a fresh job() and erase rows from
 * it.
 */
#include "plugins/pmmeas_plugin/automatic/lanes.hpp"
#include "plugins/pmmeas_plugin/automatic/pmapttnbuild.hpp"
#include "plugins/pmmeas_plugin/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <vector>

namespace pmmeas {
namespace {

using vorn::Dpnt;
using vorn::Mrcrd;
using namespace tables;

const Roles roles{"Alignment", "Register", "Impression", "Substrat"};

/// One mark array of alignment marks printed by PU1, register marks of PU2 and PU3 and PU2's tints, at two
/// instances, the second turned round.
JobTables job() {
    // The initialisers go by position, so their order has to follow the members of JobTables.
    JobTables t{Mrcrd(rdfPmTypeDef()),      Mrcrd(rdfPmMarkDef()),     Mrcrd(rdfPmPatternDef()), Mrcrd(rdfPmUsageDef()),
                Mrcrd(rdfPmArrayInstDef()), Mrcrd(rdfPmgrpPformDef()), Mrcrd(rdfPrintFormDef())};
    t.types.append().set(PmTypeDef::TypId, "reg").set(PmTypeDef::Extension, Dpnt{1000, 1000});
    t.types.append().set(PmTypeDef::TypId, "patch").set(PmTypeDef::Extension, Dpnt{3000, 2000});
    struct Mark {
        const char* id;
        const char* type;
        const char* group;
        Dpnt at;
        const char* role;
    };
    // F is a tint of PU2, S has no group because it is bare substrate, and X belongs to G9, which
    // no print form below prints. X stands last so that its loss does not shift the row numbers
    // that the tests use.
    const Mark marks[] = {
        {"A1", "reg", "G1", {0, 0}, "Alignment"},       {"A2", "reg", "G1", {20000, 0}, "Alignment"},
        {"A3", "reg", "G1", {0, 8000}, "Alignment"},    {"B1", "reg", "G2", {30000, 0}, ""},
        {"C1", "reg", "G3", {30000, 12000}, ""},        {"F", "patch", "G2", {6000, 14000}, "Impression"},
        {"S", "patch", "", {18000, 14000}, "Substrat"}, {"X", "reg", "G9", {1, 1}, ""}};
    for (const Mark& m : marks) {
        t.marks.append()
            .set(PmMarkDef::PmId, m.id)
            .set(PmMarkDef::TypId, m.type)
            .set(PmMarkDef::PgId, m.group)
            .set(PmMarkDef::Position, m.at);
        t.patterns.append()
            .set(PmPatternDef::PpId, "PP1")
            .set(PmPatternDef::PaId, "PA1")
            .set(PmPatternDef::PmId, m.id)
            .set(PmPatternDef::Role, m.role);
    }
    t.usages.append()
        .set(PmUsageDef::PpId, "PP1")
        .set(PmUsageDef::PaId, "PA1")
        .set(PmUsageDef::Feature, "Register")
        .set(PmUsageDef::Couple, "C1");
    for (auto [id, direction] : {std::pair{"PI1", int16_t(1)}, {"PI2", int16_t(-1)}})
        t.instances.append()
            .set(PmArrayInstDef::PiId, id)
            .set(PmArrayInstDef::PaId, "PA1")
            .set(PmArrayInstDef::Direction, direction);
    for (auto [form, unit, group] : {std::tuple{"PF1", "PU1", "G1"}, {"PF2", "PU2", "G2"}, {"PF3", "PU3", "G3"}}) {
        t.printForms.append().set(PrintFormDef::PfId, form).set(PrintFormDef::PuId, unit);
        for (const char* instance : {"PI1", "PI2"})
            t.groupForms.append()
                .set(PmgrpPformDef::PfId, form)
                .set(PmgrpPformDef::PiId, instance)
                .set(PmgrpPformDef::PgId, group);
    }
    return t;
}

TEST(PatternInstances, HoldTheMarksThatTheJobPrintsAtEachInstance) {
    const auto built = pmapttnbuild_execute(job(), roles);
    ASSERT_TRUE(built);
    ASSERT_EQ(built->size(), 2u);
    const pmapttninst& p = (*built)[0];
    EXPECT_EQ(p.key, (vorn::Strpair{"PI1", "C1"}));
    EXPECT_EQ(p.features, (vorn::Mstr{"Register"}));
    ASSERT_EQ(p.marks.size(), 7u) << "X's group is not printed";
    // Rows keep the order of the job's mark list: 0 is A1, 3 is B1 and 6 is S.
    EXPECT_EQ(p.marks.get(0, SensMark::PuId), "PU1");
    EXPECT_EQ(p.marks.get(6, SensMark::PuId), "") << "the substrate";
    EXPECT_EQ(p.markRoles.get(3, SensMark::Role), "Register") << "an empty role is the pattern's feature";
    EXPECT_EQ(p.types.size(), 2u);
    EXPECT_EQ(p.alignPu, "PU1");
    // The seven marks reach from (0, 0) to (30000, 14000), whose middle is (15000, 7000). The size
    // adds one whole patch of 3000 by 2000, half of it on either side.
    EXPECT_EQ(p.centre, (Dpnt{15000, 7000}));
    EXPECT_EQ(p.size, (Dpnt{33000, 16000})) << "grown by the largest mark";
    EXPECT_EQ(p.alignmentMean, (Dpnt{20000 / 3.0, 8000 / 3.0}));
    EXPECT_TRUE(p.puassigned("PU2", "Register", false));
    EXPECT_FALSE(p.puassigned("PU1", "Register", false));
    EXPECT_TRUE(p.puassigned("PU1", "Register", true)) << "by its alignment marks";
    // A2 lies at (20000, 0) in the pattern; direction -1 negates both coordinates.
    EXPECT_EQ((*built)[1].marks.get(1, SensMark::Position), (Dpnt{-20000, 0})) << "the instance turned round";
}

TEST(PatternInstances, SearchWithThePatternWhoseAlignmentMarksStandOut) {
    const auto pattern = [](double width, double height, double spread) {
        pmapttninst p;
        p.alignmentBox = {0, 0, width, height};
        p.alignmentSpread = spread;
        return p;
    };
    // The box outranks the spread: in the third case pattern 0 has the odd spread of 9, yet
    // pattern 2 wins by its width of 300. Spreads decide once the boxes are alike, and equal
    // spreads then give no answer.
    struct Case {
        std::vector<pmapttninst> patterns;
        std::optional<size_t> search;
        const char* what;
    } cases[] = {
        {{}, std::nullopt, "no pattern"},
        {{pattern(1, 1, 0)}, 0, "a lone pattern"},
        {{pattern(100, 50, 9), pattern(100, 50, 5), pattern(300, 50, 5)}, 2, "the box that differs most"},
        {{pattern(100, 50, 9), pattern(100, 50, 5), pattern(100, 50, 5)}, 0, "same boxes: by spread"},
        {{pattern(100, 50, 5), pattern(100, 50, 5)}, std::nullopt, "none stands out"},
        {{pattern(100, 50, 0), pattern(200, 50, 0)}, 0, "the first on ties"},
    };
    for (const Case& c : cases) {
        std::vector<const pmapttninst*> patterns;
        for (const pmapttninst& p : c.patterns)
            patterns.push_back(&p);
        EXPECT_EQ(search_pattern(patterns), c.search) << c.what;
    }
}

TEST(PatternInstances, GiveTheArrayTheFeaturesTheyAllHave) {
    pmapttninst a, b;
    a.features = {"Register", "Impression", "Colour"};
    b.features = {"Colour", "Register"};
    const vorn::Mstrpair roles{{"Colour", "C1"}, {"Register", "R1"}, {"Colour", "C2"}};
    const pmapttninst* both[] = {&a, &b};
    // The order is that of the first pattern's features, not that of the roles. Impression drops
    // out because b lacks it, and Colour, listed with C1 and C2, takes the first couple.
    EXPECT_EQ(array_usage(both, roles), (vorn::Mstrpair{{"Register", "R1"}, {"Colour", "C1"}}));
    const pmapttninst* one[] = {&a};
    EXPECT_EQ(array_usage(one, {}), (vorn::Mstrpair{{"Register", ""}, {"Impression", ""}, {"Colour", ""}}));
    EXPECT_TRUE(array_usage({}, roles).empty());
}

TEST(PatternInstances, DropTheSubstrateWithoutTintsAndAnInstanceWithoutPrintedMarks) {
    JobTables t = job();
    // F is the one tint of the job. With its pattern row gone nothing needs the substrate as a
    // reference, so S must go too; find() returns size() for a mark that is not there.
    t.patterns.eraseIf([](auto row) { return row[PmPatternDef::PmId] == "F"; });
    auto built = pmapttnbuild_execute(t, roles);
    ASSERT_TRUE(built);
    EXPECT_EQ((*built)[0].marks.find(SensMark::PmId, "S"), (*built)[0].marks.size());

    // A result that holds an empty list is a valid job with nothing to measure. It differs from
    // the failure below, where a mark's type is unknown and no result comes back.
    t.groupForms.eraseIf([](auto row) { return row[PmgrpPformDef::PgId] != "G1"; });
    built = pmapttnbuild_execute(t, roles);
    ASSERT_TRUE(built);
    EXPECT_TRUE(built->empty()) << "only the alignment marks' group is printed";

    JobTables unknown = job();
    unknown.types.eraseIf([](auto row) { return row[PmTypeDef::TypId] == "patch"; });
    EXPECT_FALSE(pmapttnbuild_execute(unknown, roles));
}

TEST(Lanes, PlaceAnArrayInItsLaneAndOnItsSideOfTheWeb) {
    Mrcrd lanes(rdfLanePartDef());
    for (auto [id, left, right] : {std::tuple{"L1", 0.0, 1 / 3.0}, {"L2", 1 / 3.0, 2 / 3.0}, {"L3", 2 / 3.0, 1.0}})
        lanes.append().set(LanePartDef::Lane, id).set(LanePartDef::Left, left).set(LanePartDef::Right, right);
    struct Case {
        double x;
        bool revers;
        const char* lane;
        int16_t side;
    };
    // x counts in mm from the middle of the 900 mm web: -300 lies (-300 + 450) / 900 = 1/6 across,
    // in L1. A reversed sensor mirrors it to 300, which is 5/6 and so L3; -460 reversed becomes
    // 460, just past the edge.
    const Case cases[] = {{-300, false, "L1", LeftLane}, {0, false, "L2", MiddleLane},  {300, false, "L3", RightLane},
                          {-300, true, "L3", RightLane}, {500, false, "L3", RightLane}, // outside: the nearest
                          {-460, true, "L3", RightLane}};
    for (const Case& c : cases) {
        const LanePlace place = lane_place(c.x, c.revers, lanes, 900);
        EXPECT_EQ(place.laneId, c.lane) << c.x << " " << c.revers;
        EXPECT_EQ(place.side, c.side) << c.x << " " << c.revers;
    }
    EXPECT_EQ(lane_place(10, false, Mrcrd(rdfLanePartDef()), 900).side, MiddleLane);

    Mrcrd one(rdfLanePartDef());
    one.append().set(LanePartDef::Lane, "all").set(LanePartDef::Left, 0.0).set(LanePartDef::Right, 1.0);
    int16_t sides[] = {lane_place(0, false, one, 900).side, MiddleLane};
    // The function changes the sides in place and looks at them together: an entry is widened when
    // the list has one outer edge only, and both entries stay as they are when left and right
    // occur.
    widen_single_edge(sides);
    EXPECT_EQ(sides[0], LeftLane | RightLane) << "a single lane counts as both edges";
    EXPECT_EQ(sides[1], MiddleLane);
    int16_t rightOnly[] = {RightLane, MiddleLane};
    widen_single_edge(rightOnly);
    EXPECT_EQ(rightOnly[0], LeftLane | RightLane);
    int16_t both[] = {LeftLane, RightLane};
    widen_single_edge(both);
    EXPECT_EQ(both[0], LeftLane);
    EXPECT_EQ(both[1], RightLane);
}

TEST(Lanes, OrderASensorsArraysAcrossTheWebThenAlongIt) {
    // The search relies on members that are already sorted by lane centre and then by position.
    const SensorOrder members[] = {{-100, 50}, {-100, 80}, {200, 10}};
    struct Case {
        SensorOrder joining;
        size_t index;
    } cases[] = {
        {{-300, 999}, 0},                          // a lane further left
        {{-100, 10}, 0},                           // same lane, earlier along the web
        {{-100, 60}, 1},                           // between the two of its lane
        {{-100, 80}, 2},                           // an equal position goes after
        {{std::nextafter(-100.0, -200.0), 90}, 2}, // centres equal within rounding are one lane
        {{0, 0}, 2},                               // a lane between
        {{200, 20}, 3},                            // last
    };
    // The nextafter case shows why centres are compared with a tolerance: an exact comparison
    // would take it for a lane further left and give 0, but as the same lane its position 90 goes
    // behind 80, at 2.
    for (const Case& c : cases)
        EXPECT_EQ(sensor_join_index(members, c.joining), c.index) << c.joining.laneCentre << " " << c.joining.positionY;
    EXPECT_EQ(sensor_join_index({}, {5, 5}), 0u);
}

} // namespace
} // namespace pmmeas
