// What the line makes of a channel whose link to the broker is lost for a while and comes back: it finds defects
// again by itself, or it leaves inspection and says so. It never reports inspecting while it compares nothing.

#include "platform/vorn/testing/loop.hpp"
#include "tests/system/testing/line_fixture.hpp"
#include "tests/system/testing/relay.hpp"

namespace zel::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

/// From the link's return until a planted flaw is reported, or until the line has said that it no longer inspects.
constexpr auto statedTime = 10s;

/// One channel on another computer: it reaches the broker through a relay, the central control directly.
struct LostLink : RunningPress, ::testing::WithParamInterface<std::chrono::seconds> {
    LostLink() : RunningPress(1) {}

    void SetUp() override {
        press.reachBrokerThrough(0, relay.address());
        RunningPress::SetUp();
    }

    /// Runs the loop for that long, so that this process goes on answering and counting.
    void pass(std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        (void)test::runUntil([&] { return Clock::now() >= end; }, span + 1s);
    }

    Relay relay{press.broker.address()};
    LineClient client;
};

TEST_P(LostLink, FindsDefectsAgainOrLeavesInspection) {
    client.startInspecting();
    relay.hold();
    pass(GetParam());
    relay.release();
    const auto released = Clock::now();
    press.paintFlaws({spot});

    const auto stillInspecting = [&] {
        return client.ctrl.isopen() && client.ctrl.getState() == izelctrl::State::Inspecting;
    };
    const auto found = [&] {
        return std::ranges::any_of(client.results, [](auto& result) { return !result.DefectBeg.empty(); });
    };
    // One of the two within the stated time; a line that goes on saying that it inspects, and finds nothing, fails.
    if (!test::runUntil([&] { return (found() && stillInspecting()) || (client.ctrl.isopen() && !stillInspecting()); },
                        statedTime))
        FAIL() << "still inspecting " << client.results.size() << " formats after the link's return, and no defect";
    const auto settled = Clock::now() - released;
    if (found() && stillInspecting()) {
        expectFlawAt(spot, client.awaitDefect());
        std::cout << "found the flaw again by itself, " << std::chrono::duration<double>(settled).count()
                  << " s after the link's return\n";
        return;
    }
    std::cout << "left inspection " << std::chrono::duration<double>(settled).count()
              << " s after the link's return, in state " << client.ctrl.getState().value_or(-1) << '\n';
    EXPECT_EQ(client.ctrl.getState(), izelctrl::State::Off);
    EXPECT_TRUE(press.ccm().printed("while inspecting: the line is stopped when it is back")) << describe(press.ccm());
    press.paintFlaws({});
    client.reset();
    client.sendMask();
    client.runUp();
    client.learn();
    press.paintFlaws({spot});
    expectFlawAt(spot, client.awaitDefect());
    std::cout << "found the flaw after a new start, " << std::chrono::duration<double>(Clock::now() - released).count()
              << " s after the link's return\n";
}

INSTANTIATE_TEST_SUITE_P(Cuts, LostLink, ::testing::Values(2s, 10s, 30s),
                         [](const auto& info) { return std::to_string(info.param.count()) + "s"; });

} // namespace
} // namespace zel::testing
