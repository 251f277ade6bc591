// Lets a test read what was logged.
#pragma once

#include "zel/src/tools/log.hpp"

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace zel::testing {

/// While it lives, the log goes here, at the given level and without a log-enable file. One at a time.
class LogCapture {
public:
    explicit LogCapture(tools::TLogLevel level = tools::logDEBUG4, tools::LogMan& log = tools::zelLogMan);
    ~LogCapture();

    /// Each as "LEVEL:\ttext", without clock and line end.
    std::vector<std::string> lines() const;
    std::string text() const;
    /// How many lines hold `part`.
    int count(std::string_view part) const;
    bool contains(std::string_view part) const { return count(part) > 0; }
    void clear();

private:
    tools::LogMan& mLog;
    tools::TLogLevel mPreviousLevel;
    mutable std::mutex mMutex;
    std::vector<std::string> mLines;
};

} // namespace zel::testing
