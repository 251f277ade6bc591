/*
 * Draws bar codes into pictures in memory and checks what BarcodePrepare makes of them, from
 * finding the symbol down to measuring its elements. The search tests pass in a DecodeData and
 * read the direction, the ten scan lines and the digits back from it. The others call single
 * steps: the grey threshold of the centre window, the profile along a line, and the widths taken
 * from a profile. The expected numbers follow from the drawn geometry, so a change in rounding or
 * line spacing shows up here.
 */
#include "plugins/barcode_plugin/find/barcodeprepare.hpp"
#include "plugins/barcode_plugin/grade/symbologygrade.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace barcode {
namespace {

using Lines = std::array<int32_t, 10>;

struct Placed {
    const char* text;
    int top, rows; ///< the picture rows the bars cover
};

// EAN-13 symbols standing at the given rows of a white picture.
GreyPicture stacked(int width, int height, const std::vector<Placed>& symbols) {
    GreyPicture p{width, height, std::vector<uint8_t>(size_t(width) * height, 255)};
    // Each symbol is copied as whole rows, white margins included, so overlapping entries would
    // overwrite one another, and top + rows must stay within the height.
    for (const Placed& s : symbols) {
        const GreyPicture one = drawSymbol({.text = s.text, .module = 2, .height = s.rows}, width, height);
        // drawSymbol centres the bars: with height 1000 and 100 rows they start at (1000 - 100) /
        // 2 = 450.
        const int from = (height - s.rows) / 2;
        for (int k = 0; k < s.rows; ++k)
            std::copy_n(&one.pixels[size_t(from + k) * width], width, &p.at(0, s.top + k));
    }
    return p;
}

// The cases of one test share decoder and grade, so each case makes its own finder and data.
struct FinderSearch : testing::Test {
    DecodeEan13 decoder;
    const std::unique_ptr<BarcodeMain> grade = makeGrader(Symbology::Ean13);
};

TEST_F(FinderSearch, TheMostLinesWinAndATieGoesToTheReadingSeenFirst) {
    struct Case {
        std::vector<Placed> symbols;
        int32_t firstLine, lastLine; ///< of the ten
    };
    const Case cases[] = {
        {{{"4006381333931", 100, 100}, {"5901234123457", 400, 100}}, 109, 189},
        {{{"4006381333931", 100, 100}, {"5901234123457", 400, 102}}, 410, 490},
        {{{"5901234123457", 100, 100}, {"4006381333931", 400, 100}}, 109, 189},
    };
    for (const Case& c : cases) {
        BarcodePrepare finder(0, 255);
        DecodeData data;
        data.scanDir = 0;
        ASSERT_TRUE(finder.findCodeNG(viewOf(stacked(800, 1000, c.symbols)), data, decoder, *grade, {}));
        EXPECT_EQ(data.scanPos[0], c.firstLine) << c.symbols[1].rows;
        EXPECT_EQ(data.scanPos[9], c.lastLine) << c.symbols[1].rows;
    }
}

TEST_F(FinderSearch, TheGradingSearchWidensTheExtentToTheSearchAreaAroundTheSymbol) {
    struct Case {
        Placed symbol;
        vorn::Drect area;
        Lines lines;
    };
    // The first area has room on both sides of the symbol's rows 100 to 140, and the lines spread
    // over it, 12 rows in from 60 and 180. With no area, or one that cuts the symbol off at 130 or
    // lies elsewhere, they stay 4 rows inside the symbol. The last area contains its symbol too,
    // but begins at row 0, and the lines stay at 24 to 56.
    const Case cases[] = {
        {{"4006381333931", 100, 41}, {0, 60, 800, 180}, {72, 82, 93, 104, 114, 125, 136, 146, 157, 168}},
        {{"4006381333931", 100, 41}, {}, {104, 107, 111, 114, 118, 121, 125, 128, 132, 136}},
        {{"4006381333931", 100, 41}, {0, 100, 800, 130}, {104, 107, 111, 114, 118, 121, 125, 128, 132, 136}},
        {{"4006381333931", 100, 41}, {0, 500, 800, 620}, {104, 107, 111, 114, 118, 121, 125, 128, 132, 136}},
        {{"4006381333931", 20, 41}, {0, 0, 800, 120}, {24, 27, 31, 34, 38, 41, 45, 48, 52, 56}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "symbol at " << c.symbol.top << ", area " << c.area.y0 << " ... "
                                        << c.area.y1);
        BarcodePrepare finder(0, 255);
        DecodeData data;
        ASSERT_TRUE(finder.findCodeNG(viewOf(stacked(800, 1000, {c.symbol})), data, decoder, *grade, c.area));
        EXPECT_EQ(data.scanPos, c.lines);
    }
}

TEST_F(FinderSearch, TheCentreWindowSearchTriesOnlyTheDirectionItIsGiven) {
    struct Case {
        bool lying;
        int32_t direction, afterwards;
        bool found;
        int32_t firstLine, lastLine;
    };
    // With -1 the direction is open and the one that worked is written back; a given direction is
    // kept, even on failure. The lines begin 29 in from the symbol's edge either way: 362 + 29 =
    // 391 and 490 + 29 = 519. The failing cases leave the line numbers at zero, and the loop skips
    // them.
    const Case cases[] = {
        {false, -1, 0, true, 391, 632}, // rows 362 ... 661
        {true, -1, 1, true, 519, 760},  // columns 490 ... 789
        {true, 0, 0, false},
        {false, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.lying ? "lying" : "upright") << " direction " << c.direction);
        const GreyPicture p = drawSymbol({.text = "4006381333931", .lying = c.lying});
        BarcodePrepare finder(0, 255);
        DecodeData data;
        data.scanDir = c.direction;
        ASSERT_EQ(finder.findCode(viewOf(p), data, decoder, *grade), c.found);
        EXPECT_EQ(data.scanDir, c.afterwards);
        if (!c.found)
            continue;
        EXPECT_EQ(data.scanPos[0], c.firstLine);
        EXPECT_EQ(data.scanPos[9], c.lastLine);
        EXPECT_EQ(data.digits, (std::array<int32_t, 13>{4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3, 1}));
    }
}

TEST_F(FinderSearch, TheCentreWindowSearchReadsLinesUpToTwoGreyLevelsBesideItsThreshold) {
    // The centre's bars are black, the others grey: 129 reads at the threshold 127.5 + 2, 130 nowhere.
    for (const auto& [grey, firstLine, lastLine] : {std::tuple{129, 391, 632}, {130, 502, 527}}) {
        GreyPicture p = drawSymbol({.text = "4006381333931"});
        // Bars outside rows 500 to 529 turn grey. At 129 the full height still reads, with the
        // lines of an all-black symbol; at 130 just the 30 black rows are left, hence 502 to 527.
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < p.width; ++x)
                if ((y < 500 || y >= 530) && p.at(x, y) == 0)
                    p.at(x, y) = uint8_t(grey);
        BarcodePrepare finder(0, 255);
        DecodeData data;
        data.scanDir = 0;
        ASSERT_TRUE(finder.findCode(viewOf(p), data, decoder, *grade)) << grey;
        EXPECT_EQ(data.scanPos[0], firstLine) << grey;
        EXPECT_EQ(data.scanPos[9], lastLine) << grey;
    }
}

TEST(FinderThreshold, TheCentreWindowNeedsContrastWithItsMiddleWithinTheWhiteLevel) {
    const GreyPicture upright = drawSymbol({.text = "4006381333931"});
    const GreyPicture lying = drawSymbol({.text = "4006381333931", .lying = true});
    // The red byte of a colour pixel is the one read; the others are flat.
    std::vector<uint8_t> bgr;
    for (uint8_t v : upright.pixels)
        bgr.insert(bgr.end(), {128, 128, v});
    // The view holds a bare pointer into bgr, so it is made after the last insert, which could
    // still move the bytes.
    const ImageView colour{3, upright.width, upright.height, bgr.data(), upright.width * 3};
    const GreyPicture narrow{19, 1024, std::vector<uint8_t>(19 * 1024, 0)};
    struct Case {
        const char* what;
        ImageView image;
        int bytesPerPixel;
        int16_t black, white;
        float rows, columns; ///< `middleGThor`, `middleGTver`
    };
    // Black and white average 127.5, and the result lies 0.001 above. A black level of 50 comes
    // off first, stopping at 0: (205 + 0) / 2 = 102.5. The middle must lie between 0.2 and 0.8 of
    // white: 0.8 * 159 = 127.2 is too low, 0.8 * 160 = 128 is enough, and 0.2 * 640 = 128 is
    // already above it. -1 means no threshold.
    const Case cases[] = {
        {"upright", viewOf(upright), 1, 0, 255, 127.501f, -1.0f},
        {"lying", viewOf(lying), 1, 0, 255, -1.0f, 127.501f},
        {"black level", viewOf(upright), 1, 50, 255, 102.501f, -1.0f},
        {"middle above 0.8 white", viewOf(upright), 1, 0, 159, -1.0f, -1.0f},
        {"middle at 0.8 white", viewOf(upright), 1, 0, 160, 127.501f, -1.0f},
        {"middle below 0.2 white", viewOf(upright), 1, 0, 640, -1.0f, -1.0f},
        {"colour", colour, 3, 0, 255, 127.501f, -1.0f},
        {"pixel size not the picture's", colour, 1, 0, 255, -1.0f, -1.0f},
        {"19 pixels wide", viewOf(narrow), 1, 0, 255, -1.0f, -1.0f},
    };
    for (const Case& c : cases) {
        const BarcodePrepare finder(c.black, c.white);
        EXPECT_FLOAT_EQ(finder.middleGThor(c.image, c.bytesPerPixel), c.rows) << c.what;
        EXPECT_FLOAT_EQ(finder.middleGTver(c.image, c.bytesPerPixel), c.columns) << c.what;
    }
}

TEST(FinderProfiles, TheApertureFollowsTheResolution) {
    // One black pixel at (20, 15) on grey 200; the profile's sample j is centred on pixel j + 1.
    GreyPicture p{40, 30, std::vector<uint8_t>(40 * 30, 200)};
    p.at(20, 15) = 0;
    GreyPicture t{30, 40, std::vector<uint8_t>(30 * 40, 200)};
    t.at(15, 20) = 0;
    struct Case {
        float resolution; ///< pixels per mm
        float side;       ///< of a 6 mil aperture, pixels
        // At side 2.0259 the black pixel weighs 1 / 4.104 = 0.244 and leaves 200 * 0.756 = 151;
        // one pixel aside 0.513 of it is covered, giving 175, and diagonally 0.513 * 0.513, giving
        // 187. At 4.0518 all three are 200 * 8 / 9 = 178, the plain mean of nine pixels.
        int centre, edge, corner;
    };
    // 6 mil are 0.1524 mm; times 0.8862, which turns a circle's diameter into the side of a square
    // of equal area, that is 0.13506 mm, or 2.0259 pixels at 15 per mm. At 5 per mm it would be
    // 0.675, but the side does not go below 1.
    const Case cases[] = {{5, 1.0f, 0, 200, 200}, {15, 2.0259f, 151, 175, 187}, {30, 4.0518f, 178, 178, 178}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.resolution << " px/mm");
        BarcodePrepare finder(0, 255);
        finder.resolutionX = finder.resolutionY = c.resolution;
        EXPECT_NEAR(finder.calcAperturSizeHor(6), c.side, 1e-4);
        EXPECT_NEAR(finder.calcAperturSizeVer(6), c.side, 1e-4);
        for (const bool rows : {true, false}) {
            DecodeData data;
            data.scanDir = rows ? 0 : 1;
            data.scanPos = {15, 16, 15, 15, 15, 15, 15, 15, 15, 15};
            std::vector<uint8_t> all(10 * 40), line(40), lineBelow(40), plain(40);
            ASSERT_TRUE(finder.createData(all.data(), viewOf(rows ? p : t), data));
            // t is p with its axes swapped, so its columns must give the same samples as p's rows.
            const auto single = rows ? &BarcodePrepare::calcScanProfileHor : &BarcodePrepare::calcScanProfileVer;
            ASSERT_TRUE((finder.*single)(true, viewOf(rows ? p : t), line, 15));
            ASSERT_TRUE((finder.*single)(true, viewOf(rows ? p : t), lineBelow, 16));
            ASSERT_TRUE((finder.*single)(false, viewOf(rows ? p : t), plain, 15));
            EXPECT_EQ(std::vector<uint8_t>(all.begin(), all.begin() + 40), line);
            EXPECT_EQ(std::vector<uint8_t>(all.begin() + 40, all.begin() + 80), lineBelow);
            EXPECT_EQ(line[19], c.centre);
            EXPECT_EQ(line[20], c.edge);
            EXPECT_EQ(lineBelow[19], c.edge);
            EXPECT_EQ(lineBelow[20], c.corner);
            EXPECT_EQ(line[30], 200);
            EXPECT_EQ(plain[19], 0);
            EXPECT_EQ(plain[20], 200);
        }
    }
}

TEST(FinderProfiles, ASingleProfileNeedsItsWholeLengthAndALineInThePicture) {
    const GreyPicture p{40, 30, std::vector<uint8_t>(40 * 30, 200)};
    const BarcodePrepare finder(0, 255);
    // 7 does not occur in the picture, so a refused call that wrote a sample would show.
    std::vector<uint8_t> out(40, 7);
    EXPECT_FALSE(finder.calcScanProfileHor(true, viewOf(p), std::span(out).first(39), 3));
    EXPECT_FALSE(finder.calcScanProfileHor(true, viewOf(p), out, 30));
    EXPECT_FALSE(finder.calcScanProfileVer(true, viewOf(p), out, -1));
    EXPECT_FALSE(finder.calcScanProfileVer(true, viewOf(p), std::span(out).first(29), 3));
    EXPECT_EQ(out, std::vector<uint8_t>(40, 7));
    // Column 39 is the last one. Sample 29 would be centred on row 30, outside the picture, yet it
    // gets a value, and nothing is written after it.
    EXPECT_TRUE(finder.calcScanProfileVer(true, viewOf(p), std::span(out).first(30), 39));
    EXPECT_EQ(out[29], 200);
    EXPECT_EQ(out[30], 7);
}

TEST(FinderWidths, TwoRowsAreAveragedAndTheirLastPairIsExamined) {
    // Means 250 250 10 10 10 250 250 (21 / 2 rounds down): the last pair opens a third element, which the widths
    // of a single line would leave half a pixel wide.
    const std::vector<uint8_t> row1{255, 245, 20, 0, 20, 255, 245}, row2{245, 255, 0, 20, 1, 245, 255};
    const BarcodePrepare finder(0, 255);
    DecodeData data;
    // The old 9s show that the unused widths after the last element are set to 0, the end marker
    // that get_PixNbr stops at.
    data.widths.fill(9.0f);
    // The threshold 130 is halfway between 250 and 10, so the edges fall at 1.5 and 4.5, and the
    // widths are 1.5, 3 and 6 - 4.5 = 1.5.
    finder.calcWths2(row1.data(), row2.data(), 7, 130.0f, data);
    EXPECT_EQ((std::vector<float>(data.widths.begin(), data.widths.begin() + 5)),
              (std::vector<float>{1.5f, 3.0f, 1.5f, 0, 0}));
    const std::vector<uint8_t> mean{250, 250, 10, 10, 10, 250, 250};
    finder.calcWths1hor(mean.data(), 7, 130.0f, data, 1);
    EXPECT_FLOAT_EQ(data.widths[2], 0.5f);
}

TEST(FinderWidths, PixelCountEndsAtTheEndMarkerAndKeepsTheElementCount) {
    BarcodePrepare finder(10, 255);
    EXPECT_EQ(finder.elementCount(), 3);
    DecodeData data;
    data.widths[0] = 3.0f, data.widths[1] = 4.5f, data.widths[2] = 2.0f, data.widths[5] = 6.0f;
    struct Case {
        int count;
        int pixels, elements;
    };
    // The count caps how many widths are added, and the sum is cut to a whole number: 3 + 4.5 + 2
    // = 9.5 gives 9. The finder remembers the number of elements, so elementCount() depends on the
    // call before it.
    for (const Case c : {Case{10, 9, 3}, {2, 7, 2}, {0, 0, 0}}) {
        EXPECT_EQ(finder.get_PixNbr(data, c.count), c.pixels) << c.count;
        EXPECT_EQ(finder.elementCount(), c.elements) << c.count;
    }
    data.widths[3] = data.widths[4] = 1.0f; // no end marker before the 6: all of it counts
    EXPECT_EQ(finder.get_PixNbr(data, 10), 17);
    EXPECT_EQ(finder.elementCount(), 6);
    // Reversed data gives 0 pixels and leaves the remembered element count alone.
    data.reversed = true;
    EXPECT_EQ(finder.get_PixNbr(data, 10), 0);
    EXPECT_EQ(finder.elementCount(), 6);
    // The black level of 10 is taken off and the result stops at 0; a negative level leaves the
    // pixel as it is.
    EXPECT_EQ(finder.fitPix(200), 190);
    EXPECT_EQ(finder.fitPix(5), 0);
    EXPECT_EQ(BarcodePrepare(-4, 255).fitPix(5), 5);
}

} // namespace
} // namespace barcode
