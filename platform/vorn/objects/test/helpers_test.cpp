/*
 * Tests three helpers that need no host: a registry that keeps creation order, a two-sided link
 * between objects, and the trace formatter. The registry and link tests concentrate on what stays
 * valid when entries or objects go away, the formatter test on values that do not fit their
 * format.
 */
#include "platform/vorn/objects/assoc.hpp"
#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/objects/trace.hpp"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Keys = std::vector<std::string>;

TEST(Objctreg, KeepsCreationOrderAndEachKeyOnce) {
    objctreg<std::string, int> registry;
    int& z = registry.findOrCreate("z", 1);
    registry.create("a", 2);
    // create() gives null for a key in use, while findOrCreate() returns the existing entry and
    // ignores the new value, so z stays 1.
    EXPECT_EQ(registry.create("z", 3), nullptr);
    EXPECT_EQ(&registry.findOrCreate("z", 4), &z);
    EXPECT_EQ(z, 1);
    EXPECT_EQ(registry.keys(), (Keys{"z", "a"}));
    EXPECT_EQ(registry.findIf([](int value) { return value > 1; }), registry.find("a"));

    EXPECT_TRUE(registry.destroy("z"));
    EXPECT_FALSE(registry.destroy("z"));
    // A key that was destroyed and created again goes to the end of the order.
    registry.create("z");
    EXPECT_EQ(registry.keys(), (Keys{"a", "z"}));
}

TEST(Objctreg, AWalkSurvivesRemovalAndCreation) {
    objctreg<std::string, int> registry;
    for (const char* key : {"a", "b", "c", "d"})
        registry.create(key);
    Keys walked;
    for (auto& [key, value] : registry) {
        walked.push_back(key);
        // Removes the entry the walk would reach next and the one it stands on; the walk goes on
        // with "c".
        if (key == "a") {
            registry.destroy("b");
            registry.destroy(key);
        } else if (key == "c") {
            // Even after everything is cleared, an entry created during the walk is still visited,
            // hence the final "e".
            registry.clear();
            registry.create("e");
        }
    }
    EXPECT_EQ(walked, (Keys{"a", "c", "e"}));
}

struct combination;

struct lamp {
    assoc<lamp, combination> combinations{this};
};

struct combination {
    assoc<combination, lamp> lamps{this};
};

TEST(Assoc, LinksBothSidesInOrderAndForgetsWhatIsDestroyed) {
    lamp left, right;
    combination front;
    EXPECT_TRUE(front.lamps.link(right.combinations));
    EXPECT_TRUE(left.combinations.link(front.lamps));
    EXPECT_FALSE(front.lamps.link(left.combinations)) << "linked already";
    EXPECT_EQ(front.lamps.members(), (std::vector<lamp*>{&right, &left}));
    EXPECT_EQ(left.combinations.first(), &front);
    {
        // Destroyed at the end of the block, which must take it out of left's list without an
        // unlink.
        combination back;
        back.lamps.link(left.combinations);
        EXPECT_EQ(left.combinations.members(), (std::vector<combination*>{&front, &back}));
    }
    EXPECT_EQ(left.combinations.members(), std::vector<combination*>{&front});

    // Unlinking from one side empties the lists on both.
    for (lamp* each : front.lamps.members())
        front.lamps.unlink(each->combinations);
    EXPECT_TRUE(front.lamps.empty() && right.combinations.empty() && left.combinations.empty());
    EXPECT_FALSE(front.lamps.unlink(left.combinations));
}

TEST(Trace, FormatsWhateverTheTypes) {
    // The value's own type decides where the format disagrees: int32 -1 under %lu gives
    // 4294967295, and 2.5 under %d stays 2.5. A null string prints as nothing, a specifier without
    // a value stays as written, and surplus values are dropped.
    const struct {
        const char* format;
        std::vector<TraceValue> values;
        const char* expected;
    } cases[] = {
        {"%ld %lu %i", {int32_t{-5}, int32_t{-1}, int16_t{-7}}, "-5 4294967295 -7"},
        {"%I64u %06I64d %d",
         {~uint64_t{0}, int64_t{12}, int64_t{1} << 40},
         "18446744073709551615 000012 1099511627776"},
        {"%8.2f|%le|%-3s|%02X|%c", {3.14159, 1.0, "a", uint8_t{10}, 'x'}, "    3.14|1.000000e+00|a  |0A|x"},
        {"%f %d %d %s %lp", {2, 2.5, "text", true, 255}, "2.000000 2.5 text 1 0xff"},
        {"100%% %s %d %", {static_cast<const char*>(nullptr)}, "100%  %d %"},
        {"none", {1}, "none"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatTrace(c.format, c.values), c.expected);
}

} // namespace
} // namespace vorn
