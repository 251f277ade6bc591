/*
 * Checks what Profiler writes to its file and what the scoped timers TimedLock and ProfileTimer
 * log. The output file and the switch are static, shared by all profilers, so the first test
 * switches profiling off again at its end. LogCapture has to exist before the timed code, as the
 * warnings are read back from it.
 */
#include "zel/src/tools/profiler.hpp"

#include "platform/testing/files.hpp"
#include "zel/src/tools/testing/log_capture.hpp"
#include "zel/src/tools/timed_lock.hpp"

#include <gmock/gmock.h>

namespace zel::tools {
namespace {

using namespace ::testing;

TEST(Profiler, PrintsItsEntriesByNameOnlyWhileEnabled) {
    testing::LogCapture log;
    test::TempDir dir;
    Profiler::setOutfile(dir / "prof.txt");
    Profiler profiler("P");
    profiler.create("used");
    profiler.create("idle");
    const auto measure = [&] {
        profiler.start("used");
        profiler.stop("used");
    };
    measure();
    // Must write nothing: the text expected below holds a single listing.
    Profiler::printList();
    Profiler::setEnable(true);
    measure();
    measure();
    profiler.stop("idle");
    profiler.start("other");
    Profiler::printList();
    Profiler::setEnable(false);

    // A count of 2 leaves out the measure() made while disabled. Entries are sorted, so idle
    // precedes used.
    EXPECT_THAT(test::readFile(dir / "prof.txt"),
                MatchesRegex("\nProfiler: P\n  intervall name [^\n]*count\n-{81}\n"
                             "  idle {27}:      0.00000     0.00000     0.00000         0\n"
                             "  used {27}:[ 0-9.]* 2\n-{81}\n"));
    EXPECT_THAT(log.lines(),
                ElementsAre("WARNING:\tidle.stop() Not started!", "WARNING:\tProfiler(P).start() Can't find 'other'!"));
}

TEST(TimedLock, ReportsWaitAndHoldAboveTheLimitUnderTheNameOfItsStatement) {
    testing::LogCapture log;
    std::mutex mutex;
    { TimedLock patient(mutex, ProfileTimer::noLimit); }
    // The + 1 points at the strict lock, so it must stay on the very next line. Its limit of -1
    // makes even 0 ms too long.
    const std::string name = fmt::format("WARNING:\t{}:{}", __FILE__, __LINE__ + 1);
    { TimedLock strict(mutex, -1); }
    { ProfileTimer scoped("scoped", true, -1); }
    EXPECT_THAT(log.lines(), ElementsAre(StartsWith(name + "acq.stop() t="), StartsWith(name + "rel.stop() t="),
                                         MatchesRegex("WARNING:\tscoped.stop\\(\\) t=.*ms prio=0")));
}

} // namespace
} // namespace zel::tools
