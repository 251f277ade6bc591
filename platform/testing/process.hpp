// A child process of a test, with its output captured.
#pragma once

#include "platform/os/descriptor.hpp"
#include "platform/testing/wait.hpp"

#include <csignal>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test {

struct ProcessOptions {
    /// Changes to the test's own environment; `std::nullopt` removes a variable.
    std::map<std::string, std::optional<std::string>> environment;
    /// The working folder; by default the test's.
    std::filesystem::path folder;
    /// All that the process finds on its standard input.
    std::string input;
    /// Standard output goes to a pipe, as to a reader that takes each line as it comes; else to a file.
    bool outputThroughPipe = false;
};

/// The child is killed by the destructor, and when the thread that started it ends in any way.
class Process {
public:
    /// `program` is a program of this build, else a path or a name on the PATH. Throws if there is none.
    explicit Process(const std::string& program, const std::vector<std::string>& arguments = {},
                     const ProcessOptions& options = {});
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;
    ~Process();

    int pid() const { return pid_; }
    bool running() { return !exitStatus(); }
    /// The exit code, or 128 plus the number of the signal that ended it; nothing while it runs.
    std::optional<int> exitStatus();
    /// Waits for the end and returns `exitStatus`.
    std::optional<int> wait(std::chrono::milliseconds limit = patience);

    void signal(int number);
    /// Sends a signal and waits for the end.
    std::optional<int> stop(int number = SIGTERM);
    void kill() { stop(SIGKILL); }

    /// Standard output so far.
    std::string output() const;
    /// Standard error so far.
    std::string errors() const;
    /// Whether `text` has appeared on either stream, at least `times` times.
    bool printed(std::string_view text, int times = 1) const;
    /// Waits until `text` has appeared on either stream; false if the process ends without it.
    [[nodiscard]] bool waitForLine(std::string_view text, std::chrono::milliseconds limit = patience);

private:
    os::Descriptor output_;
    os::Descriptor errors_;
    int pid_ = -1;
    std::optional<int> status_;
    std::jthread pipeReader_; ///< copies the pipe of `outputThroughPipe` into `output_` until the child ends
};

} // namespace test
