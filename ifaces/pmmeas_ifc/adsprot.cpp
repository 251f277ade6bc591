/*
 * Appends numbered, timed lines to a log file. The counters and the start time sit in one
 * file-local object used by every `adsprot`, while the name and the stream belong to the single
 * object. The constructor sets the start time when there is none, which lets writeText dereference
 * it unchecked.
 */
#include "ifaces/pmmeas_ifc/adsprot.hpp"

#include "platform/vorn/loop/loop.hpp"

namespace {

struct Counters {
    std::optional<vorn::Loop::TimePoint> start;
    double formatLength = 0;
    std::int32_t lines = 0;
    std::int32_t formats = 0;
    std::int32_t measurements = 0;
};

Counters counters;

} // namespace

adsprot::adsprot() {
    if (!counters.start)
        setT0();
}

void adsprot::define(const std::string& file) {
    if (file != mName)
        close();
    mName = file;
}

bool adsprot::open() {
    // An ofstream that is already open would fail a second open, so the old one is closed first.
    close();
    if (!mName.empty())
        mFile.open(mName, std::ios::app);
    return mFile.is_open();
}

void adsprot::close() {
    if (mFile.is_open())
        mFile.close();
}

int adsprot::writeText(const std::string& text) {
    const bool wasOpen = mFile.is_open();
    if (!wasOpen && !open())
        return 0;

    const std::chrono::duration<double> elapsed = vorn::loop().now() - *counters.start;
    // Counting happens after the open, so a failed open uses up no number.
    mFile << fmt::format("{} {:.3f} {} {:f} {}\n", ++counters.lines, elapsed.count(), counters.formats, getMeter(),
                         text);
    if (!wasOpen)
        close();
    return static_cast<int>(text.size());
}

void adsprot::setT0() {
    counters.start = vorn::loop().now();
}

void adsprot::setFormat(double length) {
    counters.formatLength = length;
}

void adsprot::fmtClock() {
    ++counters.formats;
}

void adsprot::next_meas() {
    ++counters.measurements;
}

std::int32_t adsprot::getMeascnt() {
    return counters.measurements;
}

std::int32_t adsprot::getFmtcnt() {
    return counters.formats;
}

double adsprot::getMeter() {
    // 3 formats of 500 mm give 1.5 m.
    return counters.formats * counters.formatLength / 1000.0;
}

std::int32_t adsprot::getLine() {
    return counters.lines;
}
