// The log of grabserver: a level name and a text per line, filtered by one reporting level.
#pragma once

#include "acquisition/server_log.hpp"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace grabserver {

/// Safe from any thread. While it lives it also takes the lines of the configuration reader, which
/// would otherwise go to the log of the inspection programs.
class Log final : public acq::ServerLog {
public:
    /// An empty `fileName` means standard error. If the file cannot be written, the lines are dropped.
    Log(int32_t reportingLevel, const std::string& fileName);
    ~Log() override;

    bool enabled(acq::Level level, const char*, int) override { return static_cast<int32_t>(level) <= mReportingLevel; }
    void write(acq::Level level, std::string_view message) override;
    void flush() override;

private:
    void writeLine(std::string_view line);

    const int32_t mReportingLevel;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> mStream;
};

/// The local time as "yyyy-MM-dd HH:mm:ss".
std::string NowTime();

} // namespace grabserver
