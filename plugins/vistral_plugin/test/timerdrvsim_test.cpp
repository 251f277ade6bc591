/*
 * Steps a manual clock instead of waiting to check the timer drive simulator. The clock value is 0
 * until the first tick after one second; a date, time or clock value set by the client then shows
 * on the port and the panel until the next tick replaces it.
 */
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/panel/testing/operator.hpp"
#include "platform/vorn/testing/ports.hpp"
#include "platform/vorn/values/text.hpp"

#include <gmock/gmock.h>

namespace {

using namespace std::chrono_literals;

TEST(Timerdrvsim, ItTellsThePcsTimeOnceASecondAndASettingOnlyUntilTheNextTick) {
    vorn::ManualClock clock;
    test::Host host{R"(modules = ['vistral_plugin']
        [timerdrvsim.clock]
        TimerPort = 'clock'
        DateIf = 'clock.date'
        TimeIf = 'clock.time')"};
    int ticks = 0;
    itimerdrv::Client driver{{.cbClock = [&](std::int32_t) { ++ticks; }}};
    test::connect(driver, "clock");
    EXPECT_EQ(driver.getClock(), 0);
    clock.advance(1000ms);
    EXPECT_EQ(ticks, 1);
    // An empty reading counts as 0 and fails here too.
    EXPECT_GT(driver.getClock().value_or(0), 0);

    ASSERT_EQ(test::answer(driver, driver.setDateTime({2001, 2, 3}, {4, 5, 6})), 0);
    ASSERT_EQ(test::answer(driver, driver.setClock(5)), 0);
    test::Operator panel;
    EXPECT_EQ(panel.text("clock.date").value(), vorn::toText(vorn::ymddate{2001, 2, 3}));
    EXPECT_EQ(panel.text("clock.time").value(), vorn::toText(vorn::hmstime{4, 5, 6}));
    EXPECT_EQ(driver.getDateTime()->Date, (vorn::ymddate{2001, 2, 3}));
    // One more second brings the tick that overwrites both the date of 2001 and the clock value 5.
    clock.advance(1000ms);
    EXPECT_NE(driver.getDateTime()->Date, (vorn::ymddate{2001, 2, 3}));
    EXPECT_NE(driver.getClock(), 5);
}

} // namespace
