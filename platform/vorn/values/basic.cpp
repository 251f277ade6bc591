#include "platform/vorn/values/basic.hpp"

#include <fmt/format.h>

#include <ostream>

namespace vorn {
namespace {

std::ostream& printTuple(std::ostream& out, auto first, auto... rest) {
    out << '(' << first;
    ((out << ", " << rest), ...);
    return out << ')';
}

} // namespace

Mstr mstr_diff(const Mstr& a, const Mstr& b) {
    Mstr result = a;
    std::erase_if(result, [&](const Str& element) { return mstr_find(b, element) < b.size(); });
    return result;
}

Mstr mstr_intersect(const Mstr& a, const Mstr& b) {
    Mstr result = a;
    std::erase_if(result, [&](const Str& element) { return mstr_find(b, element) == b.size(); });
    return result;
}

size_t mstr_find(const Mstr& list, std::string_view element, size_t start) {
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
    return out << fmt::format("({}r, {}g, {}b)", colour.red, colour.green, colour.blue);
}

std::ostream& operator<<(std::ostream& out, const ymddate& date) {
    return out << fmt::format("{:04}-{:02}-{:02}", date.year, date.month, date.day);
}

std::ostream& operator<<(std::ostream& out, const hmstime& time) {
    return out << fmt::format("{:02}:{:02}:{:02}", time.hour, time.minute, time.second);
}

} // namespace vorn
