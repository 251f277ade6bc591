// The columns where a row of a bit image changes between clear and set pixels, as the labelling reads its runs.
#pragma once

#include "platform/pixkit/bit_image.hpp"

#include <array>
#include <cstdint>

namespace pixkit {

/// How many entries writeEdges() may write beyond the last edge.
constexpr int edgeSlack = 16;

/// Writes, left to right, the column of each pixel of the `words` words of `row` that differs from its left
/// neighbour (clear left of the first), and the column one past the row if its last pixel is set: the start and the
/// end of each run, one after the other. Returns the end of the edges written.
int* writeEdges(const BitImage::Word* row, int words, int* edges);

/// A word of a row's bits, and how many bits are set in the words before it.
struct CountedWord {
    BitImage::Word bits;
    std::uint64_t before;
};

/// For each of the `runs` runs of `edges`, as writeEdges() writes them: the set bits of `startRow[][0]` that lie left
/// of its start, to `start`, and those of `endRow[][0]` and `endRow[][1]` that lie left of its end, to `end0` and
/// `end1`. The rows hold one entry per word and one for the column past the last word.
void countBefore(const int* edges, int runs, const std::array<CountedWord, 2>* startRow,
                 const std::array<CountedWord, 2>* endRow, std::uint32_t* start, std::uint32_t* end0,
                 std::uint32_t* end1);

} // namespace pixkit
