#include "platform/testing/process.hpp"
#include "platform/testing/unique.hpp"
#include "plugins/common/testing/press_host.hpp"

#include <fmt/core.h>
#include <gmock/gmock.h>

#include <random>
#include <sstream>
#include <thread>

namespace {

using namespace std::chrono_literals;

constexpr auto configuration = R"(
    modules = ["dataman_plugin", "committer_plugin"]
    [dataman.db]
    DataStore = "."
    DataBase = "database"
    [committer.committer]
    scpData = "database"
)";

/// The numbers on the last whole line that starts with `word`.
std::vector<int> numbersAfter(const std::string& word, std::string output) {
    output.resize(output.rfind('\n') + 1);
    const size_t start = output.rfind(word) + word.size();
    std::istringstream line(output.substr(start, output.find('\n', start) - start));
    return {std::istream_iterator<int>(line), {}};
}

TEST(Durability, AfterKillEveryAnsweredCommitIsThereAndNoneIsTorn) {
    // A killed process loses nothing that the kernel has, so a folder in memory shows the same, four times as fast.
    if (std::filesystem::is_directory("/dev/shm"))
        setenv("TMPDIR", "/dev/shm", 0);
    const test::SampleStore store(R"(
        [Job.Counter]
        columns = ["Count:int32", "Picture:image"]
        rows = [{Count = 0}]
    )");
    store.write("vornhost.toml", configuration);
    const vorn::Mstr arguments{"-m", test::libDir(), "-s", fmt::format("127.0.0.1:{}", test::freePort())};

    std::mt19937 random(1);
    int answered = 0;
    int interrupted = 0;
    for (int round = 0; round < 200; ++round) {
        test::Process host("vornhost", arguments, {.folder = store.path()});
        ASSERT_TRUE(host.waitForLine("found")) << "round " << round << ": " << host.errors();
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(host.waitForLine("committed")) << host.output();
        // Not a wait, but the random moment: somewhere within the time that a commit has just taken.
        const auto commitTime = std::chrono::steady_clock::now() - start + 2ms;
        std::this_thread::sleep_for(commitTime * std::uniform_real_distribution()(random));
        host.kill();

        const std::vector<int> found = numbersAfter("found", host.output());
        ASSERT_THAT(found, testing::AllOf(testing::SizeIs(4), testing::Each(found.at(0)))) << "round " << round;
        ASSERT_THAT(found[0], testing::AnyOf(answered, answered + 1)) << "round " << round;
        ASSERT_FALSE(host.printed("refused")) << host.output();
        answered = numbersAfter("committed", host.output()).at(0);
        interrupted += exists(store / ".journal");
    }
    fmt::print("{} commits; {} kills left one half applied\n", answered, interrupted);
    EXPECT_GT(interrupted, 0) << "no kill has put the recovery to the test";
}

} // namespace
