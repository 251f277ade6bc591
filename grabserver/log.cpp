/*
 * Writes the server's log lines to one stream and, while a Log lives, takes in the lines of zel's
 * log manager through a sink.
 */
#include "grabserver/log.hpp"

#include "zel/src/tools/log.hpp"

#include <fmt/chrono.h>

#include <algorithm>

namespace grabserver {

using zel::tools::TLogLevel;
using zel::tools::zelLogMan;

Log::Log(int32_t reportingLevel, const std::string& fileName)
    : mReportingLevel(reportingLevel),
      mStream(fileName.empty() ? stderr : std::fopen(fileName.c_str(), "we"),
              fileName.empty() ? std::fflush : std::fclose) {
    zelLogMan.setEnableFileName("");
    // A negative level becomes 0 for zel, and the sink then drops the lines itself.
    zelLogMan.setLevel(static_cast<TLogLevel>(std::clamp<int32_t>(reportingLevel, 0, zel::tools::logDEBUG4)));
    zelLogMan.setSink([this](std::string_view line) {
        if (mReportingLevel < 0)
            return;
        // A line with no space stays whole, since npos + 1 is 0.
        writeLine(line.substr(line.find(' ') + 1)); // without the clock
        flush();                                    // the reader may end the process next
    });
}

Log::~Log() {
    // The sink holds this, so it must go before the stream closes.
    zelLogMan.setSink({});
}

void Log::write(acq::Level level, std::string_view message) {
    writeLine(fmt::format("{}:\t{}\n", zel::tools::LogMan::ToString(static_cast<TLogLevel>(level)), message));
}

void Log::writeLine(std::string_view line) {
    if (mStream)
        std::fwrite(line.data(), 1, line.size(), mStream.get());
}

void Log::flush() {
    if (mStream)
        std::fflush(mStream.get());
}

std::string NowTime() try {
    return fmt::format("{:%Y-%m-%d %H:%M:%S}", fmt::localtime(std::time(nullptr)));
} catch (const fmt::format_error&) {
    return "Error in NowTime()";
}

} // namespace grabserver
