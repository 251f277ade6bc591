/*
 * Diverts a log into a vector through a sink; the mutex lets other threads log while the test
 * reads.
 */
#include "zel/src/tools/testing/log_capture.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace zel::testing {

LogCapture::LogCapture(tools::TLogLevel level, tools::LogMan& log) : mLog(log), mPreviousLevel(log.ReportingLevel()) {
    tools::zelLogMan.setEnableFileName("");
    tools::pixkit2LogMan.setEnableFileName("");
    mLog.setLevel(level);
    mLog.setSink([this](const std::string& line) {
        // Drops everything up to the first space, and the last character. Without a space, npos +
        // 1 wraps to 0 and the start is kept.
        const size_t start = line.find(' ') + 1;
        std::lock_guard lock(mMutex);
        mLines.push_back(line.substr(start, line.size() - start - 1));
    });
}

LogCapture::~LogCapture() {
    // The sink holds this, so it must go before the members do.
    mLog.setSink({});
    mLog.setLevel(mPreviousLevel);
}

std::vector<std::string> LogCapture::lines() const {
    std::lock_guard lock(mMutex);
    return mLines;
}

std::string LogCapture::text() const {
    // lines() takes the mutex; locking it here as well would deadlock.
    return fmt::to_string(fmt::join(lines(), "\n"));
}

int LogCapture::count(std::string_view part) const {
    std::lock_guard lock(mMutex);
    return static_cast<int>(std::ranges::count_if(mLines, [&](auto& line) { return line.find(part) != line.npos; }));
}

void LogCapture::clear() {
    std::lock_guard lock(mMutex);
    mLines.clear();
}

} // namespace zel::testing
