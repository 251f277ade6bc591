// The `main` that all component programs share: command line, logs, profiler, crash handlers and main loop.
#pragma once

#include "platform/vorn/app/app.hpp"
#include "zel/src/tools/log.hpp"

#include <map>
#include <memory>
#include <vector>

namespace zel::frmw {

struct Option {
    enum class Value { None, Text, Integer };

    const char* names; ///< "long,s" or "long"
    Value value;
    const char* help;
};

/// The options that `runProgram` acts on, where a program's table has them.
namespace option {
// clang-format off
inline constexpr Option help    {"help,?",     Option::Value::None,    "produce help message"};
inline constexpr Option applname{"applname,a", Option::Value::Text,    "set name of application"};
inline constexpr Option cfgname {"cfgname,c",  Option::Value::Text,    "set name of cfg-file"};
inline constexpr Option debug   {"debug,d",    Option::Value::Integer, "set debug level"};
inline constexpr Option imgdebug{"imgdebug,i", Option::Value::Integer, "set debug level for pixkit"};
inline constexpr Option output  {"output,o",   Option::Value::Text,    "output file name for logging"};
inline constexpr Option profout {"profout,p",  Option::Value::Text,    "output file name for profiling"};
inline constexpr Option profena {"profena,e",  Option::Value::None,    "enable profiling"};
inline constexpr Option flushout{"flushout,f", Option::Value::None,    "flush every output line"};
// clang-format on
} // namespace option

struct Program {
    std::string applname; ///< the default
    std::string cfgname;  ///< the default
    std::string caption;  ///< of the help text
    /// "ipm version ". Empty for a program that writes no lines about its version, its machine and its end.
    std::string versionPrefix;
    std::string versionKeyword = "$HeadURL$"; ///< for parseSvnTag
    tools::TLogLevel level = tools::logSTARTUP;
    /// Without `imgdebug` among them, the image layer gets no log.
    std::vector<Option> options{option::help,     option::applname, option::cfgname, option::debug,
                                option::imgdebug, option::output,   option::profena, option::flushout};
    std::string exceptionLead = "main(): An exception occurred (";
};

struct CommandLine {
    std::string applname;
    std::string cfgname;
    /// The options that were given, by long name; one without a value has the empty text.
    std::map<std::string, std::string> options;

    bool has(const std::string& name) const { return options.contains(name); }
    /// Empty if the option was not given.
    std::string value(const std::string& name) const { return has(name) ? options.at(name) : ""; }
};

using MakeApp = std::function<std::unique_ptr<vorn::vornApp>(const CommandLine&)>;

/// Ends the process: with 0 after the main loop, 1 after the help text or an unreadable configuration, 2 after a
/// std::exception, 3 after any other. The components and their threads run to the last, so no static is destroyed.
[[noreturn]] void runProgram(int argc, const char* const* argv, const Program& program, const MakeApp& makeApp);

/// The name of the folder above the last "/src/" in a revision-control keyword, or "<unknown>".
std::string parseSvnTag(std::string_view keyword);

} // namespace zel::frmw
