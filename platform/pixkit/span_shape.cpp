// Highway compiles this file once for each instruction set and picks the best at run time; also for the newer AVX-512
// machines, whose vector bit count the sums take.
// The wish must come before the first header that reaches Highway, or those targets are silently left out.
#define HWY_WANT_AVX3_DL

#include "platform/pixkit/span_shape.hpp"

#include <bit>
#include <optional>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/span_shape.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using Word = BitImage::Word;
constexpr int wordBits = BitImage::wordBits;

// Each column's binary digits, for the sum of the positions of a word's pixels.
constexpr Word withDigit[] = {0xAAAAAAAAAAAAAAAA, 0xCCCCCCCCCCCCCCCC, 0xF0F0F0F0F0F0F0F0,
                              0xFF00FF00FF00FF00, 0xFFFF0000FFFF0000, 0xFFFFFFFF00000000};

/// A span within one word, one step at a time: as fast as a vector's steps, which it would mostly leave empty.
inline void addWord(const BitImage& image, const RunLabeling::Span& span, ShapeSums& sum) {
    const int i = span.left / wordBits;
    const auto count = [](Word pixels) { return std::uint32_t(std::popcount(pixels)); };
    const Word inSpan = (BitImage::allBits << span.left % wordBits) &
                        (BitImage::allBits >> (wordBits - 1 - (span.right - 1) % wordBits));
    const BitImage::Neighbours above(image.row(span.y - 1) + i), here(image.row(span.y) + i),
        below(image.row(span.y + 1) + i);
    const Word own = here.middle & inSpan;
    std::uint64_t positions = std::uint64_t{count(own)} * i * wordBits;
    for (int digit = 0; digit < 6; ++digit)
        positions += std::uint64_t{count(own & withDigit[digit])} << digit;
    sum.pixels += count(own);
    sum.columns += positions;
    sum.rows += std::uint64_t{count(own)} * std::uint64_t(span.y);
    // Written out for the rows above and below, which a loop over the two would read back from memory.
    const auto countOpen = [&](const BitImage::Neighbours& other) {
        const Word open = own & ~other.middle;
        sum.diagonal += count(open & ~here.left & ~other.left) + count(open & ~here.right & ~other.right);
        sum.horizontal += count(open & here.right & ~other.right);
    };
    countOpen(above);
    countOpen(below);
    const Word stacked = own & below.middle;
    sum.vertical += count(stacked & ~here.left & ~below.left) + count(stacked & ~here.right & ~below.right);
}

// A span of noise covers a few words: they are counted a vector of words at a time, so that the steps per span are
// few, whatever its length. The spans of one region mostly follow each other, and are gathered in the vectors until
// another region's span comes.
void addSpanShapes(const BitImage& image, const RunLabeling::Span* spans, std::size_t count, ShapeSums* sums) {
    const hn::ScalableTag<Word> d;
    const hn::Repartition<std::uint32_t, decltype(d)> halves;
    const std::size_t step = hn::Lanes(d);
    static_assert(HWY_MAX_BYTES / sizeof(Word) <= BitImage::readSlack);
    const auto all = hn::Set(d, BitImage::allBits);
    const auto bits = [](auto words) { return hn::PopulationCount(words); };
    // The lanes' products of two numbers below 2^32.
    const auto product = [&](auto a, auto b) {
#if HWY_TARGET == HWY_SCALAR
        (void)halves;
        return hn::Set(d, hn::GetLane(a) * hn::GetLane(b));
#else
        return hn::MulEven(hn::BitCast(halves, a), hn::BitCast(halves, b));
#endif
    };
    auto pixels = hn::Zero(d), columns = pixels, rows = pixels, horizontal = pixels, vertical = pixels,
         diagonal = pixels;
    std::optional<std::uint32_t> gathering; // the choice whose sums the vectors hold
    const auto flush = [&] {
        if (!gathering)
            return;
        const auto total = [&](auto lanes) { return hn::GetLane(hn::SumOfLanes(d, lanes)); };
        ShapeSums& sum = sums[*gathering];
        sum.pixels += total(pixels);
        sum.columns += total(columns);
        sum.rows += total(rows);
        sum.horizontal += std::uint32_t(total(horizontal));
        sum.vertical += std::uint32_t(total(vertical));
        sum.diagonal += std::uint32_t(total(diagonal));
        pixels = columns = rows = horizontal = vertical = diagonal = hn::Zero(d);
        gathering.reset();
    };
    for (std::size_t s = 0; s < count; ++s) {
        const RunLabeling::Span& span = spans[s];
        if (span.left >= span.right)
            continue;
        const int first = span.left / wordBits, last = (span.right - 1) / wordBits;
        if (first == last) {
            addWord(image, span, sums[span.choice]);
            continue;
        }
        if (gathering != span.choice) {
            flush();
            gathering = span.choice;
        }
        const Word *above = image.row(span.y - 1), *here = image.row(span.y), *below = image.row(span.y + 1);
        const auto firstColumns = hn::Set(d, BitImage::allBits << span.left % wordBits);
        const auto lastColumns = hn::Set(d, BitImage::allBits >> (wordBits - 1 - (span.right - 1) % wordBits));
        const auto row = hn::Set(d, Word(span.y));
        for (int i = first; i <= last; i += int(step)) {
            const auto valid = hn::FirstN(d, std::size_t(last - i + 1));
            const auto index = hn::Iota(d, Word(i));
            auto inSpan = hn::IfThenElse(hn::Eq(index, hn::Set(d, Word(first))), firstColumns, all);
            inSpan = hn::And(inSpan, hn::IfThenElse(hn::Eq(index, hn::Set(d, Word(last))), lastColumns, all));
            // A row's words and, in the same bit positions, each pixel's neighbours: the frame around the image
            // holds the words just outside the span's, and the image's slack those that a vector reads beyond.
            struct Near {
                hn::Vec<decltype(d)> left, middle, right;
            };
            const auto near = [&](const Word* words) {
                const auto middle = hn::IfThenElseZero(valid, hn::LoadU(d, words + i));
                const auto before = hn::IfThenElseZero(valid, hn::LoadU(d, words + i - 1));
                const auto after = hn::IfThenElseZero(valid, hn::LoadU(d, words + i + 1));
                return Near{hn::Or(hn::ShiftLeft<1>(middle), hn::ShiftRight<wordBits - 1>(before)), middle,
                            hn::Or(hn::ShiftRight<1>(middle), hn::ShiftLeft<wordBits - 1>(after))};
            };
            const Near top = near(above), centre = near(here), bottom = near(below);
            const auto own = hn::And(centre.middle, inSpan);
            const auto ownCount = bits(own);
            pixels = hn::Add(pixels, ownCount);
            rows = hn::Add(rows, product(ownCount, row));
            // The words' first columns times their pixels, then the positions within the words.
            auto positions = product(ownCount, hn::ShiftLeft<6>(index));
            for (int digit = 0; digit < 6; ++digit)
                positions =
                    hn::Add(positions, hn::ShiftLeftSame(bits(hn::And(own, hn::Set(d, withDigit[digit]))), digit));
            columns = hn::Add(columns, positions);
            const auto countOpen = [&](const Near& other) {
                const auto open = hn::AndNot(other.middle, own);
                diagonal = hn::Add(diagonal, bits(hn::AndNot(other.left, hn::AndNot(centre.left, open))));
                diagonal = hn::Add(diagonal, bits(hn::AndNot(other.right, hn::AndNot(centre.right, open))));
                horizontal = hn::Add(horizontal, bits(hn::AndNot(other.right, hn::And(open, centre.right))));
            };
            countOpen(top);
            countOpen(bottom);
            const auto stacked = hn::And(own, bottom.middle);
            vertical = hn::Add(vertical, bits(hn::AndNot(bottom.left, hn::AndNot(centre.left, stacked))));
            vertical = hn::Add(vertical, bits(hn::AndNot(bottom.right, hn::AndNot(centre.right, stacked))));
        }
    }
    flush();
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(addSpanShapes);

void addSpanShapes(const BitImage& image, std::span<const RunLabeling::Span> spans, std::span<ShapeSums> sums) {
    HWY_DYNAMIC_DISPATCH(addSpanShapes)(image, spans.data(), spans.size(), sums.data());
}

} // namespace pixkit
#endif
