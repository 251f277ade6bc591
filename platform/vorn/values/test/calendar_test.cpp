/*
 * Checks setting and reading the wall clock, once moved for this process alone and once as the
 * system's. The fixture selects the process clock through an environment variable, which must be
 * set before the clock functions are called. The system case runs in a forked child that first
 * drops its right to set the clock, and its exit status carries the verdict back.
 */
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

namespace vorn {
namespace {

constexpr int skipped = 77;

/// Takes CAP_SYS_TIME from this process for good; false if it still has it afterwards.
bool giveUpSettingTheClock() {
    // Version 3 of the interface fills two structures of 32 capabilities each, hence the array;
    // pid 0 means the caller.
    __user_cap_header_struct header{.version = _LINUX_CAPABILITY_VERSION_3, .pid = 0};
    __user_cap_data_struct data[2]{};
    if (syscall(SYS_capget, &header, data) != 0)
        return false;
    const auto bit = 1u << CAP_SYS_TIME;
    data[0].effective &= ~bit;
    data[0].permitted &= ~bit;
    data[0].inheritable &= ~bit;
    if (syscall(SYS_capset, &header, data) != 0 || syscall(SYS_capget, &header, data) != 0)
        return false;
    return (data[0].effective & bit) == 0;
}

struct ProcessClock : testing::Test {
    ProcessClock() { setenv("VORN_WALL_CLOCK", "process", 1); }
    ~ProcessClock() override { unsetenv("VORN_WALL_CLOCK"); }
};

TEST_F(ProcessClock, SettingTheTimeMovesThisProcessAndNotTheSystem) {
    // std::time() bypasses the process clock. Had the system itself moved to 2030, the difference
    // checked at the end would be far above 2 seconds.
    const std::time_t system = std::time(nullptr);
    ASSERT_EQ(setLocalTime({{2030, 1, 2}, {3, 4, 5}}), 0);
    const LocalTime now = localNow();
    EXPECT_EQ(now.date, (ymddate{2030, 1, 2}));
    EXPECT_GE(now.time, (hmstime{3, 4, 5}));
    EXPECT_LE(now.time, (hmstime{3, 4, 7}));
    EXPECT_EQ(localTimeOf(wallNow()).date, now.date);
    EXPECT_LE(std::time(nullptr) - system, 2);
}

TEST_F(ProcessClock, ATimeThatTheCalendarLacksIsRefusedAndChangesNothing) {
    const std::time_t before = wallNow();
    for (const LocalTime time : {LocalTime{{2030, 2, 30}, {12, 0, 0}}, LocalTime{{2030, 13, 1}, {12, 0, 0}},
                                 LocalTime{{2030, 1, 1}, {24, 0, 0}}, LocalTime{{2030, 1, 1}, {12, 60, 0}}})
        EXPECT_EQ(setLocalTime(time), -1) << toText(time.date) << " " << toText(time.time);
    EXPECT_LE(wallNow() - before, 2);
}

TEST(SystemClock, AProcessWithoutTheRightToSetItIsRefused) {
    // Dropping a capability cannot be undone, so only the child does it. It leaves by _exit() to
    // avoid running the test runner's exit handlers a second time.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        unsetenv("VORN_WALL_CLOCK");
        if (!giveUpSettingTheClock())
            _exit(skipped);
        // The present second, so that even a clock that took it would barely move.
        _exit(setLocalTime(localNow()) == -1 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == skipped)
        GTEST_SKIP() << "the process cannot give up CAP_SYS_TIME";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
} // namespace vorn
