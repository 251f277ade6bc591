#include "plugins/jobman_plugin/frame/catalogue.hpp"

#include "plugins/jobman_plugin/tables/job_tables.hpp"

#include <set>

namespace edit {

namespace Entry = tables::Catalogue;

Chain chainOf(const vorn::Mrcrd& catalogue) {
    Chain chain;
    std::optional<std::size_t> first;
    for (std::size_t row = 0; row < catalogue.size(); ++row)
        if (catalogue.get(row, Entry::Id) == catalogue.get(row, Entry::Prev))
            first = row;
    if (!first)
        return chain;
    std::set<std::size_t> met;
    std::size_t row = *first;
    while (met.insert(row).second) {
        chain.rows.push_back(row);
        const vorn::Str next = catalogue.get(row, Entry::Next);
        if (next == catalogue.get(row, Entry::Id))
            break;
        row = catalogue.find(Entry::Id, next);
        if (row == catalogue.size()) {
            chain.missing = next;
            break;
        }
    }
    return chain;
}

std::optional<std::size_t> defaultOf(const vorn::Mrcrd& catalogue) {
    std::optional<std::size_t> found;
    for (std::size_t row = 0; row < catalogue.size(); ++row)
        if (catalogue.get(row, Entry::Default))
            found = row;
    return found;
}

Beyond entryBeyond(const vorn::Mrcrd& catalogue, const vorn::Str& from, int steps) {
    Beyond found;
    std::set<std::size_t> met;
    vorn::Str id = from;
    for (int step = 0; step <= steps; ++step) {
        const std::size_t row = catalogue.find(Entry::Id, id);
        if (row == catalogue.size()) {
            found.missing = id;
            break;
        }
        if (!met.insert(row).second)
            break;
        found.row = row;
        const vorn::Str next = catalogue.get(row, Entry::Next);
        if (next == id)
            break;
        id = next;
    }
    return found;
}

vorn::Mstr itemsOf(const vorn::Str& joined) {
    vorn::Mstr items;
    if (joined.empty())
        return items;
    std::size_t begin = 0;
    for (std::size_t comma; (comma = joined.find(',', begin)) != vorn::Str::npos; begin = comma + 1)
        items.push_back(joined.substr(begin, comma - begin));
    items.push_back(joined.substr(begin));
    return items;
}

void appendItem(vorn::Str& joined, const vorn::Str& item) {
    if (!joined.empty())
        joined += ",";
    joined += item;
}

} // namespace edit
