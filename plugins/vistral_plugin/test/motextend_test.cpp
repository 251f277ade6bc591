/*
 * Tests an axis that joins two simulated motors, where the position is the primary's value
 * multiplied by the secondary's gain in decibels. The fixture configures both motors and the axis,
 * and lets the test's clock run so that the gain settles first. Each test then sends a goto to the
 * axis, advances the clock and looks at both motors and at the logged callbacks.
 */
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/testing/ports.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using testing::ElementsAre;
using vorn::Mstr;

/// An aperture of 1 to 16 extended by a gain of 0 to 24 dB, both simulated.
struct Motextend : testing::Test {
    // The argument is appended to the end of the text, so Interleave must remain the last setting
    // there.
    explicit Motextend(const char* interleave = "false") {
        host.configure(std::string(R"(modules = ['vistral_plugin']
            [motorsim.aperture]
            MotCtrl = 'aperture'
            MinPos = 1
            MaxPos = 16
            StartPos = 1
            NoLimit = false
            [motorsim.gain]
            MotCtrl = 'gain'
            MaxPos = 24
            StartPos = 3
            NoLimit = false
            [motextend.axis]
            scpPrimary = 'aperture'
            scpSecondary = 'gain'
            spControl = 'axis'
            SecRangeType = 'dB'
            Interleave = )") +
                       interleave);
        clock.advance(1000ms); // the gain goes to its default, 0 dB
        test::connect(axis, "axis");
        test::connect(aperture, "aperture");
        test::connect(gain, "gain");
    }

    // Declared before the host, so that it is in place before any motor starts and outlives them
    // all.
    vorn::ManualClock clock;
    test::Host host;
    Mstr log;
    imotor::Client axis{{.cbDone = [this] { log.push_back("Done"); }, .cbFault = [this] { log.push_back("Fault"); }}};
    imotor::Client aperture, gain;
};

TEST_F(Motextend, AGotoBeyondThePrimaryMovesTheSecondaryAndThenThePrimary) {
    ASSERT_EQ(host.state("axis"), "stIdle");
    EXPECT_EQ(gain.getPosition(), 0);
    const auto range = axis.getPosRange().value();
    EXPECT_EQ(range.first, 1);
    // The upper end is 16 times the factor for 24 dB, about 15.85, which makes roughly 253.6.
    EXPECT_NEAR(range.second, 16 * std::pow(10, 24.0 / 20), 1e-9);

    ASSERT_EQ(test::answer(axis, axis.gotoabs(32, 1)), 0);
    clock.advance(100ms);
    // 32 is twice the primary's maximum of 16, and a factor of 2 is about 6.02 dB.
    EXPECT_NEAR(gain.getPosition().value(), 20 * std::log10(2), 1e-9);
    EXPECT_EQ(aperture.getPosition(), 1); // not yet
    EXPECT_THAT(log, testing::IsEmpty());
    clock.advance(200ms);
    EXPECT_EQ(aperture.getPosition(), 16);
    // One goto gives one Done, although two motors moved.
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_NEAR(axis.getPosition().value(), 32, 1e-9);

    // Within the primary's range the secondary returns to its neutral value.
    ASSERT_EQ(test::answer(axis, axis.gotoabs(8, 1)), 0);
    clock.advance(1000ms);
    EXPECT_EQ(gain.getPosition(), 0);
    EXPECT_EQ(aperture.getPosition(), 8);
    EXPECT_THAT(log, ElementsAre("Done", "Done"));
}

TEST_F(Motextend, RequestsOutsideTheRangeOrWithoutSpeedAreRefused) {
    // In turn: below the minimum of 1, above the upper end of about 253.6, and a target within
    // range with no speed.
    for (const auto& [target, speed] : {std::pair{0.5, 1.0}, {300.0, 1.0}, {8.0, 0.0}})
        EXPECT_EQ(test::answer(axis, axis.gotoabs(target, speed)), -1) << target << " " << speed;
    ASSERT_EQ(test::answer(axis, axis.gotoabs(1, 1)), 0); // where it stands
    EXPECT_THAT(log, ElementsAre("Done"));
}

struct MotextendInterleaved : Motextend {
    MotextendInterleaved() : Motextend("true") {}
};

TEST_F(MotextendInterleaved, BothMoveAtOnce) {
    ASSERT_EQ(test::answer(axis, axis.gotoabs(32, 1)), 0);
    clock.advance(100ms);
    // In the sequential mode the aperture still stands at 1 at this point.
    EXPECT_GT(aperture.getPosition().value(), 1);
    clock.advance(1000ms);
    EXPECT_THAT(log, ElementsAre("Done"));
    EXPECT_NEAR(axis.getPosition().value(), 32, 1e-9);
}

} // namespace
