/*
 * Tests the pool through the order of its callbacks, the queue through direct calls, and the
 * thread settings on a thread of their own. PoolTest is both fixture and owner: its callbacks fill
 * the list that is checked, and jobs wait for log lines of other workers to force an order of
 * finishing. The queue tests play the worker themselves, from nextJob() and finishJob() to
 * try_notify() and pop().
 */
#include "zel/src/tools/thread_pool.hpp"

#include "platform/testing/wait.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <latch>

namespace zel::tools {
namespace {

using namespace ::testing;

struct Job : JobTicket {
    Job(int32_t id, std::function<bool()> body) : work(std::move(body)) { mJobId = id; }
    bool process() override { return work(); }
    std::function<bool()> work;
};

// Without a body the ticket suits only the queue tests: process() would throw
// std::bad_function_call.
JobTicketPtr job(int32_t id, std::function<bool()> body = {}) {
    return std::make_shared<Job>(id, std::move(body));
}

struct PoolTest : Test, iJobTicketOwner {
    void cbJobFinished(int32_t id) override { reported.push_back(id); }
    // The minus sign tells this callback from cbJobFinished().
    void cbJobTicket(JobTicketPtr& ticket) override { reported.push_back(-ticket->mJobId); }
    bool logged(const char* text) const {
        return test::waitFor([&] { return log.contains(text); });
    }

    testing::LogCapture log;
    std::vector<int> reported;
};

TEST_F(PoolTest, ReportsInTheOrderOfArrivalWhateverFinishesFirst) {
    ThreadPool pool(3, "P", *this);
    // Needs three workers: job 1 blocks until job 3 has passed finishJob(), and job 2 until job 1
    // has. They finish as 3, 1, 2.
    pool.add(job(1, [&] { return logged("finished job #3"); }));
    pool.add(job(2, [&] { return logged("finished job #1"); }));
    pool.add(job(3, [] { return false; }));
    pool.flush();
    EXPECT_THAT(reported, ElementsAre(1, -1, 2, -2, 3, -3));
    EXPECT_EQ(log.count("problems with job"), 1);
}

TEST_F(PoolTest, AThrowingJobEndsTheProcess) {
    const auto runThrowing = [this](auto exception) {
        ThreadPool pool(*this, 1, "P"); // the owner may come first
        pool.add(job(1, [&]() -> bool { throw exception; }));
        pool.flush();
    };
    // EXPECT_EXIT runs the call in a child process, so the test itself survives the exit.
    EXPECT_EXIT(runThrowing(std::logic_error("X")), ExitedWithCode(2), "");
    EXPECT_EXIT(runThrowing(1), ExitedWithCode(3), "");
}

TEST(JobQueue, CancelDropsWaitingJobsAndWaitsForTheRunningOne) {
    JobQueue queue;
    queue.push(job(1));
    queue.push(job(2));
    const JobTicketPtr running = queue.nextJob();
    std::jthread canceller([&] { queue.cancel(); });
    // One of the two jobs is running, so waiting stays 1 until cancel() drops the other.
    ASSERT_TRUE(test::waitFor([&] { return queue.stat().waiting == 0; }));
    EXPECT_EQ(queue.stat().processing, 1U);

    EXPECT_THROW(queue.finishJob(job(3)), std::logic_error);
    queue.finishJob(running);
    EXPECT_THROW(queue.finishJob(running), std::logic_error);
    EXPECT_THROW(queue.pop(), std::logic_error);
    EXPECT_EQ(queue.try_notify(), running);
    queue.pop();
}

TEST(JobQueue, StopWakesThoseWhoWaitForItToEmptyAndHandsOutNothingMore) {
    // The latch shows that the waiter runs, not that it already waits. Many rounds give both
    // orders a chance.
    for (int round = 0; round < 50; ++round) {
        JobQueue queue;
        queue.push(job(1));
        std::latch started(1);
        std::jthread waiter([&] {
            started.count_down();
            queue.wait_empty();
        });
        started.wait();
        queue.stop();
        waiter.join();
        queue.push(job(2));
        EXPECT_EQ(queue.nextJob(), nullptr);
    }
}

TEST(ThreadInfo, PriorityAndAffinityBelongToTheCallingThread) {
    const uint64_t all = ThreadInfo::getProcessAffinityMask();
    // A separate thread, since an unprivileged one could not come back from PrioIdle.
    std::jthread([&] {
        EXPECT_TRUE(ThreadInfo::setThisThreadPriority(5));
        EXPECT_EQ(ThreadInfo::getThisThreadPriority(), ThreadInfo::PrioNormal);
        EXPECT_TRUE(ThreadInfo::setThisThreadPriority(ThreadInfo::PrioIdle));
        EXPECT_EQ(nice(0), 19);
        EXPECT_EQ(ThreadInfo::setThisThreadAffinityMask(0), 0U);
        // all & -all keeps the lowest set bit: 0b1100 gives 0b0100.
        EXPECT_EQ(ThreadInfo::setThisThreadAffinityMask(all & -all), all);
        EXPECT_EQ(ThreadInfo::setThisThreadAffinityMask(all), all & -all);
    }).join();
    EXPECT_EQ(ThreadInfo::getThisThreadPriority(), ThreadInfo::PrioNormal);
}

} // namespace
} // namespace zel::tools
