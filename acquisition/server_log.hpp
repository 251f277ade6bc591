// The log through which the shared server code writes; each server program has its own form of it.
#pragma once

#include <sstream>
#include <string_view>

namespace acq {

enum class Level { ERROR, WARNING, STARTUP, INFO, DEBUG };

class ServerLog {
public:
    virtual ~ServerLog() = default;

    virtual bool enabled(Level level, const char* file, int line) = 0;
    virtual void write(Level level, std::string_view message) = 0;
    virtual void flush() = 0;
};

/// Collects one message and writes it when it is destroyed.
class LogLine {
public:
    LogLine(ServerLog& log, Level level) : mLog(log), mLevel(level) {}
    ~LogLine() { mLog.write(mLevel, mText.view()); }

    template <class Value>
    LogLine& operator<<(const Value& value) {
        mText << value;
        return *this;
    }

    /// Gives both branches of ACQ_LOG the type void.
    struct Statement {
        void operator&(const LogLine&) const {}
    };

private:
    ServerLog& mLog;
    Level mLevel;
    std::ostringstream mText;
};

} // namespace acq

/// `ACQ_LOG(log, INFO) << "text " << value;` evaluates its operands only if the line is written.
#define ACQ_LOG(log, level)                                                                                            \
    !(log).enabled(::acq::Level::level, __FILE__, __LINE__)                                                            \
        ? void()                                                                                                       \
        : ::acq::LogLine::Statement() & ::acq::LogLine(log, ::acq::Level::level)
