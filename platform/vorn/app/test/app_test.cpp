/*
 * Drives the application's life within the test process: signals raised for real, exceptions, a
 * second application and refused settings. App records the calls it gets in order, so a test can
 * compare them as one text. Each App that becomes `instance` clears the framework's state when it
 * goes out of scope, which lets the next one start afresh.
 */
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/app/uuid.hpp"
#include "platform/vorn/loop/loop.hpp"

#include <csignal>
#include <gmock/gmock.h>

namespace vorn {
namespace {

struct App : vornApp {
    explicit App(std::function<void()> startup = {}) : startup(std::move(startup)) {}
    void OnStartup() override { startup(); }
    void OnShutdown() override { calls += "shutdown;"; }
    // Replaces the version that ends the process, so the test can go on after SIGHUP.
    void OnExit() override { calls += "exit;"; }

    std::function<void()> startup;
    std::string calls;
};

TEST(VornApp, SignalsEndTheLoopThroughOnShutdown) {
    // SIGHUP may be inherited as ignored, for instance under nohup; the test needs the default.
    std::signal(SIGHUP, SIG_DFL);
    for (const int number : {SIGINT, SIGTERM, SIGHUP}) {
        // Raised in OnStartup, before the loop runs, so the signal must still be noticed once it
        // does.
        App app([&] { std::raise(number); });
        ASSERT_EQ(app.init("test", "", nullptr, nullptr, nullptr), 0);
        platform_mainloop();
        EXPECT_EQ(app.calls, number == SIGHUP ? "shutdown;exit;" : "shutdown;");
    }
}

TEST(VornApp, AnExceptionFromOnStartupReachesTheCaller) {
    App app([] { throw std::runtime_error("bad configuration"); });
    app.init({.applname = "test"});
    EXPECT_THROW(platform_mainloop(), std::runtime_error);
    // The exception skips OnShutdown as well, so nothing is recorded.
    EXPECT_EQ(app.calls, "");
}

TEST(VornApp, OnlyTheFirstApplicationIsTheInstance) {
    {
        App first;
        first.init({.applname = "first"});
        // The refused temporary is destroyed at the end of this statement, which must not
        // unregister `first`.
        EXPECT_EQ(App().init({.applname = "second"}), -1);
        EXPECT_EQ(vornApp::instance, &first);
    }
    EXPECT_EQ(vornApp::instance, nullptr);
}

TEST(VornApp, AnUnknownBackEndAndAMalformedBrokerAddressAreRefused) {
    EXPECT_EQ(App().init({.srbsvr = "pc:port"}), -1);
    EXPECT_EQ(vornapp_setuif("motif"), -1);
    EXPECT_EQ(vornapp_getuif(), "");
}

TEST(PlatformUuid, IsRandomAndInItsUsualForm) {
    const std::string first = platform_uuid();
    // The fixed 4 is the UUID's version, and [89ab] holds the two bits of its variant.
    EXPECT_THAT(first, testing::MatchesRegex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}"));
    EXPECT_NE(platform_uuid(), first);
}

} // namespace
} // namespace vorn
