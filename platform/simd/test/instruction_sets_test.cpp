// A kernel of its own shows that the cap reaches Highway's dispatch, not only the names.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes this file again for each instruction set, so the code up to
// HWY_AFTER_NAMESPACE is compiled once per set and the part under HWY_ONCE a single time.
#define HWY_TARGET_INCLUDE "platform/simd/test/instruction_sets_test.cpp"
#define HWY_WANT_AVX3_DL
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace simd::HWY_NAMESPACE {
// HWY_TARGET is a constant of each compilation pass, so the result tells which copy the dispatch
// picked.
int64_t dispatchedTarget() {
    return HWY_TARGET;
}
} // namespace simd::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "platform/simd/instruction_sets.hpp"
#include "platform/testing/process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace simd {
// Builds the table of all copies of the function, from which HWY_DYNAMIC_DISPATCH chooses at run
// time.
HWY_EXPORT(dispatchedTarget);
namespace {

std::string dispatchedName() {
    return hwy::TargetName(HWY_DYNAMIC_DISPATCH(dispatchedTarget)());
}

// The names come best first, so a smaller rank is a better set. An unknown name gets the number of
// names, one past the last rank.
std::ptrdiff_t rank(const std::string& name) {
    const auto names = instructionSetNames();
    return std::find(names.begin(), names.end(), name) - names.begin();
}

class Cap : public ::testing::Test {
protected:
    // The cap holds for the whole process, so it is lifted even after a failed test, before it can
    // reach the next one.
    void TearDown() override { capInstructionSets(""); }
};

TEST_F(Cap, KeepsDispatchAtOrBelowTheNamedSetAndAtTheBestThatTheMachineHasBelowIt) {
    const std::string best = instructionSet();
    ASSERT_LT(rank(best), std::ssize(instructionSetNames()));
    for (const std::string& name : instructionSetNames()) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(capInstructionSets(name));
        // A cap above what the machine has changes nothing: if the best set has rank 2, capping at
        // rank 0 or 1 still gives rank 2, and capping at rank 3 gives rank 3.
        const std::string expected = rank(name) < rank(best) ? best : name;
        EXPECT_EQ(instructionSet(), expected);
        EXPECT_EQ(dispatchedName(), expected);
    }
    capInstructionSets("");
    EXPECT_EQ(instructionSet(), best);
    EXPECT_EQ(dispatchedName(), best);
}

TEST_F(Cap, TakesNamesInAnyCaseAndRefusesOthersWithoutChangingTheCap) {
    // With the cap at the lowest set, a refused name that lifted it would show on any machine that
    // has a better one.
    const std::string lowest = instructionSetNames().back();
    std::string lower = lowest;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    ASSERT_TRUE(capInstructionSets(lower));
    EXPECT_EQ(dispatchedName(), lowest);
    // A prefix, a trailing space and an extra character have to fail too, as names match only at
    // their full length.
    for (const char* unknown : {"AVX", "AVX2 ", "AVX22", "NEON", "-"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(capInstructionSets(unknown));
        EXPECT_EQ(dispatchedName(), lowest);
    }
}

TEST(Environment, CapsAProgramFromItsStartAndRefusesAnUnknownNameWithTheList) {
    // VORN_SIMD is read during static initialisation, before any test can set it, so the test
    // starts its own executable again with another environment.
    const std::string self = std::filesystem::read_symlink("/proc/self/exe");
    const std::string lowest = instructionSetNames().back();
    // EXPECTED_SET makes the filtered test compare instead of skip.
    test::Process capped(self, {"--gtest_filter=Environment.ReportsTheSetThatItDispatchesTo"},
                         {.environment = {{"VORN_SIMD", lowest}, {"EXPECTED_SET", lowest}}});
    EXPECT_EQ(capped.wait(), 0) << capped.output() << capped.errors();

    // The program exits with 2 before main, so not even the list of tests reaches its output.
    test::Process refused(self, {"--gtest_list_tests"}, {.environment = {{"VORN_SIMD", "AVX1024"}}});
    EXPECT_EQ(refused.wait(), 2);
    EXPECT_EQ(refused.output(), "");
    std::string list;
    for (const std::string& name : instructionSetNames())
        list += (list.empty() ? "" : ", ") + name;
    EXPECT_THAT(refused.errors(),
                ::testing::HasSubstr("VORN_SIMD=AVX1024 names no instruction set; it takes one of " + list + "\n"));
}

// Run by the test above in a child whose environment names the set that it must find.
TEST(Environment, ReportsTheSetThatItDispatchesTo) {
    const char* expected = std::getenv("EXPECTED_SET");
    if (expected == nullptr)
        GTEST_SKIP() << "run by CapsAProgramFromItsStart";
    EXPECT_EQ(instructionSet(), expected);
    EXPECT_EQ(dispatchedName(), expected);
}

} // namespace
} // namespace simd
#endif
