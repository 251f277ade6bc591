// Highway compiles this file once for each instruction set and picks the best at run time; also for the newer AVX-512
// machines, whose vector bit count the sums take.
// The wish must come before the first header that reaches Highway, or those targets are silently left out.
#define HWY_WANT_AVX3_DL

#include "platform/pixkit/span_sums.hpp"

#include <algorithm>
#include <bit>
#include <limits>
#include <optional>
#include <utility>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "platform/pixkit/span_sums.cpp"
#include <hwy/foreach_target.h>
#include <hwy/highway.h>

#ifndef PIXKIT_SPAN_SUMS_ONCE
#define PIXKIT_SPAN_SUMS_ONCE
namespace pixkit {
namespace {

using Word = BitImage::Word;

std::uint32_t count(Word pixels) {
    return std::uint32_t(std::popcount(pixels));
}

/// What the spans read besides the deviating image, and where the values go.
struct Values {
    const ValueWords& marks;
    std::uint8_t markedValue;
    const ValueWords& classes;
    std::vector<ValuePixels>& list;

    /// `pixels` more of the choice hold `value`: gathered while the choice keeps its value, listed when it changes.
    void add(std::uint32_t choice, SpanSums& sum, std::uint8_t value, std::uint32_t pixels) const {
        if (value != sum.lastValue && sum.lastValuePixels > 0)
            list.push_back({choice, sum.lastValue, std::exchange(sum.lastValuePixels, 0)});
        sum.lastValue = value;
        sum.lastValuePixels += pixels;
    }

    /// The pixels `own` of word `i` of row `y` that are marked, one step at a time.
    void addMarked(SpanSums& sum, int y, int i, Word own) const {
        if (const std::uint16_t shared = marks.shared(y)[i]; shared == markedValue)
            sum.marked += count(own); // the image's bits beyond its width are clear, like those of the word's mask
        else if (shared == ValueWords::mixed)
            sum.marked += count(own & marks.pixelsOf(y, i, markedValue));
    }

    /// The values of the classes of the same pixels.
    void addClasses(std::uint32_t choice, SpanSums& sum, int y, int i, Word own) const {
        if (const std::uint16_t shared = classes.shared(y)[i]; shared != ValueWords::mixed) {
            add(choice, sum, std::uint8_t(shared), count(own));
            return;
        }
        while (own != 0) {
            const std::uint8_t value = classes.value(i * BitImage::wordBits + std::countr_zero(own), y);
            const Word members = own & classes.pixelsOf(y, i, value);
            add(choice, sum, value, count(members));
            own &= ~members;
        }
    }
};

} // namespace
} // namespace pixkit
#endif

HWY_BEFORE_NAMESPACE();
namespace pixkit::HWY_NAMESPACE {

namespace hn = hwy::HWY_NAMESPACE;
using Word = BitImage::Word;
constexpr int wordBits = BitImage::wordBits;

// Each column's binary digits, for the sum of the positions of a word's pixels.
constexpr Word withDigit[] = {0xAAAAAAAAAAAAAAAA, 0xCCCCCCCCCCCCCCCC, 0xF0F0F0F0F0F0F0F0,
                              0xFF00FF00FF00FF00, 0xFFFF0000FFFF0000, 0xFFFFFFFF00000000};

/// The pixels of the columns `inSpan` of word `i` of row `y`, one step at a time: as fast as a vector's steps, which
/// a span within one word would mostly leave empty.
inline void addWord(const BitImage& image, int y, int i, Word inSpan, std::uint32_t choice, const Values& values,
                    SpanSums& sum) {
    const BitImage::Neighbours above(image.row(y - 1) + i), here(image.row(y) + i), below(image.row(y + 1) + i);
    const Word own = here.middle & inSpan;
    std::uint64_t positions = std::uint64_t{count(own)} * i * wordBits;
    for (int digit = 0; digit < 6; ++digit)
        positions += std::uint64_t{count(own & withDigit[digit])} << digit;
    sum.pixels += count(own);
    sum.columns += positions;
    sum.rows += std::uint64_t{count(own)} * std::uint64_t(y);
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
    values.addMarked(sum, y, i, own);
    values.addClasses(choice, sum, y, i, own);
}

// The spans of noise are short and many, and a large region's spans mostly follow each other. The spans of one
// choice in a row are gathered as the columns that they cover, marked without a branch where each starts and ends, and
// the row is then counted a vector of words at a time, so that the steps per span are few, and each word is read
// once for all the sums. The vectors gather that choice's sums over its rows until another choice's span comes in a
// row that it has not reached; such spans, and those of other choices in its rows, are counted a word at a time. The
// pixels of one value of the classes are gathered as well, as long as the choice keeps that value; the words that the
// summaries of the gray images do not answer at once, and those of another value, are taken one by one.
void addSpanSums(const BitImage& image, const RunLabeling::Span* spans, std::size_t count, const Values& values,
                 SpanSums* sums, Word* starts, Word* ends) {
    const hn::ScalableTag<Word> d;
    const hn::Repartition<std::uint32_t, decltype(d)> halves;
    const hn::Rebind<std::uint32_t, decltype(d)> narrow;
    const hn::Rebind<std::uint16_t, decltype(d)> summaries;
    const int step = int(hn::Lanes(d));
    static_assert(HWY_MAX_BYTES / sizeof(Word) <= BitImage::readSlack);
    const auto all = hn::Set(d, BitImage::allBits);
    const auto mixed = hn::Set(d, Word{ValueWords::mixed});
    const auto marked = hn::Set(d, Word{values.markedValue});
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
    const auto sharedOf = [&](const std::uint16_t* at) {
        return hn::PromoteTo(d, hn::PromoteTo(narrow, hn::LoadU(summaries, at)));
    };
    auto pixels = hn::Zero(d), columns = pixels, rows = pixels, horizontal = pixels, vertical = pixels,
         diagonal = pixels, markedPixels = pixels, valuePixels = pixels;
    std::optional<std::uint32_t> gathering;          // the choice whose sums the vectors hold
    std::uint8_t value = 0;                          // the value of the classes whose pixels valuePixels counts
    int y = -1, lowest = 0, highest = -1;            // the row gathered, and the words that its spans cover
    int spansInRow = 0, onlyLeft = 0, onlyRight = 0; // a row of one span, as a blob has, takes its columns as they are
    const auto total = [&](auto lanes) { return hn::GetLane(hn::SumOfLanes(d, lanes)); };
    // Written in place, so that the vectors stay in registers.
    const auto flushValue = [&]() HWY_ATTR __attribute__((always_inline)) {
        values.add(*gathering, sums[*gathering], value, std::uint32_t(total(valuePixels)));
        valuePixels = hn::Zero(d);
    };
    const auto addRow = [&]() HWY_ATTR __attribute__((always_inline)) {
        if (highest < lowest)
            return;
        const bool one = spansInRow == 1;
        const auto firstColumns = hn::Set(d, BitImage::allBits << onlyLeft % wordBits);
        const auto lastColumns = hn::Set(d, BitImage::allBits >> (wordBits - 1 - (onlyRight - 1) % wordBits));
        // Else the columns from each start to its end: the sum of the ends' bits less that of the starts', which is
        // positive up to every end, over the words of the row.
        for (int i = lowest, borrow = 0; !one && i <= highest + 1; ++i) {
            const Word columnsIn = ends[i] - starts[i] - Word(borrow);
            borrow = ends[i] < starts[i] || (ends[i] == starts[i] && borrow != 0);
            starts[i] = columnsIn;
            ends[i] = 0;
        }
        const Word *above = image.row(y - 1), *here = image.row(y), *below = image.row(y + 1);
        const std::uint16_t *markRow = values.marks.shared(y), *classRow = values.classes.shared(y);
        const auto row = hn::Set(d, Word(y));
        for (int i = lowest; i <= highest; i += step) {
            const auto valid = hn::FirstN(d, std::size_t(highest - i + 1));
            const auto index = hn::Iota(d, Word(i));
            // A row's words and, in the same bit positions, each pixel's neighbours: the frame around the image
            // holds the words just outside the row's, and the image's slack those that a vector reads beyond.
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
            const auto own = hn::And(
                centre.middle, one ? hn::And(hn::IfThenElse(hn::Eq(index, hn::Set(d, Word(lowest))), firstColumns, all),
                                             hn::IfThenElse(hn::Eq(index, hn::Set(d, Word(highest))), lastColumns, all))
                                   : hn::LoadU(d, starts + i));
            const auto ownCount = bits(own);
            pixels = hn::Add(pixels, ownCount);
            rows = hn::Add(rows, product(ownCount, row));
            // The words' first columns times their pixels, then the positions within the words.
            auto positions = product(ownCount, hn::ShiftLeft<6>(index));
#pragma GCC unroll 6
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

            // The lanes outside the row's words have no pixels of their own, and whatever summaries.
            const auto marks = sharedOf(markRow + i), classes = sharedOf(classRow + i);
            markedPixels = hn::Add(markedPixels, hn::IfThenElseZero(hn::Eq(marks, marked), ownCount));
            const auto ofValue = hn::Eq(classes, hn::Set(d, Word{value}));
            valuePixels = hn::Add(valuePixels, hn::IfThenElseZero(ofValue, ownCount));
            if (hn::AllFalse(d, hn::And(valid, hn::Or(hn::Eq(marks, mixed), hn::Not(ofValue)))))
                continue;
            HWY_ALIGN Word words[HWY_MAX_BYTES / sizeof(Word)];
            hn::Store(own, d, words);
            SpanSums& sum = sums[*gathering];
            for (int lane = 0, lanes = std::min(step, highest - i + 1); lane < lanes; ++lane) {
                const int word = i + lane;
                if (markRow[word] == ValueWords::mixed)
                    values.addMarked(sum, y, word, words[lane]);
                if (classRow[word] != value)
                    values.addClasses(*gathering, sum, y, word, words[lane]);
            }
            // A region that goes on into the words of another value is gathered with that value.
            if (const std::uint16_t next = classRow[std::min(i + step, highest + 1) - 1];
                next != ValueWords::mixed && next != value) {
                flushValue();
                value = std::uint8_t(next);
            }
        }
        for (int i = lowest; !one && i <= highest + 1; ++i)
            starts[i] = 0;
        lowest = std::numeric_limits<int>::max();
        highest = -1;
        spansInRow = 0;
    };
    const auto flush = [&]() HWY_ATTR __attribute__((always_inline)) {
        addRow();
        SpanSums& sum = sums[*gathering];
        sum.pixels += total(pixels);
        sum.columns += total(columns);
        sum.rows += total(rows);
        sum.horizontal += std::uint32_t(total(horizontal));
        sum.vertical += std::uint32_t(total(vertical));
        sum.diagonal += std::uint32_t(total(diagonal));
        sum.marked += total(markedPixels);
        flushValue();
        pixels = columns = rows = horizontal = vertical = diagonal = markedPixels = hn::Zero(d);
    };
    lowest = std::numeric_limits<int>::max();
    for (std::size_t s = 0; s < count; ++s) {
        const RunLabeling::Span& span = spans[s];
        if (span.left >= span.right)
            continue;
        const int first = span.left / wordBits, last = (span.right - 1) / wordBits;
        if (first == last && gathering != span.choice) { // as fast on its own
            addWord(image, span.y, first,
                    (BitImage::allBits << span.left % wordBits) &
                        (BitImage::allBits >> (wordBits - 1 - (span.right - 1) % wordBits)),
                    span.choice, values, sums[span.choice]);
            continue;
        }
        if (gathering != span.choice) {
            // So is a span of another choice in a row of the one gathered, or the row before, which mostly are the
            // rows of a region that has the other's in its midst.
            if (gathering && span.y <= y + 1) {
                BitImage::forEachMask(span.left, span.right, [&](int i, Word inSpan) {
                    addWord(image, span.y, i, inSpan, span.choice, values, sums[span.choice]);
                });
                continue;
            }
            if (gathering)
                flush();
            gathering = span.choice;
            value = sums[span.choice].lastValue;
        }
        if (span.y != y) {
            addRow();
            y = span.y;
        }
        const auto mark = [&](int left, int right) {
            starts[left / wordBits] |= Word{1} << left % wordBits;
            ends[right / wordBits] |= Word{1} << right % wordBits;
        };
        if (++spansInRow == 1) {
            onlyLeft = span.left;
            onlyRight = span.right;
        } else {
            if (spansInRow == 2)
                mark(onlyLeft, onlyRight);
            mark(span.left, span.right);
        }
        lowest = std::min(lowest, first);
        highest = std::max(highest, last);
    }
    if (gathering)
        flush();
}

} // namespace pixkit::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace pixkit {

HWY_EXPORT(addSpanSums);

void addSpanSums(const BitImage& image, std::span<const RunLabeling::Span> spans, const ValueWords& marks,
                 std::uint8_t markedValue, const ValueWords& classes, std::span<SpanSums> sums,
                 std::vector<ValuePixels>& values, std::vector<BitImage::Word>& columns) {
    // Clear, with room for the end one past the row and for a vector read from the row's last word.
    const std::size_t words = image.wordsPerRow() + 1 + BitImage::readSlack;
    columns.assign(2 * words, 0);
    HWY_DYNAMIC_DISPATCH(addSpanSums)
    (image, spans.data(), spans.size(), {marks, markedValue, classes, values}, sums.data(), columns.data(),
     columns.data() + words);
    for (std::uint32_t choice = 0; choice < sums.size(); ++choice) {
        if (SpanSums& sum = sums[choice]; sum.lastValuePixels > 0)
            values.push_back({choice, sum.lastValue, std::exchange(sum.lastValuePixels, 0)});
        sums[choice].lastValue = 0;
    }
}

} // namespace pixkit
#endif
