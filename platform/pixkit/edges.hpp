// The columns where a row of a bit image changes between clear and set pixels, as the labelling reads its runs.
#pragma once

#include "platform/pixkit/bit_image.hpp"

namespace pixkit {

/// How many entries writeEdges() may write beyond the last edge.
constexpr int edgeSlack = 16;

/// Writes, left to right, the column of each pixel of the `words` words of `row` that differs from its left
/// neighbour (clear left of the first), and the column one past the row if its last pixel is set: the start and the
/// end of each run, one after the other. Returns the end of the edges written.
int* writeEdges(const BitImage::Word* row, int words, int* edges);

} // namespace pixkit
