/*
 * Runs real `sh` children to check what Process hands to them and what it reports back.
 */
#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"

#include <gtest/gtest.h>

namespace test {
namespace {

TEST(Process, GetsItsSurroundingsAndReportsItsOutputAndStatus) {
    const TempDir folder;
    folder.write("sub/file", "from file,");
    // `cat` shows the working folder and the input; the removed HOME expands to nothing, which
    // leaves "set".
    Process shell(
        "sh", {"-c", "cat sub/file -; echo $WORD$HOME >&2; exit 3"},
        {.environment = {{"WORD", "set"}, {"HOME", std::nullopt}}, .folder = folder.path(), .input = "typed"});
    EXPECT_EQ(shell.wait(), 3);
    EXPECT_EQ(shell.output(), "from file,typed");
    EXPECT_EQ(shell.errors(), "set\n");
    // The child has ended, so this returns without waiting out the limit.
    EXPECT_FALSE(shell.waitForLine("never printed"));
}

TEST(Process, IsEndedByASignal) {
    // `exec` puts sleep in the shell's place, so the signal reaches it directly.
    Process shell("sh", {"-c", "echo up; exec sleep 100"});
    ASSERT_TRUE(shell.waitForLine("up"));
    EXPECT_EQ(shell.stop(), 128 + SIGTERM);
}

} // namespace
} // namespace test
