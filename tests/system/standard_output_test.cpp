// What a program logs to its standard output reaches a pipe line by line while it runs, as a reader that watches
// the program (a terminal's pager, a launcher, journald) needs; a buffer that is written only at the end hides it.
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

namespace {

TEST(StandardOutput, EveryProgramWritesEachLineToAPipeAsItComes) {
    const test::TempDir folder;
    for (const char* sample : {"ipm0.cfg", "ccm.cfg"})
        folder.write(sample, test::readFile(test::sourceDir() / "examples/press" / sample));
    folder.write("chatter.toml", "modules = ['chatter_plugin']\n[chatter.talk]\nLines = 1\n");
    const std::string port = std::to_string(test::freePort());
    const struct {
        std::string program;
        std::vector<std::string> arguments;
        std::string line; ///< a whole line that comes after the program's start-up has flushed its output
    } cases[] = {
        {"ipmproc", {"-a", "ipm0", "-c", "ipm0.cfg"}, "STARTUP:\talignment.attachreq spAlgCtrl()\n"},
        {"ccmproc", {"-a", "ccm", "-c", "ccm.cfg"}, "STARTUP:\t==>MultiLiveView::attachreq(2)\n"},
        {"vornhost", {"-a", "chatter", "-m", test::libDir(), "-b"}, "chatter: started\n"},
        {"brokerhost",
         {"-i", "127.0.0.1", "-p", port, "-b"},
         "srbsvr: domain srb, listening on 127.0.0.1:" + port + "\n"},
    };
    for (const auto& [program, arguments, line] : cases) {
        SCOPED_TRACE(program);
        test::Process process(
            program, arguments,
            {.environment = {{"VORN_BROKER", std::nullopt}}, .folder = folder.path(), .outputThroughPipe = true});
        EXPECT_TRUE(process.waitForLine(line) && process.running()) << process.output() << process.errors();
    }
}

// A program started with its standard streams closed, as some launchers do, runs as if they went to /dev/null: what
// it prints goes nowhere, rather than into the file or descriptor that took the stream's number, or ends it.
TEST(StandardOutput, AProgramStartedWithItsStandardStreamsClosedRunsAsIfTheyWentToDevNull) {
    const test::TempDir folder;
    folder.write("chatter.toml", "modules = ['chatter_plugin']\n[chatter.talk]\nLines = 1\n");
    const auto closed = [&](const std::string& program, const std::vector<std::string>& arguments) {
        std::vector<std::string> words{"-c", "exec \"$0\" \"$@\" <&- >&- 2>&-", test::binDir() / program};
        words.insert(words.end(), arguments.begin(), arguments.end());
        return std::make_unique<test::Process>("sh", words, test::ProcessOptions{.folder = folder.path()});
    };
    // The usage line that a wrong option prints.
    EXPECT_EQ(closed("vornhost", {"-x"})->wait(), 1);
    EXPECT_EQ(closed("brokerhost", {"-x"})->wait(), 255);

    const auto host = closed("vornhost", {"-a", "chatter", "-m", test::libDir()});
    const auto standard = [&](int descriptor) {
        std::error_code gone;
        return std::filesystem::read_symlink(fmt::format("/proc/{}/fd/{}", host->pid(), descriptor), gone);
    };
    EXPECT_TRUE(test::waitFor([&] {
                    return !host->running() ||
                           (standard(0) == "/dev/null" && standard(1) == "/dev/null" && standard(2) == "/dev/null");
                }) &&
                host->running());
}

// Programs that a shell runs one after another with one redirection share the log file, whose first one they all find
// open: each goes on in the file that an earlier one began anew, so the log stays two files within the bound, which
// hold the newest of all that the programs wrote, and nothing of it goes into a file that is gone.
TEST(StandardOutput, ProgramsThatShareALogFileKeepItToTwoFilesWithinTheBound) {
    constexpr int limit = 16 << 10, runs = 40; // canloader's usage text is about 2.4 KiB
    const test::TempDir folder;
    const auto canloader = test::binDir() / "canloader";
    test::Process usage(canloader);
    ASSERT_EQ(usage.wait(), 0);
    test::Process shell(
        "sh",
        {"-c", "i=0; while [ $i -lt $1 ]; do \"$0\"; i=$((i+1)); done >shared.log", canloader, std::to_string(runs)},
        {.environment = {{"VORN_LOG_LIMIT", std::to_string(limit)}}, .folder = folder.path()});
    ASSERT_EQ(shell.wait(), 0);

    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        files.push_back(entry.path().filename());
        EXPECT_LE(entry.file_size(), limit + limit / 32) << files.back();
    }
    std::sort(files.begin(), files.end());
    ASSERT_EQ(files, (std::vector<std::string>{"shared.log", "shared.log.1"}));
    std::string all;
    for (int run = 0; run < runs; ++run)
        all += usage.output();
    const std::string kept =
        test::readFile(folder.path() / "shared.log.1") + test::readFile(folder.path() / "shared.log");
    EXPECT_GT(kept.size(), std::size_t(limit));
    EXPECT_TRUE(all.ends_with(kept)) << kept;
}

} // namespace
