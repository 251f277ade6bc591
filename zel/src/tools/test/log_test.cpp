/*
 * Checks the log from a statement's switch to the bytes in the file: listing and switching
 * locations, failures of the log-enable file, lines from several threads, and rotation of long
 * logs. The EnableFile tests work on the program's own log with a fresh file and a captured
 * output, while the others mostly use LogMan objects of their own. Some tests compute the line
 * numbers of their statements, so the distance between those lines is part of the test.
 */
#include "zel/src/tools/log.hpp"

#include "platform/os/log_rotation.hpp"
#include "platform/testing/files.hpp"
#include "zel/src/tools/debug.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <filesystem>
#include <regex>
#include <sys/wait.h>
#include <unistd.h>

namespace zel::tools {
namespace {

using namespace ::testing;

struct EnableFile : Test {
    EnableFile() { zelLogMan.setEnableFileName(file); }

    void edit(const std::string& pattern, const std::string& replacement) const {
        test::writeFile(file, std::regex_replace(test::readFile(file), std::regex(pattern), replacement));
    }
    // The tail of a record without its state, so that a test can put any state in front, both in
    // expected text and in patterns for edit().
    static std::string record(int line) { return fmt::format(" = {} : {}", __FILE__, line); }

    test::TempDir dir;
    const std::string file = dir / "app_logEnable.txt";
    testing::LogCapture log{logSTARTUP};
};

TEST_F(EnableFile, ListsEachLocationOnceAndSwitchesItWhileRunning) {
    int evaluated = 0;
    // The three statements must stay two, three and four lines below this one. A line inserted in
    // between breaks the expected records.
    const int first = __LINE__ + 2;
    const auto run = [&] {
        ZEL_LOG(ERROR) << "error";
        ZEL_LOG(DEBUG4) << "detail " << ++evaluated;
        ZEL_LOG_AT(logDEBUG2, SourceLocation::current()) << "middle";
    };
    // Two runs print the error twice but must list each location once.
    run();
    run();
    EXPECT_THAT(log.lines(), ElementsAre("ERROR:\terror", "ERROR:\terror"));
    EXPECT_EQ(test::readFile(file),
              fmt::format("default logging level = STARTUP\n"
                          "(ERROR, WARNING, STARTUP, INFO, DEBUG, DEBUG1, DEBUG2, DEBUG3, DEBUG4)\n\n"
                          "DEFAULT  : default logging\nDISABLED : disabled logging\n"
                          "ENABLED  : enabled logging\n\nDEFAULT{}\nDEFAULT{}\nDEFAULT{}\n",
                          record(first), record(first + 1), record(first + 2)));

    // Each edit tests a separate path: the first statement is disabled despite its severity, the
    // second is enabled above the level in a record without blanks, and the third passes by the
    // new default DEBUG2. The CRLF endings must not disturb the reading.
    edit("= STARTUP", "= DEBUG2");
    edit("DEFAULT" + record(first), "DISABLED" + record(first));
    edit("DEFAULT" + record(first + 1), fmt::format("ENABLED={}:{}", __FILE__, first + 1));
    edit("\n", "\r\n");
    zelLogMan.ReadEnableFile();
    // Drops what the reading itself logged.
    log.clear();
    run();
    // "detail 1" proves that the two earlier runs did not evaluate the operands of the disabled
    // statement.
    EXPECT_THAT(log.lines(), ElementsAre("DEBUG4:\tdetail 1", "DEBUG2:\tmiddle"));
}

TEST_F(EnableFile, ABadRecordEndsTheReadingAndKeepsWhatCameBefore) {
    EXPECT_THROW(zelLogMan.ReadEnableFile(), std::runtime_error);
    // Points at the statement that logs "before", four lines down; the one for "after" must follow
    // directly. Its record comes after the bad one and is therefore not applied.
    const int line = __LINE__ + 4;
    dir.write(file, fmt::format("default logging level = info\nENABLED{}\nON = a : 1\nENABLED{}\n", record(line),
                                record(line + 1)));
    EXPECT_THROW(zelLogMan.ReadEnableFile(), std::logic_error);
    ZEL_LOG(DEBUG) << "before";
    ZEL_LOG(DEBUG) << "after";
    EXPECT_THAT(log.lines(),
                ElementsAre(HasSubstr("fopen"), HasSubstr("Unknown logging level 'info'"), "DEBUG:\tbefore"));
    EXPECT_EQ(zelLogMan.ReportingLevel(), logINFO);
}

TEST_F(EnableFile, OneThatCannotBeWrittenIsReportedOnce) {
    zelLogMan.setEnableFileName(dir / "missing/file.txt");
    ZEL_LOG(ERROR) << "one";
    ZEL_LOG(ERROR) << "two";
    // Both statements are new locations and try to open the file, but the failure is reported
    // once. The report comes first because a statement registers before it writes its line.
    EXPECT_THAT(log.lines(), ElementsAre("ERROR:\tEnablerFile::open_w() fopen failed", "ERROR:\tone", "ERROR:\ttwo"));
}

TEST(Log, EachLogListsTheLineOfItsOwnReading) {
    test::TempDir dir;
    // Both logs run the same statement in log.cpp, and each must list it in its own file. The file
    // written below holds just a header; registering that statement rewrites it with a record.
    static LogMan first, second;
    for (LogMan* log : {&first, &second}) {
        const std::string file = dir / (log == &first ? "first.txt" : "second.txt");
        dir.write(file, "default logging level = STARTUP\n");
        log->setSink([](const std::string&) {});
        log->setEnableFileName(file);
        log->ReadEnableFile();
        EXPECT_THAT(test::readFile(file), HasSubstr("DEFAULT = zel/src/tools/log.cpp : ")) << file;
    }
}

TEST(Log, LinesOfSeveralThreadsReachTheFileWhole) {
    test::TempDir dir;
    static LogMan own;
    own.setEnableFileName("");
    own.setLogFileName(dir / "log");
    std::vector<std::jthread> threads;
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([] {
            for (int n = 0; n < 50; ++n)
                ZEL_LOG_TO(own, logWARNING) << "a" << ' ' << "b";
        });
    // Destroying the jthreads joins them, so all 4 * 50 = 200 lines are written before the flush.
    threads.clear();
    own.flush();
    EXPECT_THAT(test::readFile(dir / "log"), MatchesRegex("([0-9]{6,} WARNING:\ta b\n){200}"));
}

// What a press that runs for months relies on: whether the log goes to the file of `-o` or standard output was sent
// to a file (as a launcher does), it stays within twice its limit, and the newest lines are in the file of its name.
TEST(Log, ALongRunKeepsTheLogFileWithinItsLimit) {
    constexpr std::uint64_t limit = 64 << 20; // as docs/logging.md gives it
    const std::string payload(4000, 'f');
    // 2.5 * 67108864 / 4000 gives 41943 lines, whose payload alone fills two and a half limits.
    const int lines = static_cast<int>(5 * limit / 2 / payload.size()); // the file is begun anew twice
    const auto run = [&](LogMan& log) {
        log.setEnableFileName("");
        for (int n = 0; n < lines; ++n)
            FILELog(log).Get(logSTARTUP) << "identifyFormat(" << n << ") " << payload;
        log.flush();
    };
    for (const bool standardOutput : {false, true}) {
        SCOPED_TRACE(standardOutput ? "standard output" : "-o");
        test::TempDir dir;
        const std::filesystem::path file = dir / "ipm0.log";
        if (!standardOutput) {
            static LogMan own;
            own.setLogFileName(file);
            run(own);
        } else if (const pid_t child = ::fork(); child == 0) {
            const int output = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            ::dup2(output, STDOUT_FILENO);
            ::dup2(output, STDERR_FILENO);
            os::keepStandardStreams(); // as every program does before main
            LogMan own;
            run(own);
            // Written straight to stderr after the rotations, this must land at the end of the
            // newest file, not in an older one.
            std::fputs("last words\n", stderr);
            ::_exit(0);
        } else {
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            // Waiting for the child ensures that the files are complete before they are examined.
            ASSERT_EQ(status, 0);
        }
        const std::filesystem::path older = dir / "ipm0.log.1";
        ASSERT_TRUE(std::filesystem::exists(older));
        EXPECT_FALSE(std::filesystem::exists(dir / "ipm0.log.2"));
        // The slack of limit / 32 is 2 MiB, so each file may reach 66 MiB.
        for (const std::filesystem::path& kept : {file, older})
            EXPECT_LE(std::filesystem::file_size(kept), limit + limit / 32) << kept;
        const std::string newest = test::readFile(file);
        EXPECT_THAT(newest, HasSubstr(fmt::format("identifyFormat({}) {}\n", lines - 1, payload)));
        // The pattern spans the whole file, so a line cut in two by the rotation would fail it.
        EXPECT_THAT(newest, MatchesRegex(fmt::format("([0-9]{{6,}} STARTUP:\tidentifyFormat\\([0-9]+\\) f+\n)+{}",
                                                     standardOutput ? "last words\n" : "")));
    }
}

TEST(Diagnostics, AreWrittenWithTheirPrefixUpToTheLevel) {
    test::TempDir dir;
    // Before debug_init() there is no file, and the call returns 0.
    EXPECT_EQ(debug_diagn(1, "no file\n"), 0);
    debug_init((dir / "diag").c_str());
    EXPECT_EQ(debug_level_set(4), 6);
    for (int level : {-1, 1, 4, 5})
        debug_diagn(level, "%d\n", level);
    debug_term();
    // With level 4, the message of level 5 is left out. Level 1 gets a prefix, while -1 and 4 are
    // written as they are.
    EXPECT_EQ(test::readFile(dir / "diag"), "-1\nERROR\t1\n4\n");
}

} // namespace
} // namespace zel::tools
