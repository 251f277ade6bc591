/*
 * Keeps logs whose statements can be switched by source location while the program runs. The first
 * run of a statement goes through Init(), which lists its location in the log-enable file; Set()
 * and ReadEnableFile() later store a new state straight into the statement's own switch. FILELog
 * collects one line and hands it to write(), which passes it to the sink or the output file. Each
 * log has one State, created on first use, with one mutex for the switches and one for the output.
 * Code that holds enableMutex may log through FILELog, but must not take enableMutex again.
 */
#include "zel/src/tools/log.hpp"

#include "platform/os/log_rotation.hpp"
#include "zel/src/tools/clock.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace zel::tools {

// Constant initialisation sets just a level and a null State pointer, so static constructors
// elsewhere can log before any dynamic initialisation has run here.
constinit LogMan zelLogMan;
constinit LogMan pixkit2LogMan;

namespace {

constexpr std::array<std::string_view, 9> levelNames{"ERROR",  "WARNING", "STARTUP", "INFO",  "DEBUG",
                                                     "DEBUG1", "DEBUG2",  "DEBUG3",  "DEBUG4"};
// In the order of TEnabler, which starts at -2: DEFAULT is -1, and -1 - (-2) = 1 is its index
// here.
constexpr std::array<std::string_view, 4> enablerNames{"NOT_INIT", "DEFAULT", "DISABLED", "ENABLED"};
constexpr int firstEnabler = static_cast<int>(LogMan::TEnabler::NOT_INIT);

constexpr std::string_view levelLead = "default logging level = ";
constexpr std::string_view legend = "(ERROR, WARNING, STARTUP, INFO, DEBUG, DEBUG1, DEBUG2, DEBUG3, DEBUG4)\n"
                                    "\n"
                                    "DEFAULT  : default logging\n"
                                    "DISABLED : disabled logging\n"
                                    "ENABLED  : enabled logging\n"
                                    "\n";

} // namespace

struct LogMan::State {
    struct Location {
        TEnabler state = TEnabler::DEFAULT;
        bool reached = false; ///< a statement has run here, so the file lists it
        // Statements on one line share a location, and a template has one switch per
        // instantiation. Pointers are never removed, so a switch must live as long as the log is
        // used, as the static in ZEL_LOG_TO does.
        std::vector<Enabler*> enablers;
    };

    std::mutex enableMutex; ///< guards this group; taken before outputMutex
    std::map<std::pair<std::string, int>, Location> locations;
    std::string enableFileName = "log_enable.txt";
    bool headerWritten = false;
    bool failureReported = false;

    std::mutex outputMutex;
    std::string fileName;
    // No value means that opening has not been tried yet. After a failure the null stays, and
    // later lines are dropped without another try.
    std::optional<std::FILE*> stream; ///< never closed; null if the file could not be opened
    bool flushOut = false;
    os::LogRotation rotation;
    Sink sink;
};

LogMan::State& LogMan::state() {
    // Never freed: destructors of statics and threads that outlive main() still log.
    State* current = mState.load();
    if (current)
        return *current;
    // Two threads may both get here. The loser of the exchange finds the winner's State in
    // `current`, and its own is freed by the unique_ptr.
    auto fresh = std::make_unique<State>();
    return mState.compare_exchange_strong(current, fresh.get()) ? *fresh.release() : *current;
}

void LogMan::setLogFileName(std::string name) {
    std::lock_guard lock(state().outputMutex);
    state().fileName = std::move(name);
}

void LogMan::setEnableFileName(std::string name) {
    State& s = state();
    std::lock_guard lock(s.enableMutex);
    s.enableFileName = std::move(name);
    // The next new location then begins the file with a header, and a failure to open it is
    // reported afresh. Locations already reached are not listed again.
    s.headerWritten = s.failureReported = false;
}

void LogMan::setFlushOut(bool flush) {
    std::lock_guard lock(state().outputMutex);
    state().flushOut = flush;
}

void LogMan::setSink(Sink sink) {
    std::lock_guard lock(state().outputMutex);
    state().sink = std::move(sink);
}

void LogMan::write(const std::string& line) {
    State& s = state();
    std::lock_guard lock(s.outputMutex);
    // The sink runs under outputMutex, so it must not write to this log itself.
    if (s.sink)
        return s.sink(line);
    if (!s.stream)
        s.stream = s.fileName.empty() ? stdout : std::fopen(s.fileName.c_str(), "we");
    if (!*s.stream)
        return;
    std::fwrite(line.data(), 1, line.size(), *s.stream);
    if (s.flushOut)
        std::fflush(*s.stream);
    if (!s.fileName.empty()) // standard output keeps its own count
        s.rotation.wrote(*s.stream, s.fileName, line.size());
}

void LogMan::flush() {
    std::lock_guard lock(state().outputMutex);
    if (std::FILE* stream = state().stream.value_or(nullptr))
        std::fflush(stream);
}

LogMan::TEnabler LogMan::Init(Enabler* enabler, const char* file, int line) {
    std::lock_guard lock(state().enableMutex);
    State::Location& location = state().locations[{file, line}];
    // Set() may have created the entry before the statement ran, so a flag, not the entry's
    // existence, tells whether it is listed. The record then shows the state that Set() gave.
    if (!std::exchange(location.reached, true))
        appendRecord(file, line, location.state);
    // Registering the switch and copying the state under one lock leaves no gap in which Set()
    // could miss this statement.
    if (enabler) {
        location.enablers.push_back(enabler);
        *enabler = location.state;
    }
    return location.state;
}

// The caller holds enableMutex. The header flag changes only after a successful open, so a failed
// first attempt is followed by another that truncates.
void LogMan::appendRecord(const char* file, int line, TEnabler recordState) {
    State& s = state();
    if (s.enableFileName.empty())
        return;
    std::ofstream out(s.enableFileName, s.headerWritten ? std::ios::app : std::ios::trunc);
    if (!out) {
        // FILELog is used directly because a statement macro would enter Init() and lock
        // enableMutex a second time.
        if (!std::exchange(s.failureReported, true))
            FILELog(*this).Get(logERROR) << "EnablerFile::open_" << (s.headerWritten ? 'a' : 'w') << "() fopen failed";
        return;
    }
    if (!std::exchange(s.headerWritten, true))
        out << levelLead << ToString(ReportingLevel()) << '\n' << legend;
    out << fmt::format("{} = {} : {}\n", ToString(recordState), file, line);
}

void LogMan::Set(const std::string& file, int line, TEnabler newState) {
    // Storing NOT_INIT would send the statement through Init() again and register its switch
    // twice.
    if (newState == TEnabler::NOT_INIT)
        return;
    std::lock_guard lock(state().enableMutex);
    State::Location& location = state().locations[{file, line}];
    location.state = newState;
    for (Enabler* enabler : location.enablers)
        *enabler = newState;
}

void LogMan::ReadEnableFile() {
    std::stringstream text;
    {
        // Under the lock, so that no half-written record is seen.
        std::lock_guard lock(state().enableMutex);
        const std::string& name = state().enableFileName;
        if (name.empty())
            return;
        std::ifstream in(name);
        if (!in) {
            FILELog(*this).Get(logERROR) << "EnablerFile::read() fopen '" << name << "' failed";
            throw std::runtime_error("EnablerFile::read() fopen failed");
        }
        text << in.rdbuf();
    }

    // The lock is released by now, because Set() and LogEnabled() below take it themselves.
    std::string line;
    std::string level;
    std::getline(text, line);
    // The first line is cut at the length of levelLead without comparing the text. min() keeps
    // substr() from throwing on a shorter line, which yields an empty name and thus INFO.
    // Extraction by word also drops the '\r' of a CRLF file.
    std::istringstream(line.substr(std::min(line.size(), levelLead.size()))) >> level;
    setLevel(FromString(level));

    // No line of the legend has the shape of a record.
    while (std::getline(text, line)) {
        char word[50];
        char path[255];
        int number = 0;
        // The widths leave room for the terminating null, and nine digits always fit an int.
        // "ENABLED = a.cpp : 12" gives ENABLED, a.cpp and 12; blanks around '=' and ':' are
        // optional. A path ends at its first blank or colon.
        if (std::sscanf(line.c_str(), " %49[^= \t] = %254[^: \t] : %9d", word, path, &number) == 3)
            Set(path, number, EnablerFromString(word));
    }
    // Not ZEL_LOG_TO: its switch would be shared by the two logs, and only the first would list this statement.
    if (LogEnabled(logSTARTUP, SourceLocation::current()))
        FILELog(*this).Get(logSTARTUP) << "EnablerFile::read() default logging level = " << ToString(ReportingLevel());
}

std::string LogMan::ToString(TLogLevel level) {
    return std::string(levelNames.at(level));
}

std::string LogMan::ToString(TEnabler state) {
    const auto index = static_cast<size_t>(static_cast<int>(state) - firstEnabler);
    // One comparison covers both ends: a state below NOT_INIT, such as -3, gives -1, which wraps
    // to a huge size_t.
    if (index >= enablerNames.size())
        throw std::logic_error("Invalid value");
    return std::string(enablerNames[index]);
}

// The comparison respects case, so "info" is unknown and gives INFO by way of the warning.
TLogLevel LogMan::FromString(const std::string& name) {
    const auto* found = std::ranges::find(levelNames, name);
    if (found != levelNames.end())
        return static_cast<TLogLevel>(found - levelNames.begin());
    FILELog(*this).Get(logWARNING) << "Unknown logging level '" << name << "'. Using INFO level as default.";
    return logINFO;
}

LogMan::TEnabler LogMan::EnablerFromString(std::string_view name) {
    const auto* found = std::ranges::find(enablerNames, name);
    if (found == enablerNames.end())
        throw std::logic_error("Invalid value");
    return static_cast<TEnabler>(found - enablerNames.begin() + firstEnabler);
}

FILELog::FILELog(LogMan& log) : mLog(log) {}

FILELog::~FILELog() {
    mText << '\n';
    mLog.write(std::move(mText).str());
}

std::ostream& FILELog::Get(TLogLevel level) {
    return mText << fmt::format("{:06} {}:\t", get_clock(), levelNames.at(level));
}

void exitProcess(int status) {
    for (LogMan* log : {&zelLogMan, &pixkit2LogMan}) {
        // Flushing per line is switched on before the flush, so that a line another thread writes
        // in between does not stay in the buffer when quick_exit() ends the process.
        log->setFlushOut(true);
        log->flush();
    }
    std::fflush(stdout);
    std::quick_exit(status);
}

} // namespace zel::tools
