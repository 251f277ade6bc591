/*
 * Computes the brightness of a repeatable printed web as the sum of one step pattern along the
 * lines and another across the columns. Both patterns are built once and shared by all webs, while
 * phase, sideShift, period and blank are applied at each lookup.
 */
#include "zel/src/ipm/alignment/testing/synthetic_web.hpp"

#include "platform/pixkit/png.hpp"

#include <random>

namespace zel::alignment::testing {
namespace {

constexpr uint8_t paper = 200;
constexpr int64_t patternLength = 1 << 15;

/// Steps 5 to 20 wide, with values from 20 to 120.
std::vector<uint8_t> stepFunction(unsigned seed) {
    // A fixed seed and plain remainders give the same pattern with every standard library, which
    // the standard's distributions would not.
    std::mt19937 random(seed);
    std::vector<uint8_t> values;
    // The last step may run past patternLength; the lookups wrap before that tail.
    while (std::ssize(values) < patternLength) {
        const auto width = 5 + random() % 16;
        values.insert(values.end(), width, static_cast<uint8_t>(20 + random() % 101));
    }
    return values;
}

int64_t wrap(int64_t position, int64_t length) {
    // The remainder of a negative number is negative in C++, hence the second step: -5 in a length
    // of 1000 gives -5, then 995.
    return (position % length + length) % length;
}

uint8_t along(const SyntheticWeb& web, int64_t line) {
    static const std::vector<uint8_t> f = stepFunction(1);
    // The second remainder keeps the index inside the pattern when the period exceeds 32768 lines.
    return web.blank ? paper : f[wrap(line - web.phase, web.period) % patternLength];
}

uint8_t across(const SyntheticWeb& web, int64_t column) {
    static const std::vector<uint8_t> g = stepFunction(2);
    return web.blank ? 0 : g[wrap(column - web.sideShift, patternLength)];
}

} // namespace

uint8_t SyntheticWeb::value(int64_t column, int64_t line) const {
    // Cannot overflow a byte: two steps give at most 120 + 120 = 240, and blank paper gives 200 +
    // 0.
    return along(*this, line) + across(*this, column);
}

void SyntheticWeb::render(const ::pixkit::bgr8_view_t& view, int64_t firstLine, int firstColumn) const {
    // The part across is the same in every row, so it is computed once, with three equal bytes per
    // pixel.
    std::vector<uint8_t> columns(3 * view.width());
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i] = across(*this, firstColumn + static_cast<int64_t>(i / 3));
    for (std::ptrdiff_t y = 0; y < view.height(); ++y)
        std::ranges::transform(columns, ::pixkit::row_data(view, y),
                               [line = along(*this, firstLine + y)](uint8_t column) { return line + column; });
}

::pixkit::bgr8_image_t SyntheticWeb::onePeriod(int width, int firstColumn) const {
    ::pixkit::bgr8_image_t image(width, period);
    render(view(image), 0, firstColumn);
    return image;
}

void SyntheticWeb::writePng(const std::filesystem::path& file, int width, int firstColumn) const {
    const ::pixkit::bgr8_image_t image = onePeriod(width, firstColumn);
    ::pixkit::write_png(file, const_view(image));
}

} // namespace zel::alignment::testing
