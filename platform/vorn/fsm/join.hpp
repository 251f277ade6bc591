// One table of rows made of several, for classes that begin their tables with rows shared by a family.
#pragma once

#include <array>
#include <cstddef>
#include <utility>

// Apart from vorn::rows, so that argument-dependent lookup on a table's rows never sets it beside a join of the
// caller's own.
namespace vorn::tablerows {

/// The rows of several tables as one, in their order.
template <class Row, std::size_t N, std::size_t M, std::size_t... more>
constexpr std::array<Row, M + (N + ... + more)> join(const std::array<Row, N>& a, const std::array<Row, M>& b,
                                                     const std::array<Row, more>&... rest) {
    if constexpr (sizeof...(more) > 0) {
        return join(join(a, b), rest...);
    } else {
        return [&]<std::size_t... i>(std::index_sequence<i...>) {
            return std::array<Row, N + M>{(i < N ? a[i < N ? i : 0] : b[i < N ? 0 : i - N])...};
        }
        (std::make_index_sequence<N + M>());
    }
}

} // namespace vorn::tablerows
