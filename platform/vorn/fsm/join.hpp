// One table of rows made of several, for classes that begin their tables with rows shared by a family.
#pragma once

#include <array>
#include <cstddef>
#include <tuple>

namespace vorn::rows {

/// The rows of a braced table, as the array that `join` takes.
template <class Row, std::size_t n>
constexpr std::array<Row, n> rowsOf(const Row (&rows)[n]) {
    return std::to_array(rows);
}

/// The rows of several tables as one, in their order.
template <class Row, std::size_t... n>
constexpr std::array<Row, (n + ...)> join(const std::array<Row, n>&... parts) {
    return std::apply([](const auto&... rows) { return std::array<Row, (n + ...)>{rows...}; },
                      std::tuple_cat(parts...));
}

} // namespace vorn::rows

// The same join under a name of its own, for preludes that bring it in with a using-declaration; being one function,
// it never stands ambiguous beside the one that argument-dependent lookup finds on a table's rows.
namespace vorn::tablerows {
using vorn::rows::join;
} // namespace vorn::tablerows
