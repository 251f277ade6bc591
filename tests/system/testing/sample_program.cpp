/*
 * Turns a sample configuration into a running program: the file is read as text, edited line by
 * line with regular expressions, written to a temporary folder and passed on the command line.
 * Edits affect only the text in memory, so the sample stays as it is, and they must come before
 * the program is made.
 */
#include "tests/system/testing/sample_program.hpp"

#include "platform/vorn/testing/loop.hpp"

#include <regex>

namespace zel::testing {
namespace {

std::vector<std::string> commandLine(const std::string& applname, const std::filesystem::path& config,
                                     std::vector<std::string> arguments) {
    arguments.insert(arguments.end(), {"-a", applname, "-c", config.string(), "-f"});
    return arguments;
}

} // namespace

SampleConfig::SampleConfig(const std::string& file)
    : mText(test::readFile(test::sourceDir() / "examples/press" / file)) {}

SampleConfig& SampleConfig::set(const std::string& key, const std::string& value) {
    // `$1` puts back the key that matched, so ".*_ResV" keeps each component's own name. A dollar
    // sign in `value` would be read as such a reference too.
    return replaceLine(key, "\n$1 = " + value + ";");
}

SampleConfig& SampleConfig::remove(const std::string& key) {
    return replaceLine(key, "");
}

SampleConfig& SampleConfig::rename(const std::string& from, const std::string& to) {
    // Unlike `set` and `remove`, this passes silently when nothing matches.
    mText = std::regex_replace(mText, std::regex(from), to);
    return *this;
}

SampleConfig& SampleConfig::replaceLine(const std::string& key, const std::string& line) {
    // The parentheses keep alternatives such as "A|B" between the line break and the equals sign.
    // The key must follow a line break, and the match runs to the end of that line.
    const std::regex pattern("\n(" + key + ") *=.*");
    if (!std::regex_search(mText, pattern))
        throw std::invalid_argument("the sample has no key " + key);
    mText = std::regex_replace(mText, pattern, line);
    return *this;
}

namespace {

test::ProcessOptions inFolder(test::ProcessOptions options, const std::filesystem::path& folder) {
    options.folder = folder;
    return options;
}

} // namespace

// The temporary folder is the first base, so it exists when the configuration is written for
// Process, and it is removed only after the process object is gone.
SampleProgram::SampleProgram(const std::string& program, const std::string& applname, const SampleConfig& config,
                             std::vector<std::string> arguments, const test::ProcessOptions& options)
    : Process(program, commandLine(applname, write(applname + ".cfg", config.text()), std::move(arguments)),
              inFolder(options, TempDir::path())) {}

void SampleProgram::await(const std::string& what, const std::function<bool()>& done) {
    // The end of the program also ends the wait. `done` is then asked again, as the program may
    // have achieved it before it ended.
    if (test::runUntil([&] { return done() || !running(); }) && done())
        return;
    throw std::runtime_error(fmt::format("waited in vain for {}; the program {}", what, describe(*this)));
}

std::string describe(test::Process& process) {
    constexpr size_t shown = 6000;
    const std::string log = process.output();
    // Of a log of 10000 characters the last 6000 are shown; a shorter one is shown whole. The exit
    // status is read only once the process has ended.
    return fmt::format("{}:\n{}{}",
                       process.running() ? "runs" : fmt::format("has ended with {}", *process.exitStatus()),
                       log.substr(log.size() - std::min(log.size(), shown)), process.errors());
}

} // namespace zel::testing
