/*
 * Checks the image operations against per-pixel formulas, and the combined band check against the
 * separate steps it replaces. The fixture supplies random source images and a helper that runs an
 * operation twice, into a flipped view and in place, then compares channel by channel with an
 * expected value computed from the source. The band check test instead builds its reference image
 * with the multiply and range operations, then compares marks, marked rows and several kinds of
 * sums with it, row by row. There the marking has to come before the sums, which read the marks
 * and block sums it was given.
 */
#include "platform/pixkit/band_check.hpp"
#include "platform/pixkit/operations.hpp"
#include "platform/pixkit/testing/images.hpp"

#include "platform/pixkit/testing/targets.hpp"

namespace pixkit::testing {
namespace {

// GoogleTest builds a new fixture for each test, so a test may overwrite `a` or `d` without
// affecting the others.
class Operations : public ::testing::Test {
protected:
    // A row is two whole blocks of 64 pixels and a rest of 11, so both the block paths and the
    // partial last word are exercised.
    static constexpr int width = 139, height = 37;

    /// Runs `operation(source, destination)` into a bottom-up view and in place, and checks each channel value.
    template <class Operation, class Expected>
    void check(const char* name, Operation operation, Expected expected, double tolerance = 0) {
        // `expected` reads `a` only when the values are compared. Both passes therefore write to
        // `out` and leave `a` intact; the second pass works on a copy for the same reason.
        RandomBgr out(width, height, 9);
        operation(a.view, upside_down(out.view));
        EXPECT_TRUE(hasValues(upside_down(out.view), expected, tolerance)) << name;
        copy_pixels(a.view, out.view);
        operation(out.view, out.view);
        EXPECT_TRUE(hasValues(out.view, expected, tolerance)) << name << " in place";
    }

    /// The values of `a` around a pixel, edges repeated.
    std::vector<int> window(int x, int y, int c, int reachX, int reachY) const {
        // Holds (2 * reachX + 1) * (2 * reachY + 1) values. A clamped coordinate repeats the edge
        // pixel as often as the window reaches past it, which the variance needs for its fixed
        // divisor.
        std::vector<int> values;
        for (int v = y - reachY; v <= y + reachY; ++v) {
            for (int u = x - reachX; u <= x + reachX; ++u)
                values.push_back(a.view(std::clamp(u, 0, width - 1), std::clamp(v, 0, height - 1))[c]);
        }
        return values;
    }

    RandomBgr a{width, height, 1};
    RandomBgr b{width, height, 2};
    RandomBgr d{width, height, 3};
    ImgArithmeticTP_wrap ops;
};

// The formulas work in int and may leave the byte range; `each` clamps them to 0 to 255. For the
// range check a value inside its band gives a negative maximum and so 0, while 5 under a lower
// limit of 10 gives 5.
TEST_F(Operations, ArithmeticSaturates) {
    const auto each = [&](auto formula) {
        // The formula is captured by copy, since the returned lambda outlives the parameter of
        // `each`.
        return [=, this](int x, int y, int c) {
            return std::clamp<double>(formula(a.view(x, y)[c], b.view(x, y)[c], d.view(x, y)[c]), 0, 255);
        };
    };
    using In = ConstPlane;
    // clang-format off
    check("add", [&](In s, Plane o) { ops.add_op(s, b.view, o); }, each([](int v, int w, int) { return v + w; }));
    check("sub", [&](In s, Plane o) { ops.sub_op(s, b.view, o); }, each([](int v, int w, int) { return v - w; }));
    check("min", [&](In s, Plane o) { ops.min_op(s, b.view, o); }, each([](int v, int w, int) { return std::min(v, w); }));
    check("max", [&](In s, Plane o) { ops.max_op(s, b.view, o); }, each([](int v, int w, int) { return std::max(v, w); }));
    check("+70", [&](In s, Plane o) { ops.add_scalar_op(s, o, 70); }, each([](int v, int, int) { return v + 70; }));
    check("-70", [&](In s, Plane o) { ops.sub_scalar_op(s, o, 70); }, each([](int v, int, int) { return v - 70; }));
    // The comparison is strict: 99 gives 0 and 100 gives 255.
    check(">99", [&](In s, Plane o) { ops.threshold_op(s, o, 99); }, each([](int v, int, int) { return v > 99 ? 255 : 0; }));
    // clang-format on
    check(
        "range", [&](In s, Plane o) { ops.diff_range_op(s, b.view, d.view, o); },
        each([](int v, int low, int high) { return std::max(low - v, v - high); }));
    // The expected product is not rounded, so the tolerance leaves room for rounding to a whole
    // number: 50 * 0.37 = 18.5 accepts 18 and 19. The factors 1e9 and -2.0 drive nonzero values to
    // the clamps at 255 and 0.
    for (const double factor : {1.0, 0.0, 0.37, 1.21, 1e9, -2.0}) {
        check(
            "mult", [&](In s, Plane o) { ops.mult_const_op(s, o, factor); },
            each([=](int v, int, int) { return v * factor; }), 0.502);
    }
}

TEST_F(Operations, WindowsGiveTheExtremesAroundEachPixel) {
    using Mode = ImgMinMaxRectTP_bgr8::Mode;
    // Reaches become odd window sizes: {1, 2} is 3 by 5. {0, 0} must return the source itself, and
    // {0, 40} is 81 rows high, more than the image has.
    for (const auto& reach : {std::pair{0, 0}, {1, 2}, {3, 0}, {0, 40}}) {
        for (const Mode mode : {Mode::Minimum, Mode::Maximum}) {
            const auto filter = [&](ConstPlane source, Plane out) {
                ImgMinMaxRectTP_bgr8().run(source, out, {2 * reach.first + 1, 2 * reach.second + 1}, mode);
            };
            check("window", filter, [&](int x, int y, int c) {
                // Given a range, minmax returns its extremes by value, so they remain valid after
                // the temporary vector is gone.
                const auto extremes = std::ranges::minmax(window(x, y, c, reach.first, reach.second));
                return mode == Mode::Minimum ? extremes.min : extremes.max;
            });
        }
    }
}

TEST_F(Operations, VarianceIsThatOfTheWindowOrItsSquareRoot) {
    const auto variance = [&](int x, int y, int c) {
        double sum = 0, squares = 0;
        for (const int value : window(x, y, c, 2, 1)) {
            sum += value;
            squares += value * value;
        }
        // The mean of the squares less the square of the mean, over 5 * 3 = 15 values, hence 15 *
        // 15 = 225. A flat window gives exactly 0, so the square root is defined.
        return squares / 15 - sum * sum / 225;
    };
    // Low contrast, so that most variances lie below the limit of 255.
    for (const auto& [asDeviation, highest] : {std::pair{true, 255}, {false, 40}}) {
        const RandomBgr values(width, height, 7, 0, highest);
        // Replaces `a` itself, because both `check` and `window` read their source from there.
        copy_pixels(values.view, a.view);
        check(
            "variance",
            [=](ConstPlane source, Plane out) {
                imgVariance_wrap(source, out, {2, 1}, asDeviation);
            },
            [&](int x, int y, int c) {
                return asDeviation ? std::sqrt(variance(x, y, c)) : std::min(variance(x, y, c), 255.0);
            },
            0.51);
    }
}

TEST_F(Operations, TablesAndChannelMaximum) {
    // Rows of `b` serve as lookup tables: 139 pixels of three bytes are 417 bytes, enough for the
    // 256 entries that a byte can index.
    const std::uint8_t *red = row_data(b.view, 0), *green = row_data(b.view, 1), *blue = row_data(b.view, 2);
    check(
        "lut", [&](ConstPlane source, Plane out) { lut_op_wrap(source, out, red); },
        [&](int x, int y, int c) { return red[a.view(x, y)[c]]; });

    RandomGray gray(width, height, 4);
    maxImageOp_wrap(a.view, gray.view);
    EXPECT_TRUE(hasValues(gray.view, [&](int x, int y, int) {
        return std::max({a.view(x, y)[0], a.view(x, y)[1], a.view(x, y)[2]});
    }));
    // The tables are passed as red, green, blue, but the pixels are stored blue first, so channel
    // 0 is looked up in `blue`.
    lut_op_wrap(gray.view, d.view, red, green, blue);
    EXPECT_TRUE(hasValues(d.view, [&](int x, int y, int c) {
        return std::array{blue, green, red}[c][gray.view(x, y)[0]];
    }));
}

// The three rejected calls have an operand of 3 rows against 37, a grey destination for a colour
// source, and a window of even width.
TEST_F(Operations, MismatchedViewsThrowAndEmptyOnesDoNothing) {
    RandomGray gray(width, height, 4);
    EXPECT_THROW(ops.add_op(a.view, subimage_view(b.view, 0, 0, width, 3), d.view), std::invalid_argument);
    EXPECT_THROW(ops.add_op(a.view, b.view, gray.view), std::invalid_argument);
    EXPECT_THROW(ImgMinMaxRectTP_bgr8().run(a.view, b.view, {2, 3}, {}), std::invalid_argument);

    const bgr8_view_t empty;
    ops.add_scalar_op(empty, empty, 1);
    imgVariance_wrap(empty, empty, {2, 2}, true);
}

TEST_F(Operations, BandCheckAgreesWithTheSeparateStepsOnEveryInstructionSet) {
    RandomBgr low(width, height, 5, 0, 20), high(width, height, 6, 235, 255);
    fill_pixels(subimage_view(a.view, 0, 0, width, 3), bgr8_pixel_t(128, 128, 128)); // blocks without any deviation
    BitImage marks, shared;
    marks.resize(width, height);
    shared.resize(width, height);
    BlockSums blocks;
    blocks.resize(width, height);
    // Carried from one marking to the next, as the engine does: the clean rows at the top deviate at some factors.
    std::vector<std::uint8_t> markedRows(height, 0);
    RowPool pool(3, "test");
    forEachInstructionSet([&] {
        for (const double factor : {1.0, 0.5, 0.913, 1.087, 2.75, 300.0}) {
            SCOPED_TRACE(fmt::format("factor {}", factor));
            // `d` becomes the reference: the scaled source, then in place its distance outside the
            // band. A pixel counts as deviating when some channel of it is nonzero.
            ops.mult_const_op(a.view, d.view, factor);
            ops.diff_range_op(d.view, low.view, high.view, d.view);
            const BandCheck check(a.view, factor, low.view, high.view);
            check.mark(marks);
            check.mark(shared, &pool, &blocks, markedRows);
            for (int y = 0; y < height; ++y) {
                // Compares whole words, so the unused bits beyond the last column must agree as
                // well.
                ASSERT_TRUE(std::equal(marks.row(y), marks.row(y) + marks.wordsPerRow(), shared.row(y))) << y;
                ASSERT_EQ(markedRows[y], std::any_of(marks.row(y), marks.row(y) + marks.wordsPerRow(), std::identity()))
                    << y;
                // The range narrows from both ends: row 1 covers columns 3 to 115. Further down
                // the maximum keeps it from turning negative, as in row 35, where 105 exceeds 70
                // and the range is empty.
                const int right = std::max(3 * y, width - y % 4 * 23);
                std::array<std::uint64_t, 3> sums{};
                for (int x = 0; x < width; ++x) {
                    ASSERT_EQ(marks.test(x, y), d.view(x, y) != bgr8_pixel_t(0, 0, 0)) << x << ", " << y;
                    for (int c = 0; c < 3 && x >= 3 * y && x < right; ++c)
                        sums[c] += d.view(x, y)[c];
                }
                ASSERT_EQ(check.sum(y, 3 * y, right), sums);
                BandCheck::LastBlock last;
                ASSERT_EQ(check.sum(y, 3 * y, right, shared, blocks, last), sums);
                // In two parts that share a block, which the second takes from the first.
                const int middle = (3 * y + right) / 2;
                // In row 0 the split is at column 69, inside the second block. The first part is
                // computed in a statement of its own, so `last` has been through it before the
                // second part is asked for.
                auto parts = check.sum(y, 3 * y, middle, shared, blocks, last);
                std::ranges::transform(parts, check.sum(y, middle, right, shared, blocks, last), parts.begin(),
                                       std::plus());
                ASSERT_EQ(parts, sums);
                std::array<std::uint64_t, 3> wholeBlocks{};
                // Stops at column 128, since the total is asked only for whole blocks.
                for (int x = 0; x < width / 64 * 64; ++x) {
                    for (int c = 0; c < 3; ++c)
                        wholeBlocks[c] += d.view(x, y)[c];
                }
                ASSERT_EQ(blocks.total(y, 0, width / 64, shared), wholeBlocks);
                // Any columns of a block: few, most or all but one of its deviating pixels.
                for (int index = 0; index < marks.wordsPerRow(); ++index) {
                    // The remainder keeps the shift at 56 or less, so the two bits of 5 stay
                    // within the word.
                    const int shift = y % 57;
                    for (const BitImage::Word columns : {BitImage::Word{0x00FF00FF00FF00F0} << shift,
                                                         ~(BitImage::Word{1} << shift), BitImage::Word{5} << shift}) {
                        std::array<std::uint64_t, 3> expected{};
                        // The last block ends at the image's width, though the mask may have bits
                        // beyond it; those must add nothing.
                        for (int x = 64 * index; x < std::min(width, 64 * index + 64); ++x) {
                            for (int c = 0; c < 3 && (columns >> x % 64 & 1); ++c)
                                expected[c] += d.view(x, y)[c];
                        }
                        ASSERT_EQ(check.sum(y, index, columns, shared, blocks, last), expected) << index;
                    }
                }
                // Lists of some pixels of each block, none, one, two, three or all, for two owners in turn.
                std::vector<BandCheck::BlockPixels> listed;
                std::array<std::array<std::uint64_t, 3>, 2> expected{}, got{};
                for (int index = 0; index < width / 64; ++index) {
                    for (const BitImage::Word pixels :
                         {BitImage::Word{0}, BitImage::Word{1} << (y + index) % 64, BitImage::Word{0x8001} << y % 48,
                          BitImage::Word{0x1000000A1}, BitImage::allBits}) {
                        // Taken before the entry is added, so entries 0 to 2 go to owner 0, 3 to 5
                        // to owner 1, and so on. With five masks a block, the owner changes within
                        // a block as well as between entries of different blocks.
                        const auto owner = std::uint32_t(listed.size() / 3 % 2);
                        listed.push_back({y, index, pixels, owner});
                        for (int x = 0; x < 64; ++x) {
                            for (int c = 0; c < 3 && (pixels >> x & 1); ++c)
                                expected[owner][c] += d.view(64 * index + x, y)[c];
                        }
                    }
                }
                // `got` starts at zero for each row, so the comparison covers this row's list
                // alone.
                check.addSums(listed, got);
                ASSERT_EQ(got, expected);
            }
        }
    });
}

} // namespace
} // namespace pixkit::testing
