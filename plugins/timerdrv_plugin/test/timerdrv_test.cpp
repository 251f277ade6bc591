/*
 * Runs the clock component in a test host and checks it from both sides: as a client of its port,
 * which receives ticks and sets the time, and as an operator reading the panel. The fixture waits
 * until the component is idle before it connects and collects every tick in a list. Tests that set
 * the time rely on the gap between two ticks, since each tick reads the wall clock again.
 */
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

#include <cstdlib>

namespace {

using namespace std::chrono_literals;

// The destructor body runs while the host and the client still exist, and it undoes what a test
// did to the process clock.
struct Timerdrv : testing::Test {
    // Setting the time moves only this process's clock, never the machine's.
    Timerdrv() { setenv("VORN_WALL_CLOCK", "process", 1); }
    ~Timerdrv() override {
        // The time must be put back while the variable still limits the setting to this process.
        // With the variable removed first, the call would be aimed at the machine's clock.
        vorn::setLocalTime(vorn::localTimeOf(std::time(nullptr)));
        unsetenv("VORN_WALL_CLOCK");
    }

    test::Host host{R"(
        modules = ["timerdrv_plugin"]
        [timerdrv.clock]
        TimerPort = "clock"
        DateIf = "clock.date"
        TimeIf = "clock.time"
    )"};
    std::vector<std::int32_t> ticks;
    // Declared after the list it fills, so it is destroyed first and no callback can reach a list
    // that is gone.
    itimerdrv::Client clock{{.cbClock = [this](std::int32_t seconds) { ticks.push_back(seconds); }}};

    void SetUp() override {
        // The servers open only on the way to this state, so connecting earlier could find no
        // port. If the wait fails, the test body is skipped.
        ASSERT_TRUE(host.reaches("clock", "stIdle"));
        test::connect(clock, "clock");
    }
};

TEST_F(Timerdrv, GivesTheSystemSecondsAndTicksOnceASecond) {
    EXPECT_NEAR(clock.getClock().value(), vorn::wallNow(), 1);

    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(test::runUntil([&] { return ticks.size() == 3; }));
    const auto took = std::chrono::steady_clock::now() - start;
    // Three ticks enclose two full seconds, and the first one comes at some point within a second.
    // The span is thus between about 2 and 3 seconds, with some slack on both sides.
    EXPECT_GT(took, 1900ms);
    EXPECT_LT(took, 3500ms);
    EXPECT_NEAR(ticks.back(), vorn::wallNow(), 1);
    EXPECT_EQ(clock.getClock(), ticks.back());
}

TEST_F(Timerdrv, ShowsTodayAndTheTimeOnThePanel) {
    test::Operator panel;
    const vorn::LocalTime now = vorn::localNow();
    EXPECT_EQ(panel.text("clock.date").value(),
              fmt::format("{:04}:{:02}:{:02}", now.date.year, now.date.month, now.date.day));
    // Only the form is checked, because the seconds may move on between two readings.
    EXPECT_THAT(panel.text("clock.time").value(), testing::MatchesRegex("[0-2][0-9]:[0-5][0-9]:[0-5][0-9]"));
}

TEST_F(Timerdrv, SetsTheWallClockAndKeepsTheSettingUntilTheNextTick) {
    const vorn::LocalTime set{{2030, 1, 2}, {3, 4, 5}};
    // Starting right after a tick leaves almost a whole second in which the exact time can be read
    // back before the next tick replaces it.
    ASSERT_TRUE(test::runUntil([&] { return !ticks.empty(); }));
    // Emptied so that the wait further down ends with a tick sent after the setting.
    ticks.clear();
    EXPECT_EQ(test::answer(clock, clock.setDateTime(set.date, set.time)), 0);
    EXPECT_EQ(clock.getDateTime(), (itimerdrv::DateTime{set.date, set.time}));

    ASSERT_TRUE(test::runUntil([&] { return !ticks.empty(); }));
    // Only the date is compared, since the time of day has moved on by then.
    EXPECT_EQ(vorn::localTimeOf(ticks.back()).date, set.date);
    EXPECT_EQ(clock.getDateTime()->Date, set.date);
    test::Operator panel;
    EXPECT_EQ(panel.text("clock.date").value(), "2030:01:02");
}

TEST_F(Timerdrv, SetsTheClockFromSeconds) {
    const std::int32_t seconds = 1900000000; // 2030-03-17
    EXPECT_EQ(test::answer(clock, clock.setClock(seconds)), 0);
    EXPECT_EQ(clock.getClock(), seconds);
    EXPECT_EQ(clock.getDateTime()->Date, vorn::localTimeOf(seconds).date);
    EXPECT_NEAR(vorn::wallNow(), seconds, 1);
}

TEST_F(Timerdrv, AnswersATimeThatCannotBeSetWithMinusOne) {
    const std::time_t before = vorn::wallNow();
    // The thirtieth of February doesn't exist, so the request is refused and the clock has to run
    // on unchanged.
    EXPECT_EQ(test::answer(clock, clock.setDateTime({2031, 2, 30}, {1, 2, 3})), -1);
    EXPECT_NEAR(vorn::wallNow(), before, 1);
}

} // namespace
