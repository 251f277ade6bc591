// What the tests of a whole line share: a running press of two channels, its client, and a flaw to plant.
#pragma once

#include "tests/system/testing/line_client.hpp"
#include "tests/system/testing/press.hpp"

#include <gmock/gmock.h>

namespace zel::testing {

/// On the right camera.
inline constexpr vorn::Drect spot{20, -2, 24, 2};

/// How long this process, and every process that it starts, waits for a silent broker before it gives up its session,
/// while this lives. Made before the press, so that all its peers wait so long.
struct BrokerSilenceLimit {
    explicit BrokerSilenceLimit(const std::string& seconds) { setenv("VORN_BROKER_SILENCE", seconds.c_str(), 1); }
    ~BrokerSilenceLimit() { unsetenv("VORN_BROKER_SILENCE"); }
};

struct RunningPress : ::testing::Test {
    explicit RunningPress(int channels = 2) : press(channels) {}

    void SetUp() override { press.startLine(); }
    void TearDown() override {
        for (const auto& [name, process] : press.processes())
            EXPECT_THAT(process->errors(), ::testing::Not(::testing::ContainsRegex("Sanitizer|runtime error"))) << name;
        if (HasFailure())
            std::cout << press.report();
    }

    Press press;
};

struct Line : RunningPress {
    LineClient client;
};

inline void expectFlawAt(const vorn::Drect& flaw, const izelresult::Result& result) {
    ASSERT_EQ(result.DefectBeg.size(), 1) << ::testing::PrintToString(result.DefectBeg);
    const vorn::Drect place = result.DefectBeg[0][izelresult::Defect::Rect];
    EXPECT_EQ(result.DefectBeg[0][izelresult::Defect::Class], izelresult::DefectClass::Flaw);
    EXPECT_NEAR(place.x0, flaw.x0, 0.75);
    EXPECT_NEAR(place.x1, flaw.x1, 0.75);
    EXPECT_NEAR(place.y0, flaw.y0, 2.0);
    EXPECT_NEAR(place.height(), flaw.height(), 0.75);
}

} // namespace zel::testing
