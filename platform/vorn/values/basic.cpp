/*
 * Implements the text list operations and the log forms of the plain values. Difference and
 * intersection share one filter that differs only in the membership result it keeps. Points,
 * rectangles and pairs print through one variadic helper, while colours, dates and times go
 * through fmt because their byte-sized fields need numeric formatting.
 */
#include "platform/vorn/values/basic.hpp"

#include <fmt/format.h>

#include <ostream>
#include <unordered_set>

namespace vorn {
namespace {

std::ostream& printTuple(std::ostream& out, auto first, auto... rest) {
    out << '(' << first;
    ((out << ", " << rest), ...);
    return out << ')';
}

} // namespace

namespace {

/// Takes linear time, since the item lists of a sheet run to many thousands.
Mstr selectByMembership(const Mstr& list, const Mstr& others, bool wanted) {
    // The set holds views into `others` rather than copies, so `others` must stay unchanged while
    // the set is in use.
    const std::unordered_set<std::string_view> members(others.begin(), others.end());
    Mstr result;
    // Duplicates in `list` survive: {"a", "b", "a"} without {"b"} gives {"a", "a"}.
    for (const Str& element : list)
        if (members.contains(element) == wanted)
            result.push_back(element);
    return result;
}

} // namespace

Mstr mstr_diff(const Mstr& a, const Mstr& b) {
    return selectByMembership(a, b, false);
}

Mstr mstr_intersect(const Mstr& a, const Mstr& b) {
    return selectByMembership(a, b, true);
}

size_t mstr_find(const Mstr& list, std::string_view element, size_t start) {
    // A start past the end is clamped, since the iterator would otherwise leave the list: with 3
    // elements and start 5 the search range is empty and the result is 3.
    return std::find(list.begin() + std::min(start, list.size()), list.end(), element) - list.begin();
}

std::ostream& operator<<(std::ostream& out, const Lpnt& point) {
    return printTuple(out, point.x, point.y);
}

std::ostream& operator<<(std::ostream& out, const Dpnt& point) {
    return printTuple(out, point.x, point.y);
}

std::ostream& operator<<(std::ostream& out, const Lrect& rect) {
    return printTuple(out, rect.x0, rect.y0, rect.x1, rect.y1);
}

std::ostream& operator<<(std::ostream& out, const Drect& rect) {
    return printTuple(out, rect.x0, rect.y0, rect.x1, rect.y1);
}

std::ostream& operator<<(std::ostream& out, const Spair& pair) {
    return printTuple(out, pair.first, pair.second);
}

std::ostream& operator<<(std::ostream& out, const Lpair& pair) {
    return printTuple(out, pair.first, pair.second);
}

std::ostream& operator<<(std::ostream& out, const Dpair& pair) {
    return printTuple(out, pair.first, pair.second);
}

std::ostream& operator<<(std::ostream& out, const rgb24& colour) {
    // A stream would print uint8_t channels as characters; fmt prints them as numbers.
    return out << fmt::format("({}r, {}g, {}b)", colour.red, colour.green, colour.blue);
}

std::ostream& operator<<(std::ostream& out, const ymddate& date) {
    return out << fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::ostream& operator<<(std::ostream& out, const hmstime& time) {
    return out << fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
}

} // namespace vorn
