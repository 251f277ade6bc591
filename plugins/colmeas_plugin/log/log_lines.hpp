// The text of the colour measurement log: its file name, and its header, result and alignment lines, whose cells
// the configuration orders by column name.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <ctime>

namespace colmeas {

/// How the cells are written: each followed by the separator, values in double quotes when `quoted`.
struct LogFormat {
    vorn::Mstr order; ///< column names; one that is none writes nothing
    vorn::Str separator;
    bool quoted = false;
};

/// What one line tells: a field of a measurement result, or the alignment of the grabs.
struct LogEntry {
    bool alignment = false;
    int32_t number = 0;   ///< of the line in its file, from 1
    int32_t position = 0; ///< of the web, m
    vorn::Str refId, fieldId, comment, method;
    vorn::rgb24 actualRgb{}, nominalRgb{};
    double L = 0, a = 0, b = 0, tolerance = 0, dE = 0;
    int16_t badGrabs = 0;
    double quality = 0;
    vorn::Dpnt offset{};
};

/// The job name with "\", "/" and ":" made "_", as the file name carries it.
vorn::Str fileJobName(vorn::Str jobName);
/// `folder` "cm-logfile", then "-" and the job name with "\", "/" and ":" made "_", and the date and time of `now`
/// as asked, then `extension`.
vorn::Str logFileName(const vorn::Str& folder, const vorn::Str& jobName, bool withDate, bool withTime,
                      const vorn::Str& extension, const std::tm& now);

/// The lines without their line end.
vorn::Str headerLine(const LogFormat& format);
vorn::Str entryLine(const LogFormat& format, const LogEntry& entry, const std::tm& now);

} // namespace colmeas
