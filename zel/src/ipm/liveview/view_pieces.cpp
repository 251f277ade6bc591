/*
 * Folds a view's line range into one format length and cuts it where it crosses the end. Columns
 * do not wrap, so a view that leaves the format sideways is refused.
 */
#include "zel/src/ipm/liveview/view_pieces.hpp"

namespace zel::ipm::liveview {

ViewPieces cutView(const vorn::Lrect& camera, vorn::Lpnt format, vorn::Lpnt image) {
    const int32_t lines = format.y;
    const int64_t height = int64_t(camera.y1) - camera.y0;
    // The remainder of a negative number is negative, hence the second step: -50 of 1000 lines
    // becomes 950.
    const int32_t top = camera.y0 < 0 ? (camera.y0 % lines + lines) % lines : camera.y0;
    // Taking 1 off and adding it back keeps an end on a multiple at the full length instead of 0.
    const int32_t bottom = camera.y1 > lines ? (camera.y1 - 1) % lines + 1 : camera.y1;

    if (camera.x0 < 0 || camera.x1 > format.x || camera.x1 <= camera.x0)
        return {.problem = "invalid source rect (horizontal)"};
    if (top > lines || bottom < 0 || height <= 0 || height > lines)
        return {.problem = "invalid source rect (vertical)"};
    if (image.x <= 0 || image.y <= 0)
        return {.problem = "empty destination"};
    if (top < bottom)
        return {{{{camera.x0, top, camera.x1, bottom}, {0, 0, image.x, image.y}}}};

    // Rows are shared in proportion to lines: 900 to 1200 of 1000 into 150 rows splits at 100 *
    // 150 / 300 = 50. The product needs 64 bits.
    const auto split = int32_t(int64_t(lines - top) * image.y / height);
    std::vector<Piece> pieces{{{camera.x0, 0, camera.x1, bottom}, {0, split, image.x, image.y}},
                              {{camera.x0, top, camera.x1, lines}, {0, 0, image.x, split}}};
    // A range on the format's edge, or a very small image, can leave one part empty.
    std::erase_if(pieces, [](const Piece& piece) { return piece.source.empty() || piece.destination.empty(); });
    return {pieces};
}

} // namespace zel::ipm::liveview
