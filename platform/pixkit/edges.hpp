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

/// Grows the region of each of a row's `runs` runs in turn: by `rows` times the pixels that lie before the run's end
/// and after the end of the run before it, `pixelsToEnd[i + 1] - pixelsToEnd[i]`, by its columns, as writeEdges()
/// writes them, and to `bottom`. `regions` holds five words per label, as RunLabeling::Region: the area, left, top,
/// right and bottom.
void growRegions(const int* edges, const std::uint32_t* pixelsToEnd, const std::uint32_t* labels, int runs, int rows,
                 int bottom, std::int32_t* regions);

/// Writes to `closed` the `words` words of `row` with the gaps closed that RunLabeling joins: of one pixel whose sides
/// `above` or `below` join, and of two pixels that two beside each other above or below join. All three rows are read
/// a word beyond each end, `row` two before its start, as the frame of a BitImage allows.
void closeGaps(const BitImage::Word* above, const BitImage::Word* row, const BitImage::Word* below,
               BitImage::Word* closed, int words);

/// Which of a row's runs need more than the label of the first run above that each touches: the runs that touch
/// none, those whose label above is not a root, and those that touch more than one run above. Each list may be written
/// `edgeSlack` entries beyond its end.
struct RunsAbove {
    int opening, deeper, joining; ///< the lengths of the lists
};

/// For each of the `runs` runs of a row, whose runs above are those from `first[i]` to before `end[i]`: the label of
/// the first of them, `labelAbove[first[i]]`, to `labels[i]` (where there is none, any label), and the lists, by
/// `parents`. `labelAbove` holds at least one label.
RunsAbove findLabelsAbove(const std::uint32_t* first, const std::uint32_t* end, int runs,
                          const std::uint32_t* labelAbove, const std::uint32_t* parents, std::uint32_t* labels,
                          int* opening, int* deeper, int* joining);

} // namespace pixkit
