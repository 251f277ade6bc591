/*
 * Takes a program from its command line to its exit status. The arguments are parsed into a
 * CommandLine, which sets up logs and profiler and is then given to the factory for the
 * application; once that is initialised, the platform's main loop runs until it returns. Each
 * outcome becomes an ExitStatus, and exceptions are caught at the outermost level, so that they
 * are logged before the process ends.
 */
#include "zel/src/frmw/app/program.hpp"

#include "platform/pixkit/log.hpp"
#include "zel/src/tools/clock.hpp"
#include "zel/src/tools/heapctrl.hpp"
#include "zel/src/tools/profiler.hpp"
#include "zel/src/tools/thread_info.hpp"

#include <boost/program_options.hpp>

#include <filesystem>
#include <iostream>

namespace zel::frmw {
namespace {

namespace po = boost::program_options;
using tools::pixkit2LogMan;
using tools::zelLogMan;

// The order matters: the values 0 to 3 are the exit statuses that callers of the program see.
enum ExitStatus { success, helpShown, failure, unknownFailure };

po::options_description describe(const Program& program) {
    po::options_description table(program.caption);
    for (const Option& option : program.options) {
        switch (option.value) {
        case Option::Value::None: table.add_options()(option.names, option.help); break;
        case Option::Value::Text: table.add_options()(option.names, po::value<std::string>(), option.help); break;
        case Option::Value::Integer: table.add_options()(option.names, po::value<int>(), option.help); break;
        }
    }
    return table;
}

CommandLine parse(int argc, const char* const* argv, const Program& program) {
    const po::options_description table = describe(program);
    // An empty positional list makes the parser throw on a stray word such as "surplus"; without
    // it, the word would be dropped silently.
    const po::positional_options_description none;
    po::variables_map given;
    po::store(po::command_line_parser(argc, argv).options(table).positional(none).run(), given);

    CommandLine line;
    for (const auto& [name, value] : given) {
        // any_cast on a pointer yields null for another type, so one of the two fits or neither
        // does: "-d 3" is stored as "3", and "-e" as the empty text.
        const int* number = boost::any_cast<int>(&value.value());
        const auto* text = boost::any_cast<std::string>(&value.value());
        line.options[name] = number ? std::to_string(*number) : text ? *text : "";
    }
    // The default goes into the field alone, not into `options`, so has("applname") still tells
    // whether the name was given.
    line.applname = line.has("applname") ? line.value("applname") : program.applname;
    line.cfgname = line.has("cfgname") ? line.value("cfgname") : program.cfgname;
    return line;
}

void setLevel(tools::LogMan& log, const CommandLine& line, const std::string& option) {
    if (!line.has(option))
        return;
    const int level = std::stoi(line.value(option));
    // A number outside the range selects the most detailed level, so "-d -1" means DEBUG4.
    log.setLevel(level < 0 || level > tools::logDEBUG4 ? tools::logDEBUG4 : static_cast<tools::TLogLevel>(level));
}

void enable_flushmode() {
    zelLogMan.setFlushOut(true);
    pixkit2LogMan.setFlushOut(true);
    std::cout << "FLUSHMODE  #########################\n\n" << std::flush;
}

// The level is converted by number, so both enumerations must keep the same order. The caller's
// source location is passed on, so that the image layer's statements can be switched by their own
// file and line.
void logForImageLayer(pixkit::LogLevel imageLevel, std::string_view text, const std::source_location& where) {
    const auto level = static_cast<tools::TLogLevel>(imageLevel);
    if (pixkit2LogMan.LogEnabled(level, {where.file_name(), static_cast<int>(where.line())}))
        tools::FILELog(pixkit2LogMan).Get(level) << text;
}

void setUpImageLog(const CommandLine& line) {
    setLevel(pixkit2LogMan, line, "imgdebug");
    // The image log goes beside the main one: "logs/two.log" gives "logs/pixko2_two.log". Without
    // an output name, no log file is set here.
    if (const std::filesystem::path output = line.value("output"); !output.empty())
        pixkit2LogMan.setLogFileName(output.parent_path() / ("pixko2_" + output.filename().string()));
    pixkit2LogMan.setEnableFileName(line.applname + "_pixko2_logEnable.txt");
    pixkit::set_log_hook(logForImageLayer);
    // A first statement rewrites the log-enable file, which would else be missing or hold the last run's level.
    pixkit::log(pixkit::LogLevel::Debug, "log connected");
}

// Runs before the application is made, so that its constructor already logs with the chosen levels
// and files.
void applyOptions(const CommandLine& line, const Program& program) {
    setLevel(zelLogMan, line, "debug");
    zelLogMan.setLogFileName(line.value("output"));
    zelLogMan.setEnableFileName(line.applname + "_logEnable.txt");
    // An explicit profile name wins. Otherwise a given application name yields one, such as
    // "prof_two.txt" for "-a two"; the default name does not, and the profiler's own setting
    // stays.
    if (line.has("profout"))
        tools::Profiler::setOutfile(line.value("profout"));
    else if (line.has("applname"))
        tools::Profiler::setOutfile("prof_" + line.applname + ".txt");
    tools::Profiler::setEnable(line.has("profena"));
    if (line.has("flushout"))
        enable_flushmode();
    // Asks whether the program offers the option, not whether it was given, so the image log is
    // also connected without "-i". The false demands the exact name, not a prefix.
    if (describe(program).find_nothrow("imgdebug", false))
        setUpImageLog(line);
}

void handle_exit() {
    ZEL_LOG(STARTUP) << "handle_exit() was called.";
}

[[noreturn]] void handle_terminate() {
    // Flush mode comes first, so that the last lines reach their destination before abort() ends
    // the process without running exit handlers.
    enable_flushmode();
    ZEL_LOG(ERROR) << "handle_terminate() was called. Forcing program crash.";
    zelLogMan.flush();
    pixkit2LogMan.flush();
    std::abort();
}

void announceStart(const Program& program) {
    ZEL_LOG(STARTUP) << program.versionPrefix << parseSvnTag(program.versionKeyword);
    tools::setHeapLowFragmentation();
    ZEL_LOG(STARTUP) << "hardware_concurrency=" << std::thread::hardware_concurrency();
    ZEL_LOG(STARTUP) << "local_time=" << tools::localTimeText();
    ZEL_LOG(STARTUP) << "FREQUENCY=" << tools::get_clock_frequency();
    // exit() and quick_exit() keep separate lists of handlers, so the function is registered with
    // both.
    std::atexit(handle_exit);
    std::at_quick_exit(handle_exit);
}

ExitStatus run(int argc, const char* const* argv, const Program& program, const MakeApp& makeApp) {
    const CommandLine line = parse(argc, argv, program);
    // Help returns before applyOptions(), so "-? -o unused.log" opens no log.
    if (line.has("help")) {
        std::cout << describe(program) << std::endl;
        return helpShown;
    }
    applyOptions(line, program);
    const bool announces = !program.versionPrefix.empty();
    if (announces)
        announceStart(program);
    std::set_terminate(handle_terminate);

    // The application is owned here and destroyed when run() returns, before runProgram ends the
    // process. What its constructor throws is reported there too.
    const auto app = makeApp(line);
    if (app->init({.applname = line.applname}) != 0) {
        ZEL_LOG(ERROR) << "main(): The framework could not be initialised.";
        return failure;
    }
    vorn::platform_mainloop();
    if (announces)
        ZEL_LOG(STARTUP) << "app.run() returned. Exiting program.";
    return success;
}

} // namespace

void runProgram(int argc, const char* const* argv, const Program& program, const MakeApp& makeApp) {
    tools::ThreadInfo::setThisThreadPriorityBoost(true);
    zelLogMan.setLevel(program.level);
    // Until the command line has named them: a rejected one leaves no file behind.
    zelLogMan.setEnableFileName("");
    pixkit2LogMan.setEnableFileName("");
    try {
        // Every path ends in exitProcess, as [[noreturn]] demands.
        tools::exitProcess(run(argc, argv, program, makeApp));
    } catch (const std::exception& error) {
        ZEL_LOG(ERROR) << program.exceptionLead << error.what() << ").";
        tools::exitProcess(failure);
    } catch (...) {
        ZEL_LOG(ERROR) << "main(): An unknown exception occurred.";
        tools::exitProcess(unknownFailure);
    }
}

// Works backwards: ".../tags/ipm-1/src/main.cpp" has its last "/src/" after "ipm-1", and the slash
// before that name bounds it on the left. If either is missing, as with the bare "$HeadURL$" or
// with "top/src/main.cpp", the result is "<unknown>".
std::string parseSvnTag(std::string_view keyword) {
    const size_t end = keyword.rfind("/src/");
    const size_t slash = end == keyword.npos ? end : keyword.substr(0, end).rfind('/');
    return std::string(slash == keyword.npos ? "<unknown>" : keyword.substr(slash + 1, end - slash - 1));
}

} // namespace zel::frmw
