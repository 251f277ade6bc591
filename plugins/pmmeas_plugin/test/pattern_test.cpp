/*
 * Builds evaluation patterns from small mark tables and checks how the marks are grouped, sorted
 * and given search windows. Tables is a chained builder: types and marks are added row by row, and
 * build() hands the three tables to a new pmevalbuild. A null result means that the tables were
 * refused, while tables without register marks still give a pattern, though one without a
 * synchronisation group.
 */
#include "plugins/pmmeas_plugin/pattern/columns.hpp"
#include "plugins/pmmeas_plugin/pattern/pmevalbuild.hpp"

#include <gtest/gtest.h>

namespace pmmeas {
namespace {

using namespace columns;
using vorn::Dpnt;
using vorn::Mrcrd;

struct Tables {
    Mrcrd types{{TypId, Shape, Extension, Coverage}};
    Mrcrd marks{{PmId, TypId, PuId, Position}};
    Mrcrd roles{{PmId, Role}};

    Tables& type(const char* id, double coverage, Dpnt extension = {1000, 1000}) {
        types.append().set(TypId, id).set(Shape, "circle").set(Extension, extension).set(Coverage, coverage);
        return *this;
    }
    // Writes the mark and its role under the same id; a role row whose id has no mark makes the
    // build fail.
    Tables& mark(const char* id, const char* type, const char* unit, Dpnt at, const char* role) {
        marks.append().set(PmId, id).set(TypId, type).set(PuId, unit).set(Position, at);
        roles.append().set(PmId, id).set(Role, role);
        return *this;
    }
    std::unique_ptr<pmevalpttn> build(double clip = 500) const {
        pmevalbuild builder;
        builder.config({"Alignment", "Register", "Impression", "Substrat"}, clip, clip);
        return builder.execute(marks, roles, types);
    }
};

// The tints of PU2 are added out of order, 0.25, 1.0 and 0.5, so that the full tone and the half
// tones have to be told apart by coverage and not by row.
Tables job() {
    Tables t;
    t.type("reg", 0).type("full", 1.0).type("half50", 0.5).type("half25", 0.25).type("paper", 0);
    t.mark("A1", "reg", "PU1", {0, 0}, "Alignment")
        .mark("A2", "reg", "PU1", {6000, 0}, "Alignment")
        .mark("A3", "reg", "PU1", {0, 3000}, "Alignment")
        .mark("A4", "reg", "PU1", {1500, 1000}, "Alignment")
        .mark("B1", "reg", "PU2", {2000, 5000}, "Register")
        .mark("B2", "reg", "PU2", {4000, 5000}, "Register")
        .mark("B3", "reg", "PU2", {3000, 6000}, "Register")
        .mark("H2", "half25", "PU2", {9000, 2000}, "Impression")
        .mark("F", "full", "PU2", {9000, 0}, "Impression")
        .mark("H1", "half50", "PU2", {9000, 1000}, "Impression")
        .mark("S", "paper", "", {9000, 3000}, "Substrat");
    return t;
}

TEST(PatternBuild, ChoosesTheWidestGroupForSynchronisationAndSortsTheMarks) {
    const auto pattern = job().build();
    ASSERT_TRUE(pattern);
    ASSERT_EQ(pattern->syncGroup, pattern->regGroupsByName.find("PU1"));
    EXPECT_EQ(pattern->regGroups.front()->name, "PU1");
    ASSERT_EQ(pattern->syncMarks.size(), 4u);
    // A2 at (6000, 0) and A3 at (0, 3000) are about 6708 apart, more than the 6000 between A1 and
    // A2.
    EXPECT_EQ(pattern->syncMarks[0]->id, "A2") << "the farthest pair first";
    EXPECT_EQ(pattern->syncMarks[1]->id, "A3");
    EXPECT_EQ(pattern->otherRegMarks.size(), 3u);
    EXPECT_EQ(pattern->groupCount, 2);
    EXPECT_EQ(pattern->regGroupsByName.find("PU2")->posDef(), (Dpnt{3000, 16000 / 3.0}));
    EXPECT_EQ(pattern->get_regmrksize(), (Dpnt{1000, 1000}));

    const imarkgrp* pu2 = pattern->impGroups.find("PU2");
    ASSERT_TRUE(pu2);
    EXPECT_EQ(pu2->fullTone->id, "F");
    EXPECT_EQ(pu2->halfTone1->id, "H1") << "the largest coverage below a full tone";
    EXPECT_EQ(pu2->halfTone2->id, "H2");
    ASSERT_EQ(pattern->substrateMarks.size(), 1u);
    EXPECT_EQ(pattern->substrateMarks[0]->id, "S");
    EXPECT_EQ(pattern->groupedImpMarks.size(), 3u);
    EXPECT_EQ(pattern->extent.minX, -500);
    EXPECT_EQ(pattern->extent.maxX, 9500);
    EXPECT_EQ(pattern->extent.maxY, 6500);
    // The polygon encloses the register marks alone: 6000 + 500 each way, from A2 across and B3
    // along. The tints at x = 9000 count for the extent but not here.
    EXPECT_EQ(pattern->searchPolygon[2], (Dpnt{6500, 6500}));
}

TEST(PatternBuild, NarrowsEachMarksWindowHalfwayToItsNeighbours) {
    Tables t;
    t.type("reg", 0);
    t.mark("M0", "reg", "G", {0, 0}, "Register")
        .mark("M1", "reg", "G", {4000, 0}, "Register")
        .mark("M2", "reg", "G", {0, 2000}, "Register");
    const auto pattern = t.build();
    ASSERT_TRUE(pattern);
    // Towards a neighbour: halfway, less half a mark. Without one: the pattern's box grown by the clip size.
    EXPECT_EQ(pattern->regMarks.find("M0")->searchWin, (SearchWindow{-500, -500, 1500, 500}));
    // M1 sees M0 on its left: half of 4000 less 500 gives -1500. M2 is not in its row, so y runs
    // on to the box's 2000 plus the clip size of 500.
    EXPECT_EQ(pattern->regMarks.find("M1")->searchWin, (SearchWindow{-1500, -500, 500, 2500}));
}

TEST(PatternBuild, RefusesTablesThatMakeNoPattern) {
    struct Case {
        const char* name;
        Tables tables;
    };
    std::vector<Case> cases;
    // PU2 repeats PU1's three marks 10000 further right (the last digit of the unit gives the
    // offset), so neither group is the widest and no choice can be made.
    Tables tie;
    tie.type("reg", 0);
    for (const char* unit : {"PU1", "PU2"})
        for (Dpnt at : {Dpnt{0, 0}, Dpnt{3000, 0}, Dpnt{0, 1000}})
            tie.mark((std::string(unit) + std::to_string(int(at.x + at.y))).c_str(), "reg", unit,
                     {at.x + (unit[2] - '1') * 10000, at.y}, "Register");
    cases.push_back({"two groups spread alike", tie});
    Tables unknownMark = job();
    unknownMark.roles.append().set(PmId, "nowhere").set(Role, "Register");
    cases.push_back({"a role of an unknown mark", unknownMark});
    Tables unknownType = job();
    unknownType.mark("X", "none", "PU2", {1, 1}, "Register");
    cases.push_back({"a mark of an unknown type", unknownType});
    Tables twice = job();
    twice.type("reg", 0);
    cases.push_back({"a type given twice", twice});
    Tables small;
    small.type("reg", 0).mark("a", "reg", "PU1", {0, 0}, "Register").mark("b", "reg", "PU1", {50, 0}, "Register");
    cases.push_back({"two marks only", small});
    for (const Case& c : cases)
        EXPECT_FALSE(c.tables.build()) << c.name;
}

TEST(PatternBuild, GroupsAlignmentMarksWithoutUnitUnderTheRoleName) {
    Tables t = job();
    t.mark("N1", "reg", "", {20000, 0}, "Alignment").mark("N2", "reg", "", {20100, 0}, "Alignment");
    const auto pattern = t.build();
    ASSERT_TRUE(pattern);
    ASSERT_TRUE(pattern->regGroupsByName.find("Alignment"));
    // PU1 and PU2 count as before, although N1 and N2 form a third group named after their role.
    EXPECT_EQ(pattern->groupCount, 2) << "the alignment group does not count";

    Tables empty;
    const auto none = empty.build();
    ASSERT_TRUE(none) << "a pattern without register marks is built, empty";
    EXPECT_FALSE(none->syncGroup);
}

} // namespace
} // namespace pmmeas
