// A measurement log: a text file to which lines are appended, each opened by its number, the elapsed seconds, the
// format count and the web length in metres. All logs of a process share these counters. Main thread only.
#pragma once

#include <fmt/printf.h>

#include <cstdint>
#include <fstream>
#include <string>

class adsprot {
public:
    /// The first log of the process starts the elapsed time.
    adsprot();

    /// Names the file; empty for no log. Another name closes an open file.
    void define(const std::string& file);
    void undefine() { define({}); }
    const std::string& name() const { return mName; }

    /// Keeps the file open for a group of lines. False without a name, or when it cannot be opened.
    bool open();
    void close();

    /// Appends one line, whose text is formatted as by printf, and returns the length of that text. A log that is not
    /// open is opened for this line alone. 0, and no line is counted, without a name or when that fails.
    template <class... Values>
    int writeLine(std::string_view format, const Values&... values) {
        return mName.empty() ? 0 : writeText(fmt::sprintf(format, values...));
    }

    /// Restarts the elapsed time.
    static void setT0();
    /// The length of one format, in mm.
    static void setFormat(double length);
    static void fmtClock();
    static void next_meas();

    static std::int32_t getMeascnt();
    static std::int32_t getFmtcnt();
    static double getMeter();
    /// The number of the last line written.
    static std::int32_t getLine();

private:
    int writeText(const std::string& text);

    std::string mName;
    std::ofstream mFile;
};
