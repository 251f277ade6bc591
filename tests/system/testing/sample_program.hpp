// Runs a program of the inspection on a configuration file of the sample press, changed as a test needs it.
#pragma once

#include "platform/testing/files.hpp"
#include "platform/testing/process.hpp"

namespace zel::testing {

/// The text of a file in examples/press.
class SampleConfig {
public:
    explicit SampleConfig(const std::string& file);

    // `key` is a regular expression, so that ".*_ResV" reaches all components. Both throw if no key matches.
    SampleConfig& set(const std::string& key, const std::string& value);
    SampleConfig& remove(const std::string& key);
    /// Everywhere; `from` is a regular expression.
    SampleConfig& rename(const std::string& from, const std::string& to);

    const std::string& text() const { return mText; }

private:
    SampleConfig& replaceLine(const std::string& key, const std::string& line);

    std::string mText;
};

/// Runs in a folder of its own and flushes its log, which `printed` and `output` read.
class SampleProgram : private test::TempDir, public test::Process {
public:
    SampleProgram(const std::string& program, const std::string& applname, const SampleConfig& config,
                  std::vector<std::string> arguments = {}, const test::ProcessOptions& options = {});

    using TempDir::path;

    /// Runs the loop until `done` holds. Throws, with `what` and the end of the log, if it never does or the
    /// program ends.
    void await(const std::string& what, const std::function<bool()>& done);
};

/// For a failure message: whether the process runs, and the end of its log.
std::string describe(test::Process& process);

} // namespace zel::testing
