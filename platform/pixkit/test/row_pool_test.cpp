/*
 * Checks that a row pool runs each row exactly once, keeps bands and worker numbers in range, and
 * serves two calling threads without mixing up their work.
 */
#include "platform/pixkit/row_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

TEST(RowPool, RunsEveryRowOnceOnItsWorkersAndReturnsWhenAllAreDone) {
    pixkit::RowPool pool(3, "test");
    EXPECT_EQ(pool.threads(), 3);
    // Covers a band larger than all the rows, no rows, and a band size of 0, which must act like
    // 1.
    for (const auto& [rows, bandRows] : {std::pair{1000, 7}, {5, 32}, {0, 4}, {9, 0}}) {
        std::vector<std::atomic<int>> runs(rows);
        std::atomic<bool> badWorker = false;
        pool.run(rows, bandRows, [&](int top, int bottom, int worker) {
            badWorker = badWorker || worker < 0 || worker >= 3 || bottom - top > std::max(bandRows, 1);
            for (int row = top; row < bottom; ++row)
                ++runs[row];
        });
        EXPECT_FALSE(badWorker);
        for (int row = 0; row < rows; ++row)
            ASSERT_EQ(runs[row], 1) << row << " of " << rows;
    }
}

TEST(RowPool, CallersOnSeveralThreadsTakeTurns) {
    pixkit::RowPool pool(3, "test");
    const auto callOften = [&] {
        std::atomic<int> mine = 0;
        for (int round = 1; round <= 50; ++round) {
            // The sum is exact after each round only if run waits for its last band.
            pool.run(64, 8, [&](int top, int bottom, int) { mine += bottom - top; });
            ASSERT_EQ(mine, 64 * round);
        }
    };
    std::jthread other(callOften);
    callOften();
}

} // namespace
