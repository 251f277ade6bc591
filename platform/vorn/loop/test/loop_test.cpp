/*
 * Checks the order, fairness and timing that the main loop keeps, by letting handlers append to a
 * log or count calls and comparing the outcome. Tasks, timers, a watched descriptor and events
 * triggered from threads all go through `loop()`, which the tests drive with `test::settle`,
 * `test::runUntil` or directly. Handlers capture test locals by reference, so queued work has to
 * run or be cancelled before those locals go.
 */
#include "platform/vorn/loop/event.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gmock/gmock.h>
#include <thread>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

struct LoopTest : ::testing::Test {
    Loop::Task note(std::string text) {
        return [this, text] { log.push_back(text); };
    }

    std::vector<std::string> log;
};

// Both timers are due from the start, yet the raised descriptor and the two nested posts behind it
// finish first. The task that `first` posts likewise overtakes `second`.
TEST_F(LoopTest, ArrivalsAndTheirConsequencesComeBeforeEachTimer) {
    const os::Wakeup input;
    const Watch watch(input.descriptor(), [&] {
        input.clear();
        loop().post([&] { loop().post(note("answer")); });
    });
    Timer first([&] {
        log.push_back("first");
        loop().post(note("sent by first"));
    });
    Timer second(note("second"));
    first.arm(0);
    second.arm(0);
    loop().post([&] { input.raise(); });
    test::settle();
    EXPECT_THAT(log, ElementsAre("answer", "first", "sent by first", "second"));
}

TEST_F(LoopTest, EndlessRepostingStarvesNothing) {
    bool going = true;
    // Refers to itself by reference, so `again` and `going` must outlive its last queued run.
    Loop::Task again = [&] {
        if (going)
            loop().post(again);
    };
    kernel_event event([&] { event.trigger(); });
    Timer busy([&] { busy.arm(0); });
    Timer timer(note("timer"));
    again();
    event.trigger();
    busy.arm(0);
    timer.arm(1);
    EXPECT_TRUE(test::runUntil([&] { return !log.empty(); }));
    // All three sources have to stop first, or `settle` would have new work without end.
    going = false;
    event.kill();
    busy.disarm();
    test::settle();
}

TEST_F(LoopTest, TimersRestartDisarmAndRearmOnAManualClock) {
    ManualClock clock;
    const auto start = loop().now();
    std::vector<std::int64_t> ticks;
    Timer periodic([&] {
        EXPECT_FALSE(periodic.armed());
        ticks.push_back((loop().now() - start) / 1ms);
        periodic.arm(400);
    });
    Timer victim(note("victim"));
    std::unique_ptr<Timer> killer = std::make_unique<Timer>([&] {
        victim.disarm();
        // Destroys the timer whose handler is running; `Timer::fire` holds the handler until it
        // returns.
        killer.reset();
    });
    periodic.arm(100);
    killer->arm(50);
    victim.arm(50);
    clock.advance(99ms);
    // Replaces the deadline at 100 ms by 99 + 100 = 199 ms.
    periodic.arm(100);
    EXPECT_EQ(loop().nextDeadline(), start + 199ms);
    clock.advance(900ms);
    // The clock stops at 99 + 900 = 999 ms. Each handler sees its own deadline as the time, not
    // the end of the advance, so the ticks are 199, 199 + 400 and 599 + 400.
    EXPECT_THAT(ticks, ElementsAre(199, 599, 999));
    EXPECT_THAT(log, ElementsAre());
}

TEST_F(LoopTest, TheMillisecondClockRunsWithTheLoopsClock) {
    const std::uint32_t before = platform_getclock();
    std::this_thread::sleep_for(20ms);
    // The cast back to 32 bits keeps the difference right when the counter wraps around.
    EXPECT_GE(std::uint32_t(platform_getclock() - before), 20u);

    ManualClock clock;
    const std::uint32_t start = platform_getclock();
    std::this_thread::sleep_for(20ms);
    EXPECT_EQ(platform_getclock(), start);
    clock.advance(500ms);
    EXPECT_EQ(std::uint32_t(platform_getclock() - start), 500u);
}

TEST_F(LoopTest, EveryTriggerIsDeliveredOnceUnlessKilled) {
    int calls = 0;
    kernel_event event([&] { ++calls; });
    event.trigger();
    // Drops the pending trigger; if it still arrived, the count below would end at 4001.
    event.kill();
    // The temporary dies at the end of this statement with its trigger pending, so "destroyed"
    // must not reach the log.
    kernel_event(note("destroyed")).trigger();
    {
        std::vector<std::jthread> threads;
        for (int i = 0; i < 4; ++i)
            threads.emplace_back([&] {
                for (int n = 0; n < 1000; ++n)
                    event.trigger();
            });
        EXPECT_TRUE(test::runUntil([&] { return calls >= 4000; }));
    }
    // Gives a surplus delivery the chance to show up after the 4000th.
    test::settle();
    EXPECT_EQ(calls, 4000);
    EXPECT_THAT(log, ElementsAre());
}

TEST_F(LoopTest, TheDescriptorIsReadableExactlyWhileThereIsWork) {
    test::settle();
    EXPECT_FALSE(os::waitReadable(loop().descriptor(), 0ms));
    Timer timer(note("timer"));
    timer.arm(1h);
    // Brings the deadline forward. If the descriptor still followed the one-hour alarm, the 20 s
    // wait below would fail.
    timer.arm(5);
    loop().post(note("task"));
    while (log.size() < 2) {
        ASSERT_TRUE(os::waitReadable(loop().descriptor(), 20s));
        loop().dispatchPending();
    }
    test::settle();
    EXPECT_FALSE(os::waitReadable(loop().descriptor(), 0ms));
}

TEST_F(LoopTest, AThrowingTaskLosesNoOtherAndAnotherThreadCanQuit) {
    loop().post([] { throw std::runtime_error("failed"); });
    loop().post(note("next"));
    EXPECT_THROW(loop().run(), std::runtime_error);
    std::jthread quitter;
    // Started from inside a task, so that `quit` comes while the second `run` is active.
    loop().post([&] { quitter = std::jthread([] { loop().quit(); }); });
    loop().run();
    EXPECT_THAT(log, ElementsAre("next"));
}

} // namespace
} // namespace vorn
