// The simulated press's run-up, format by format.
#include "plugins/machine_plugin/drive/ramp.hpp"

#include <gmock/gmock.h>

namespace {

using machine::Ramp;

// Takes the ramp by value, so the caller's own ramp stays at its start.
std::vector<std::int64_t> durations(Ramp ramp, int count) {
    std::vector<std::int64_t> result;
    for (int i = 0; i < count; ++i)
        result.push_back(ramp.next().value().ms);
    return result;
}

TEST(Ramp, RunsUpFormatByFormatAndThenKeepsTheSpeed) {
    // 5 s over 12 500 mm to 5000 mm/s.
    Ramp ramp(0, 5000, 1000, 0, 1000);
    const std::vector<std::int64_t> ms = durations(ramp, 15);
    // From standstill v² = 2as gives 1414.2 mm/s after 1000 mm, reached at 1414.2 ms, and 2000
    // mm/s at 2000 ms, 585.8 ms later; fractions of a millisecond are cut off.
    EXPECT_THAT(std::vector(ms.begin(), ms.begin() + 3), testing::ElementsAre(1414, 585, 449));
    // The 13th format gains the last speed over 500 mm in 101 ms and runs the other 500 mm in 100
    // ms.
    EXPECT_THAT(std::vector(ms.begin() + 11, ms.end()), testing::ElementsAre(208, 201, 200, 200));

    Ramp watched(0, 5000, 1000, 0, 1000);
    EXPECT_NEAR(watched.next()->speed, 1414.2, 0.1);
    EXPECT_EQ(watched.acceleration(), 1000);
    for (int i = 0; i < 12; ++i)
        watched.next();
    EXPECT_EQ(watched.speed(), 5000);
    EXPECT_EQ(watched.acceleration(), 0);
}

TEST(Ramp, WithoutAccelerationTheTargetIsThereAtOnce) {
    Ramp ramp(0, 5000, 0, 0, 600);
    EXPECT_EQ(ramp.speed(), 5000);
    EXPECT_EQ(ramp.next()->ms, 120);
    // With start and target both 0 no format ever ends, so there is no next one.
    EXPECT_FALSE(Ramp(0, 0, 1000, 0, 600).next());
}

TEST(Ramp, SlowsDownWithTheNegativeAcceleration) {
    // 1000 -> 0 mm/s at -500 mm/s²: 2 s over 1000 mm, two formats of 500 mm.
    Ramp ramp(1000, 0, 0, -500, 500);
    const auto first = ramp.next().value();
    // Slowing from 1000 to 707.1 mm/s at 500 mm/s² takes 585.8 ms.
    EXPECT_EQ(first.ms, 585);
    EXPECT_NEAR(first.speed, 707.1, 0.1);
    EXPECT_EQ(ramp.next()->ms, 1414);
    EXPECT_EQ(ramp.speed(), 0);
    EXPECT_FALSE(ramp.next());
}

} // namespace
