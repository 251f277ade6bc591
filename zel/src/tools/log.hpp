// The log: `ZEL_LOG(INFO) << "text " << value;`. Every statement can be switched on or off by its
// source location while the program runs, through the log-enable file (docs/logging.md).
#pragma once

#include "zel/src/tools/source_location.hpp"

#include <atomic>
#include <functional>
#include <sstream>
#include <string>
#include <string_view>

namespace zel::tools {

/// A lower level is more severe.
enum TLogLevel { logERROR, logWARNING, logSTARTUP, logINFO, logDEBUG, logDEBUG1, logDEBUG2, logDEBUG3, logDEBUG4 };

/// One log: its reporting level, its output and the switches of its statements. Safe from any
/// thread, and usable during static initialisation and destruction.
class LogMan {
public:
    enum class TEnabler { NOT_INIT = -2, DEFAULT = -1, DISABLED = 0, ENABLED = 1 };
    using Enabler = std::atomic<TEnabler>;
    using Sink = std::function<void(const std::string& line)>;

    TLogLevel ReportingLevel() const { return mLevel.load(std::memory_order_relaxed); }
    void setLevel(TLogLevel level) { mLevel.store(level, std::memory_order_relaxed); }

    /// Empty means standard output. The file is opened by the first line; later names have no effect. The file, or
    /// the regular file that standard output goes to, is kept within a disk by `os::LogRotation`.
    void setLogFileName(std::string name);
    /// The next new location rewrites this file. Empty means that the log keeps no such file.
    void setEnableFileName(std::string name);
    void setFlushOut(bool flush);
    /// Sends the lines to `sink` in place of the file; an empty one restores the file.
    void setSink(Sink sink);

    /// Whether the statement that owns `enabler` writes; registers it on its first call.
    bool LogEnabled(Enabler& enabler, TLogLevel level, const char* file, int line) {
        const TEnabler state = enabler.load(std::memory_order_relaxed);
        return passes(state == TEnabler::NOT_INIT ? Init(&enabler, file, line) : state, level);
    }
    /// The same for a helper that logs for its caller. Takes a lock, so it is not for hot loops.
    bool LogEnabled(TLogLevel level, SourceLocation where) {
        return passes(Init(nullptr, where.file, where.line), level);
    }

    /// Switches all statements of a location, also those that have not run yet.
    void Set(const std::string& file, int line, TEnabler state);
    /// Applies the log-enable file. Throws std::runtime_error if it is missing and std::logic_error at
    /// a record with an unknown state; what came before that record stays applied.
    void ReadEnableFile();

    void write(const std::string& line);
    void flush();

    static std::string ToString(TLogLevel level);
    static std::string ToString(TEnabler state);
    /// An unknown name gives a warning and INFO.
    TLogLevel FromString(const std::string& name);
    static TEnabler EnablerFromString(std::string_view name);

private:
    struct State;
    State& state();
    TEnabler Init(Enabler* enabler, const char* file, int line);
    void appendRecord(const char* file, int line, TEnabler state);
    bool passes(TEnabler state, TLogLevel level) const {
        return state == TEnabler::DEFAULT ? level <= ReportingLevel() : state == TEnabler::ENABLED;
    }

    std::atomic<TLogLevel> mLevel{logSTARTUP};
    std::atomic<State*> mState{nullptr};
};

extern constinit LogMan zelLogMan;     ///< the program's log
extern constinit LogMan pixkit2LogMan; ///< the image layer's log

/// Collects one line and writes it, in one piece, when it is destroyed.
class FILELog {
public:
    explicit FILELog(LogMan& log = zelLogMan);
    ~FILELog();

    /// Starts the line with clock and level.
    std::ostream& Get(TLogLevel level);

private:
    LogMan& mLog;
    std::ostringstream mText;
};

/// Ends the process from any thread: runs the `at_quick_exit` handlers and flushes the logs, but runs no static
/// destructor under the other threads.
[[noreturn]] void exitProcess(int status);

/// Gives both branches of the statement macros the type void.
struct LogStatement {
    void operator&(std::ostream&) const {}
};

} // namespace zel::tools

/// A statement of the given LogMan. One that is not enabled evaluates none of its operands.
#define ZEL_LOG_TO(log, level)                                                                                         \
    !(log).LogEnabled(                                                                                                 \
        []() -> auto& {                                                                                                \
            static constinit ::zel::tools::LogMan::Enabler enabler{::zel::tools::LogMan::TEnabler::NOT_INIT};          \
            return enabler;                                                                                            \
        }(),                                                                                                           \
        level, __FILE__, __LINE__)                                                                                     \
        ? void()                                                                                                       \
        : ::zel::tools::LogStatement() & ::zel::tools::FILELog(log).Get(level)

/// `level` is one of ERROR, WARNING, STARTUP, INFO, DEBUG, DEBUG1 ... DEBUG4.
#define ZEL_LOG(level) ZEL_LOG_TO(::zel::tools::zelLogMan, ::zel::tools::log##level)

/// A statement that is switched as if it stood at the SourceLocation `where`; `level` is a TLogLevel.
#define ZEL_LOG_AT(level, where)                                                                                       \
    !::zel::tools::zelLogMan.LogEnabled(level, where)                                                                  \
        ? void()                                                                                                       \
        : ::zel::tools::LogStatement() & ::zel::tools::FILELog().Get(level)
