// The watch over a camera's frames, with a limit short enough to pass a few times in a test.
#include "grabserver/silence_watch.hpp"
#include "platform/testing/wait.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

// Reports arrive on the watch's thread and on the test's own, so the list has a mutex, and taken()
// returns a copy made under it.
struct Reports {
    std::vector<bool> taken() {
        std::lock_guard lock(mutex);
        return silent;
    }
    std::mutex mutex;
    std::vector<bool> silent;
};

TEST(SilenceWatch, TellsOnceOfASilenceAndOnceOfTheFrameThatEndsIt) {
    Reports reports;
    grabserver::SilenceWatch watch(50ms, [&](bool silent) {
        std::lock_guard lock(reports.mutex);
        reports.silent.push_back(silent);
    });
    // No frame has been delivered yet: the limit also runs from the construction.
    ASSERT_TRUE(test::waitFor([&] { return !reports.taken().empty(); })) << "silent from the start";
    std::this_thread::sleep_for(200ms); // four limits more
    EXPECT_THAT(reports.taken(), ElementsAre(true));

    watch.delivered();
    // The second call finds the silence already ended and adds nothing. delivered() reports before
    // it returns, so the next check need not wait.
    watch.delivered();
    EXPECT_THAT(reports.taken(), ElementsAre(true, false));
    ASSERT_TRUE(test::waitFor([&] { return reports.taken().size() == 3; }));
    EXPECT_THAT(reports.taken(), ElementsAre(true, false, true));
}

TEST(SilenceWatch, FramesWithinTheLimitAreNoSilence) {
    std::atomic<int> reports = 0;
    grabserver::SilenceWatch watch(300ms, [&](bool) { ++reports; });
    // The loop lasts at least 400 ms, longer than the limit of 300 ms, so a watch that ignored the
    // frames would report.
    for (int frame = 0; frame < 20; ++frame) {
        watch.delivered();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_EQ(reports, 0);
}

} // namespace
