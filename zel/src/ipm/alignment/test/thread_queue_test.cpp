/*
 * Checks the promises the two queues make to the alignment's threads: what a stop drops, in which
 * order entries come out, and what an exception costs. The worker is held at known points with
 * atomics, so the outcomes do not hang on timing. Outputs need the main loop to turn, which
 * happens in test::settle().
 */
#include "zel/src/ipm/alignment/thread_queue.hpp"

#include "platform/vorn/testing/loop.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <iostream>
#include <latch>

namespace zel {
namespace {

using ::testing::ElementsAre;

TEST(ThreadQueue, AStopFinishesTheEntryInProgressDropsTheRestAndResets) {
    // Goes into the same list as the entries, so that the list also proves that the reset came
    // after the last entry.
    constexpr int reset = -1;
    std::vector<int> seen;
    std::atomic<int> begun = 0;
    std::atomic<bool> mayFinish = false;
    const auto process = [&](int entry) {
        ++begun;
        // Keeps entry 1 in progress until the test lets it go.
        mayFinish.wait(false);
        seen.push_back(entry);
    };
    ThreadQueueIn<int> queue("worker", process, [&] { seen.push_back(reset); });

    EXPECT_EQ(queue.setInput(0), 0u) << "not started";
    queue.start();
    queue.setInput(1);
    ASSERT_TRUE(test::waitFor([&] { return begun == 1; }));
    // Entry 1 has already left the queue, so entry 2 is the only one waiting.
    EXPECT_EQ(queue.setInput(2), 1u);

    // stop() blocks until entry 1 is finished, so it needs a thread of its own while the test goes
    // on.
    std::jthread stopper([&] { queue.stop(); });
    // A return of 0 shows that the stop has taken effect. Any 3 queued before that is dropped
    // together with the 2. Releasing the worker earlier could let it process them.
    EXPECT_TRUE(test::waitFor([&] { return queue.setInput(3) == 0; }));
    mayFinish = true;
    mayFinish.notify_all();
    stopper.join();
    EXPECT_THAT(seen, ElementsAre(1, reset));
}

TEST(ThreadQueueDeathTest, AnExceptionOnTheWorkerEndsTheProcess) {
    const auto runThrowing = [](auto exception) {
        // EXPECT_EXIT matches its pattern against stderr, so the log has to go there.
        tools::zelLogMan.setSink([](const std::string& line) { std::cerr << line; });
        ThreadQueueIn<int> queue(
            "worker", [&](int) { throw exception; }, [] {});
        queue.start();
        queue.setInput(1);
        // Never returns, which leaves the worker's exception as the way for the process to end.
        std::latch(1).wait();
    };
    EXPECT_EXIT(runThrowing(std::runtime_error("X")), ::testing::ExitedWithCode(2),
                "worker::threadFunc\\(\\): An exception occurred \\(X\\)\\.");
    EXPECT_EXIT(runThrowing(7), ::testing::ExitedWithCode(3),
                "worker::threadFunc\\(\\): An unknown exception occurred\\.");
}

TEST(ThreadQueue, OutputsReachTheMainThreadInOrderAndNoneOutlivesAStop) {
    std::vector<int> delivered;
    ThreadQueueOut<int> queue([&](int entry) { delivered.push_back(entry); });
    queue.start();
    queue.setOutput(1);
    // The loop has not turned since entry 1 was queued, so the stop still catches it; entry 2 then
    // meets a stopped queue.
    queue.stop();
    queue.setOutput(2);
    queue.start();
    // The temporary thread is joined within this statement, so both entries are queued before the
    // loop turns.
    std::jthread([&] { queue.setOutput(3), queue.setOutput(4); }).join();
    test::settle();
    EXPECT_THAT(delivered, ElementsAre(3, 4));
}

TEST(ThreadQueue, AnOutputThatFailsIsLoggedAndTheNextIsDelivered) {
    const testing::LogCapture log{tools::logERROR};
    std::vector<int> delivered;
    ThreadQueueOut<int> queue([&](int entry) {
        if (entry == 1)
            throw std::runtime_error("X");
        if (entry == 2)
            throw 2;
        delivered.push_back(entry);
    });
    queue.start();
    for (int entry : {1, 2, 3})
        queue.setOutput(entry);
    test::settle();
    EXPECT_THAT(delivered, ElementsAre(3));
    EXPECT_TRUE(log.contains("EvdstTrigger(): An exception occurred (X)."));
    EXPECT_TRUE(log.contains("EvdstTrigger(): An unknown exception occurred."));
}

} // namespace
} // namespace zel
