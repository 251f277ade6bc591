/*
 * Checks that a worker can have a function run on the main thread and wait for its result, and
 * that cancel frees it.
 */
#include "zel/src/frmw/main_thread.hpp"

#include "zel/src/frmw/testing/rig.hpp"

#include <gtest/gtest.h>

#include <future>

namespace zel::frmw {
namespace {

struct MainThread : ::testing::Test {
    std::future<bool> callFromWorker(std::function<void()> function) {
        return std::async(std::launch::async, [=, this] { return relay.call(function); });
    }
    // The loop has to run here while the worker waits, since get() alone would block the thread
    // that must run the function.
    static bool finish(std::future<bool> call) {
        EXPECT_TRUE(
            test::runUntil([&] { return call.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
        return call.get();
    }

    testing::Rig rig;
    ZelMainThread relay;
};

TEST_F(MainThread, RunsTheFunctionThereAndHandsBackItsException) {
    std::thread::id ranOn;
    // The inner call is made on the main thread itself and must run directly, because waiting
    // there would block forever.
    EXPECT_TRUE(finish(callFromWorker([&] { relay.call([&] { ranOn = std::this_thread::get_id(); }); })));
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_THROW(finish(callFromWorker([] { throw 1; })), int);
}

TEST_F(MainThread, CancelReleasesTheCallerWithoutRunningItsFunction) {
    auto call = callFromWorker([] { FAIL(); });
    // The worker has to be waiting already, or the cancel would have no caller to release.
    ASSERT_TRUE(test::waitFor([&] { return rig.log.contains("(): wait"); }));
    relay.cancel();
    EXPECT_FALSE(call.get());
    // The cancel has waited until its caller had left.
    EXPECT_TRUE(rig.log.contains("ZelMainThread::cancel(): mCallMutex end"));
    relay.cancel();
    EXPECT_TRUE(rig.log.contains("ZelMainThread::cancel(): mEvtDstArmed false"));
    test::settle();
    EXPECT_TRUE(finish(callFromWorker([] {})));
}

} // namespace
} // namespace zel::frmw
