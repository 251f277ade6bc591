/*
 * Builds the text lines of the log from a configured list of column names. The columns table ties
 * a configured name to its header text and its enumerator; headerLine() and entryLine() walk the
 * same order and skip the same unknown names, so cells stand under their headers. cell() supplies
 * the value for a column or nothing, and quotedCell() adds quotes and separator. Nothing here
 * touches a file or the clock: the caller passes the time in.
 */
#include "plugins/colmeas_plugin/log/log_lines.hpp"

#include "platform/vorn/values/text.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace colmeas {

namespace {

enum class Column {
    Nummer,
    Position,
    Datum,
    Uhrzeit,
    Referenz,
    Messpunkt,
    Name,
    Messwert,
    Toleranz,
    Referenzfarbe,
    Istfarbe,
    Filtertyp,
    Ist_da,
    Ist_db,
    Ist_dL,
    Fehlmessungen,
    Qualitaet,
    Korrelation
};

// The name is matched against the configuration and the header is what the file shows, so
// "Messwert" is configured but "Messwert_dE" printed.
struct ColumnName {
    std::string_view name, header;
    Column column;
};

constexpr std::array<ColumnName, 18> columns{{
    {"Nummer", "Nummer", Column::Nummer},
    {"Position", "Position [m]", Column::Position},
    {"Datum", "Datum", Column::Datum},
    {"Uhrzeit", "Uhrzeit", Column::Uhrzeit},
    {"Referenz", "Referenz", Column::Referenz},
    {"Messpunkt", "Messpunkt", Column::Messpunkt},
    {"Name", "Name", Column::Name},
    {"Messwert", "Messwert_dE", Column::Messwert},
    {"Toleranz", "Toleranz_dE", Column::Toleranz},
    {"Referenzfarbe", "Referenzfarbe [RGB]", Column::Referenzfarbe},
    {"Istfarbe", "Istfarbe [RGB]", Column::Istfarbe},
    {"Filtertyp", "Filtertyp", Column::Filtertyp},
    {"Ist_da", "Ist_da", Column::Ist_da},
    {"Ist_db", "Ist_db", Column::Ist_db},
    {"Ist_dL", "Ist_dL", Column::Ist_dL},
    {"Fehlmessungen", "Fehlmessungen", Column::Fehlmessungen},
    {"Qualitaet", "Qualitaet", Column::Qualitaet},
    {"Korrelation", "Korrelation [Pixel]", Column::Korrelation},
}};

// The match is exact, including case; null means an unknown name. The pointer leads into the
// constant table, so it stays valid.
const ColumnName* columnNamed(std::string_view name) {
    const auto found =
        std::find_if(columns.begin(), columns.end(), [&](const ColumnName& c) { return c.name == name; });
    return found == columns.end() ? nullptr : &*found;
}

vorn::Str date(const std::tm& t) {
    return fmt::format("{:04}-{:02}-{:02}", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
}

// Shared by the time column and the file name, hence underscores rather than colons.
vorn::Str time(const std::tm& t) {
    return fmt::format("{:02}_{:02}_{:02}", t.tm_hour, t.tm_min, t.tm_sec);
}

/// The value of a column for a line; nothing for an empty cell.
std::optional<vorn::Str> cell(Column column, const LogEntry& e, const std::tm& now) {
    switch (column) {
    case Column::Nummer: return std::to_string(e.number);
    case Column::Position: return std::to_string(e.position);
    case Column::Datum: return date(now);
    case Column::Uhrzeit: return time(now);
    case Column::Referenz: return e.refId;
    default: break;
    }
    // The columns above are common to both kinds of line. From here an alignment entry returns in
    // its own switch, so colour columns come out empty for it, and alignment columns come out
    // empty for a result.
    if (e.alignment) {
        switch (column) {
        case Column::Fehlmessungen: return std::to_string(e.badGrabs);
        case Column::Qualitaet: return fmt::format("{:.2f}", e.quality);
        case Column::Korrelation: return fmt::format("{:.0f}:{:.0f}", e.offset.x, e.offset.y);
        default: return std::nullopt;
        }
    }
    switch (column) {
    case Column::Messpunkt: return e.fieldId;
    case Column::Name: return e.comment;
    case Column::Messwert: return fmt::format("{:.1f}", e.dE);
    case Column::Toleranz: return fmt::format("{:.1f}", e.tolerance);
    case Column::Referenzfarbe: return vorn::toText(e.nominalRgb);
    case Column::Istfarbe: return vorn::toText(e.actualRgb);
    case Column::Filtertyp: return e.method;
    case Column::Ist_da: return fmt::format("{:.1f}", e.a);
    case Column::Ist_db: return fmt::format("{:.1f}", e.b);
    case Column::Ist_dL: return fmt::format("{:.1f}", e.L);
    default: return std::nullopt;
    }
}

vorn::Str quotedCell(const LogFormat& format, const vorn::Str& value) {
    const char* quote = format.quoted ? "\"" : "";
    return quote + value + quote + format.separator;
}

} // namespace

vorn::Str fileJobName(vorn::Str jobName) {
    std::replace_if(
        jobName.begin(), jobName.end(), [](char c) { return c == '\\' || c == '/' || c == ':'; }, '_');
    return jobName;
}

vorn::Str logFileName(const vorn::Str& folder, const vorn::Str& jobName, bool withDate, bool withTime,
                      const vorn::Str& extension, const std::tm& now) {
    // The folder is joined as it is: "/log/" with job "a/b" and extension ".txt" gives
    // "/log/cm-logfile-a_b.txt", so it must bring its own trailing separator and the extension its
    // dot.
    vorn::Str name = folder + "cm" + "-logfile";
    if (!jobName.empty())
        name += "-" + fileJobName(jobName);
    if (withDate)
        name += "-" + date(now);
    if (withTime)
        name += "-" + time(now);
    return name + extension;
}

vorn::Str headerLine(const LogFormat& format) {
    vorn::Str line;
    for (const vorn::Str& name : format.order)
        if (const ColumnName* c = columnNamed(name))
            line += quotedCell(format, vorn::Str(c->header));
    return line;
}

vorn::Str entryLine(const LogFormat& format, const LogEntry& entry, const std::tm& now) {
    vorn::Str line;
    for (const vorn::Str& name : format.order) {
        const ColumnName* c = columnNamed(name);
        if (!c)
            continue;
        const auto value = cell(c->column, entry, now);
        // A column without a value still writes its separator, unquoted, to keep later cells in
        // their columns; an empty text, such as a missing comment, is written with its quotes when
        // quoting is on.
        line += value ? quotedCell(format, *value) : format.separator;
    }
    return line;
}

} // namespace colmeas
