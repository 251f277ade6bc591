/*
 * Checks the scheduler that runs queued requests on a thread of its own: its limit, its shutdown
 * and what a throwing request does to the process. Latches hold a request in the running state, so
 * that the queue's content is known at each check.
 */
#include "zel/src/frmw/ao_scheduler.hpp"

#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <latch>

namespace zel::frmw {
namespace {

TEST(AOScheduler, AFullQueueRefusesOnlyUnforcedRequestsAndKeepsTheOrder) {
    testing::LogCapture log;
    std::latch started(1), release(1), done(1);
    std::vector<int> order;
    AOScheduler scheduler("S", 10);
    scheduler.enqueue([&] { started.count_down(), release.wait(); }, false);
    started.wait();
    // The running request has left the queue, so all ten places are free.
    EXPECT_TRUE(scheduler.empty());

    for (int i = 1; i <= 11; ++i)
        EXPECT_EQ(scheduler.enqueue([&, i] { order.push_back(i); }, false), i <= 10 ? 0 : -1);
    EXPECT_TRUE(scheduler.full());
    // Forced, this becomes the eleventh waiting request; request 11 was refused and stays out of
    // the order. With the limit at 12, one more unforced request fits.
    EXPECT_EQ(scheduler.enqueue([&] { order.push_back(12); }, true), 0);
    scheduler.setLimit(12);
    EXPECT_EQ(scheduler.enqueue([&] { done.count_down(); }, false), 0);

    release.count_down();
    // The last request in the queue counts this down, so order is complete and no longer written
    // when it is read.
    done.wait();
    EXPECT_THAT(order, ::testing::ElementsAre(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12));
}

TEST(AOScheduler, DestructionFinishesTheRunningRequestAndDiscardsTheRest) {
    testing::LogCapture log;
    std::latch started(1);
    bool finished = false, discardedRan = false;
    {
        AOScheduler scheduler("S", 10);
        scheduler.enqueue(
            [&] {
                started.count_down();
                // Long enough for the destructor to close the queue while this one runs.
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                finished = true;
            },
            false);
        started.wait();
        scheduler.enqueue([&] { discardedRan = true; }, true);
    }
    EXPECT_TRUE(finished);
    EXPECT_FALSE(discardedRan);
}

TEST(ActivationQueue, AClosedQueueHandsOutNothingThatItStillHolds) {
    struct Idle : MethodRequest {
        void call() override {}
    };
    ActivationQueue queue(1);
    ASSERT_EQ(queue.enqueue(std::make_unique<Idle>(), false), 0);
    queue.close();
    EXPECT_EQ(queue.dequeue(), nullptr);
}

TEST(AOSchedulerDeathTest, AThrowingRequestEndsTheProcess) {
    const auto runThrowing = [](auto exception) {
        // EXPECT_EXIT matches the child's standard error, so the log has to go there.
        tools::zelLogMan.setSink([](const std::string& line) { std::cerr << line; });
        AOScheduler scheduler("S", 1);
        scheduler.enqueue([&] { throw exception; }, true);
        // Never returns, so only the failing request can end the child.
        std::latch(1).wait();
    };
    EXPECT_EXIT(runThrowing(std::runtime_error("X")), ::testing::ExitedWithCode(2), "An exception occurred \\(X\\)");
    EXPECT_EXIT(runThrowing(7), ::testing::ExitedWithCode(3), "An unknown exception");
}

} // namespace
} // namespace zel::frmw
