// Whole channels as real processes, on the label web: the highest data rate that one holds, and whether a long run
// makes the processes grow. The trials are described on standard error.

#include "bench/timing.hpp"
#include "examples/press/labelweb/label_web.hpp"
#include "tests/system/testing/line_client.hpp"
#include "tests/system/testing/press.hpp"

#include <cstring>
#include <fstream>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using zel::testing::LineClient;
using zel::testing::Press;

constexpr int columns = 4096;
constexpr int formatLines = 4000;
constexpr size_t lineBytes = 3 * columns;
constexpr int framePeriod = 5; ///< ms; the rate is set by the lines of a frame

void play(Press& press, const test::TempDir& pictures) {
    press.simulator().imageSet["DIRECTORY"] = pictures.path();
    press.simulator().setPeriod(framePeriod);
    press.simulator().start();
    press.startLine();
}

double memcpyLinesPerSecond() {
    const std::vector<char> from(lineBytes * formatLines, 1);
    std::vector<char> to(from.size());
    const auto [milliseconds] = bench::shortestTimes(20, [&] {
        std::memcpy(to.data(), from.data(), from.size());
        asm volatile("" : : "r"(to.data()) : "memory");
    });
    return formatLines / milliseconds * 1000;
}

/// Why the formats since the log had `logSize` were not all inspected; empty if they were.
std::string fault(Press& press, const LineClient& client, size_t logSize) {
    const std::string log = press.ipm().output().substr(logSize);
    for (const char* text : {"lost frame", "was skipped"})
        if (log.find(text) != log.npos)
            return text;
    if (press.simulator().process().printed("full()"))
        return "frames vanished";
    if (!std::ranges::all_of(client.results, &izelresult::Result::Aligned))
        return "not aligned";
    if (client.results.back().Format - client.results.front().Format + 1 != std::ssize(client.results))
        return "missing result";
    return {};
}

/// The lines per second really inspected while the camera was set to `rate`; nothing if the channel fell behind.
std::optional<double> trial(const test::TempDir& pictures, double rate, Clock::duration duration) {
    Press press(1, {.columns = columns,
                    .formatLines = formatLines,
                    .frameLines = int(rate * framePeriod / 1000),
                    .bufferedFormats = 12});
    play(press, pictures);
    LineClient client;
    client.startInspecting();
    client.awaitFormats(25); // learning is slower than inspecting; its backlog is not part of the trial
    client.results.erase(client.results.begin(), client.results.end() - 1);

    const size_t logSize = press.ipm().output().size();
    const Clock::time_point start = Clock::now();
    while (Clock::now() < start + duration) {
        client.awaitFormats(10);
        if (const std::string reason = fault(press, client, logSize); !reason.empty()) {
            fmt::print(stderr, "  set to {:.0f} lines/s: {}\n", rate, reason);
            return std::nullopt;
        }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const double delivered = double(client.results.size() - 1) * formatLines / elapsed.count();
    fmt::print(stderr, "  set to {:.0f} lines/s: held {:.0f} for {:.0f} s\n", rate, delivered, elapsed.count());
    return delivered;
}

/// Short trials narrow the limit down; the figure comes from a long one at or below it.
double highestRate() {
    const test::TempDir pictures;
    labelweb::LabelWeb({.width = columns, .height = formatLines, .good = 3, .flawless = true}).write(pictures.path());

    double held = 40'000, lost = 640'000;
    for (int step = 0; step < 5; ++step) {
        const double rate = std::sqrt(held * lost);
        (trial(pictures, rate, 3s) ? held : lost) = rate;
    }
    for (const double share : {1.0, 0.9, 0.8, 0.65, 0.5})
        if (const auto delivered = trial(pictures, share * held, 20s))
            return *delivered;
    throw std::runtime_error("the channel held no rate for 20 s; is the machine busy?");
}

double residentPages(const test::Process& process) {
    double total = 0, resident = 0;
    if (!(std::ifstream(fmt::format("/proc/{}/statm", process.pid())) >> total >> resident) || resident == 0)
        throw std::runtime_error("a process has ended");
    return resident;
}

/// Of the process that grows most, while defects come and go and their images are fetched.
double residentGrowth() {
    const test::TempDir pictures;
    labelweb::LabelWeb({.width = 1000, .height = 700, .good = 48}).write(pictures.path());
    Press press(2, {.columns = 540, .formatLines = 700, .frameLines = 350});
    play(press, pictures);
    LineClient client;
    client.startInspecting();

    const std::array processes{&press.ipm(0), &press.ipm(1), &press.ccm()};
    client.awaitFormats(200);
    std::vector<double> early;
    for (const test::Process* process : processes)
        early.push_back(residentPages(*process));
    client.awaitFormats(1800);
    client.awaitDefect();

    double growth = 0;
    for (size_t i = 0; i < processes.size(); ++i) {
        const double late = residentPages(*processes[i]);
        fmt::print(stderr, "  resident pages: {} after 200 formats, {} after 2000\n", early[i], late);
        growth = std::max(growth, late / early[i]);
    }
    return growth;
}

} // namespace

/// With the argument "rate" or "memory", only that is measured.
int main(int argc, char** argv) try {
    const std::string_view only = argc > 1 ? argv[1] : "";
    if (only != "memory") {
        const double plain = memcpyLinesPerSecond();
        const double rate = highestRate();
        fmt::print("channel_vs_memcpy {:.3f}\nchannel_lines_per_s {:.0f}\n",
                   rate / std::max(plain, memcpyLinesPerSecond()), rate);
    }
    if (only != "rate")
        fmt::print("channel_rss_growth {:.3f}\n", residentGrowth());
} catch (const std::exception& error) {
    fmt::print(stderr, "channel_bench: {}\n", error.what());
    return 1;
}
