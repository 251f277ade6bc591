// Whole channels as real processes, on the label web: the highest data rate that one holds, and whether a long run
// makes the processes grow. The trials are described on standard error.

#include "bench/instruction_set.hpp"
#include "bench/timing.hpp"
#include "examples/press/labelweb/label_web.hpp"
#include "tests/system/testing/line_client.hpp"
#include "tests/system/testing/press.hpp"

#include <unistd.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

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

/// The CPU time of each thread of the channel's processes, by tid.
class ThreadTimes {
public:
    struct Thread {
        std::string process, name;
        double seconds;
    };

    explicit ThreadTimes(Press& press) {
        for (const auto& [role, process] : press.processes())
            if (role != "broker" && role != "trigger")
                read(process->pid());
    }

    /// `channel_busy_<process>_<thread>`: the CPU time since `earlier` over `wall` seconds. A process's main thread
    /// is "main"; threads of one name are numbered in the order of their ids.
    std::vector<std::pair<std::string, double>> busySince(const ThreadTimes& earlier, double wall) const {
        std::map<std::pair<std::string, std::string>, int> named;
        for (const auto& [tid, thread] : mThreads)
            ++named[{thread.process, thread.name}];
        std::map<std::pair<std::string, std::string>, int> numbered;
        std::vector<std::pair<std::string, double>> shares;
        for (const auto& [tid, thread] : mThreads) {
            std::string label = fmt::format("channel_busy_{}_{}", thread.process, thread.name);
            if (const auto key = std::pair(thread.process, thread.name); named[key] > 1)
                label += fmt::format("_{}", numbered[key]++);
            const auto before = earlier.mThreads.find(tid);
            const double seconds = thread.seconds - (before == earlier.mThreads.end() ? 0 : before->second.seconds);
            shares.emplace_back(std::move(label), seconds / wall);
        }
        std::ranges::stable_sort(shares, {},
                                 [](const auto& share) { return share.first.substr(0, share.first.find('_', 13)); });
        return shares;
    }

private:
    void read(pid_t pid) {
        std::string process;
        std::ifstream(fmt::format("/proc/{}/comm", pid)) >> process;
        static const double ticks = double(sysconf(_SC_CLK_TCK));
        for (const auto& task : std::filesystem::directory_iterator(fmt::format("/proc/{}/task", pid))) {
            std::string stat;
            std::getline(std::ifstream(task.path() / "stat"), stat);
            const size_t open = stat.find('('), close = stat.rfind(')');
            if (open == stat.npos || close == stat.npos)
                continue; // the thread has just ended
            const pid_t tid = std::stoi(task.path().filename());
            std::string name = tid == pid ? "main" : stat.substr(open + 1, close - open - 1);
            std::ranges::replace_if(
                name, [](char c) { return !std::isalnum(static_cast<unsigned char>(c)); }, '_');
            std::istringstream fields(stat.substr(close + 1));
            std::string skipped;
            for (int field = 3; field < 14; ++field) // from the state to the major faults
                fields >> skipped;
            double user = 0, system = 0;
            fields >> user >> system;
            mThreads[tid] = {process, std::move(name), (user + system) / ticks};
        }
    }

    std::map<pid_t, Thread> mThreads;
};

struct Held {
    double linesPerSecond;
    std::vector<std::pair<std::string, double>> busy;
};

/// The last format that the log reports as skipped; -1 for none.
int32_t lastSkipped(const std::string& log) {
    constexpr std::string_view before = "format=", after = " was skipped";
    const size_t end = log.rfind(after);
    if (end == log.npos)
        return -1;
    const size_t number = log.rfind(before, end) + before.size();
    return std::stoi(log.substr(number, end - number));
}

/// Why the formats since the log had `logSize` were not all inspected; empty if they were. The results of those that
/// the log had already reported as skipped, which look unaligned, belong to the backlog of the learning.
std::string fault(Press& press, const LineClient& client, size_t logSize) {
    const std::string& output = press.ipm().output();
    const std::string log = output.substr(logSize);
    for (const char* text : {"lost frame", "was skipped"})
        if (log.find(text) != log.npos)
            return text;
    if (press.simulator().process().printed("full()"))
        return "frames vanished";
    const int32_t backlog = lastSkipped(output.substr(0, logSize));
    if (!std::ranges::all_of(client.results, [&](const izelresult::Result& result) {
            return result.Aligned || result.Format <= backlog;
        }))
        return "not aligned";
    if (client.results.back().Format - client.results.front().Format + 1 != std::ssize(client.results))
        return "missing result";
    return {};
}

/// Three good formats, played in turn.
void paintWeb(const test::TempDir& pictures) {
    labelweb::LabelWeb({.width = columns, .height = formatLines, .good = 3, .flawless = true}).write(pictures.path());
}

/// The lines per second really inspected while the camera was set to `rate`; nothing if the channel fell behind.
std::optional<Held> trial(const test::TempDir& pictures, double rate, Clock::duration duration) {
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
    const ThreadTimes early(press);
    const Clock::time_point start = Clock::now();
    while (Clock::now() < start + duration) {
        client.awaitFormats(10);
        if (const std::string reason = fault(press, client, logSize); !reason.empty()) {
            fmt::print(stderr, "  set to {:.0f} lines/s: {}\n", rate, reason);
            return std::nullopt;
        }
    }
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    const ThreadTimes late(press);
    const double delivered = double(client.results.size() - 1) * formatLines / elapsed.count();
    fmt::print(stderr, "  set to {:.0f} lines/s: held {:.0f} for {:.0f} s\n", rate, delivered, elapsed.count());
    return Held{delivered, late.busySince(early, elapsed.count())};
}

/// Short trials narrow the limit down; the figure comes from a long one at or below it.
Held highestRate() {
    const test::TempDir pictures;
    paintWeb(pictures);

    double held = 40'000, lost = 640'000;
    for (int step = 0; step < 5; ++step) {
        const double rate = std::sqrt(held * lost);
        (trial(pictures, rate, 3s) ? held : lost) = rate;
    }
    for (const double share : {1.0, 0.9, 0.8, 0.65, 0.5})
        if (auto delivered = trial(pictures, share * held, 20s))
            return std::move(*delivered);
    throw std::runtime_error("the channel held no rate for 20 s; is the machine busy?");
}

Held rateHeld(double rate) {
    const test::TempDir pictures;
    paintWeb(pictures);
    if (auto delivered = trial(pictures, rate, 20s))
        return std::move(*delivered);
    throw std::runtime_error(fmt::format("the channel did not hold {:.0f} lines/s", rate));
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

/// With the argument "rate" or "memory", only that is measured; "at" and a rate in lines a second holds that rate
/// for 20 s, as for a profiler.
int main(int argc, char** argv) try {
    bench::printInstructionSet("channel");
    const std::string_view only = argc > 1 ? argv[1] : "";
    if (only != "memory") {
        const double plain = memcpyLinesPerSecond();
        const Held held = only == "at" && argc > 2 ? rateHeld(std::stod(argv[2])) : highestRate();
        fmt::print("channel_vs_memcpy {:.3f}\nchannel_lines_per_s {:.0f}\n",
                   held.linesPerSecond / std::max(plain, memcpyLinesPerSecond()), held.linesPerSecond);
        for (const auto& [label, share] : held.busy)
            fmt::print("{} {:.3f}\n", label, share);
    }
    if (only != "rate" && only != "at")
        fmt::print("channel_rss_growth {:.3f}\n", residentGrowth());
} catch (const std::exception& error) {
    fmt::print(stderr, "channel_bench: {}\n", error.what());
    return 1;
}
