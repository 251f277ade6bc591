/*
 * Draws symbols of four types, passes them through analyseImage and findBCinImage and checks the
 * record they fill. Both return 1 on success and -1 without a read; analyseImage returns 0 when
 * the digits were read but the decode failed. Other tests call the grade limits, the decodability
 * and the line spacing directly. Ratios are kept in thousandths and the overall grade in tenths,
 * so 1000 is 100 % and 40 is a full 4.0.
 */
#include "plugins/barcode_plugin/find/barcodeprepare.hpp"
#include "plugins/barcode_plugin/grade/analyse.hpp"
#include "plugins/barcode_plugin/grade/symbologygrade.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <vector>

namespace barcode {
namespace {

struct Symbol {
    Symbology type;
    const char* text;
    std::vector<int16_t> digits; ///< the record's 13 entries
};

// The place of the digits depends on the type: UPC-A gets a 0 in front, EAN-8 starts at index 1
// and UPC-E at index 0, and unused entries are 0.
const Symbol symbols[] = {
    {Symbology::Ean13, "4006381333931", {4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3, 1}},
    {Symbology::Upca, "036000291452", {0, 0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2}},
    {Symbology::Ean8, "96385074", {0, 9, 6, 3, 8, 5, 0, 7, 4, 0, 0, 0, 0}},
    {Symbology::Upce, "01234565", {0, 1, 2, 3, 4, 5, 6, 5, 0, 0, 0, 0, 0}},
};

verify_data request(int16_t orientation = -1) {
    verify_data r{};
    r.Orientation = orientation;
    r.ZoomFakX = r.ZoomFakY = 5.0; // an aperture below one pixel: the profiles are the picture's lines
    return r;
}

std::vector<int16_t> digitsOf(const verify_data& r) {
    return {std::begin(r.Digits), std::end(r.Digits)};
}

TEST(Grading, APerfectSymbolGradesAOnEveryLineWhicheverWayItLies) {
    // Way 0 is upright, 1 is turned by half a turn and 2 is lying. The digits must come out in the
    // same order each time.
    for (const Symbol& s : symbols)
        for (int way = 0; way < 3; ++way) {
            SCOPED_TRACE(testing::Message() << s.text << " way " << way);
            SymbolDrawing d{.type = s.type, .text = s.text, .lying = way == 2};
            GreyPicture picture = drawSymbol(d);
            if (way == 1)
                picture = turned(picture);
            verify_data r = request();
            EXPECT_EQ(analyseImage(viewOf(picture), int8_t(s.type), 255, 0, 1.0f, r), 1);
            EXPECT_EQ(digitsOf(r), s.digits);
            EXPECT_EQ(r.Overall, 40);
            EXPECT_EQ(r.Orientation, way == 2 ? 1 : 0);
            EXPECT_EQ(r.SC, 1000);
            EXPECT_EQ(r.V, 1000);
            EXPECT_EQ(r.D, 1000);
            for (int k = 0; k < 10; ++k) {
                EXPECT_EQ(r.LineDecodable[k], 1);
                EXPECT_EQ(r.QuietzoneQuality[k], 0);
                EXPECT_EQ(r.ScanlineQuality[k], 40);
            }
            // The scan lines lie across the bars and the quiet zones on either side of the symbol.
            const int across = way == 2 ? picture.width : picture.height;
            EXPECT_GT(r.ScanlinePos[0], (across - d.height) / 2);
            EXPECT_LT(r.ScanlinePos[9], (across + d.height) / 2);
            const int32_t* leftEnd = way == 2 ? r.LeftQzEndY : r.LeftQzEndX;
            const int32_t* rightStart = way == 2 ? r.RightQzStartY : r.RightQzStartX;
            EXPECT_LT(leftEnd[0], rightStart[0]);
            const int along = way == 2 ? picture.height : picture.width;
            const std::vector<int> modules = symbolModules(s.type, s.text);
            int length = 0;
            for (int m : modules)
                length += m * d.module;
            // The modules include both quiet zones, so the bars begin one front zone into the
            // centred length and end one back zone before its end.
            int begin = (along - length) / 2 + modules.front() * d.module;
            int end = (along - length) / 2 + length - modules.back() * d.module;
            // Half a turn mirrors the two ends and swaps them. The pair is built from the old
            // values before tie assigns, so the new begin does not spoil end.
            if (way == 1)
                std::tie(begin, end) = std::pair{along - end, along - begin};
            // Profile sample j is centred on pixel j + 1, and an edge splits its sample: positions lie up to two
            // pixels before the picture's.
            EXPECT_NEAR(leftEnd[0], begin, 3);
            EXPECT_NEAR(rightStart[0], end, 3);
        }
}

TEST(Grading, AUpceIsReadRightWhicheverWayItLiesAndNumberSystemOneNotAtAll) {
    struct Case {
        const char* text;
        std::vector<int16_t> digits; ///< empty: no read
    };
    const Case cases[] = {
        {"09485107", {0, 9, 4, 8, 5, 1, 0, 7, 0, 0, 0, 0, 0}}, // turned, it once read 0 015849 7
        {"12245383", {}},                                      // once read 0 835422 6
    };
    for (const Case& c : cases)
        for (const bool turn : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.text << (turn ? " turned" : ""));
            GreyPicture picture = drawSymbol({.type = Symbology::Upce, .text = c.text, .module = 2});
            if (turn)
                picture = turned(picture);
            // Each call gets its own record, so neither sees what the other wrote.
            verify_data analysed = request(), found = request();
            const int analysis = analyseImage(viewOf(picture), 3, 255, 0, 1.0f, analysed);
            const int search = findBCinImage(viewOf(picture), 3, 255, 0, found);
            if (c.digits.empty()) {
                EXPECT_EQ(analysis, -1);
                EXPECT_EQ(search, -1);
                continue;
            }
            EXPECT_EQ(analysis, 1);
            EXPECT_EQ(digitsOf(analysed), c.digits);
            EXPECT_EQ(search, 1);
        }
}

TEST(Grading, ANarrowLeftQuietZoneFailsTheDecodeButKeepsTheDigits) {
    const GreyPicture picture = drawSymbol({.text = "4006381333931", .leftQuiet = 8, .fenced = true});
    verify_data r = request();
    // The result is 0, not -1, because the digits are read. The narrow zone sets the flag on all
    // ten lines and brings D to 0, and Overall follows it down.
    EXPECT_EQ(analyseImage(viewOf(picture), 0, 255, 0, 1.0f, r), 0);
    EXPECT_EQ(digitsOf(r), symbols[0].digits);
    EXPECT_EQ(r.D, 0);
    EXPECT_EQ(r.Overall, 0);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(r.QuietzoneQuality[k], 1);
}

TEST(Grading, GreyBarsLowerTheSymbolContrastToGradeB) {
    const GreyPicture picture = drawSymbol({.text = "4006381333931", .bar = 100});
    verify_data r = request();
    EXPECT_EQ(analyseImage(viewOf(picture), 0, 255, 0, 1.0f, r), 1);
    // (255 - 100) / 255 = 0.6078 is kept as 607. Grade 4 needs 700, so the contrast gives a 3 and
    // Overall is 30.
    EXPECT_EQ(r.SC, 607);
    EXPECT_EQ(r.Overall, 30);
}

TEST(Grading, APictureWithoutSymbolClearsTheRecord) {
    GreyPicture blank{1280, 1024, std::vector<uint8_t>(1280 * 1024, 200)};
    verify_data r = request(0);
    // Values left in the record on purpose, to tell a cleared field from one that was not touched.
    r.Overall = 33;
    r.Digits[0] = 5;
    EXPECT_EQ(analyseImage(viewOf(blank), 0, 255, 0, 1.0f, r), -1);
    EXPECT_EQ(digitsOf(r), std::vector<int16_t>(13, -1));
    EXPECT_EQ(r.Overall, 0);
}

TEST(Grading, AnUnknownTypeOrAnEmptySpanIsRefused) {
    const GreyPicture picture = drawSymbol({.text = "4006381333931"});
    verify_data r = request();
    r.Overall = 33;
    // An unknown type must leave every byte of the record as it was. The empty span, 50 to 50, is
    // refused too but clears Overall, so it has to come after the comparisons.
    const verify_data before = r;
    EXPECT_EQ(analyseImage(viewOf(picture), 4, 255, 0, 1.0f, r), -1);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(findBCinImage(viewOf(picture), 4, 255, 0, r), -1);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
    EXPECT_EQ(analyseImage(viewOf(picture), 0, 50, 50, 1.0f, r), -1);
    EXPECT_EQ(r.Overall, 0);
}

TEST(Grading, GradeLimits) {
    struct Case {
        int (*grade)(int);
        int value, expected;
    };
    // Neighbouring values fix which grade a limit itself belongs to: 700 is a 4, 699 a 3. For
    // defects less is better, so 150 is the last 4. gradeECmin jumps from 0 to 4 at 150 with no
    // grade between.
    const Case cases[] = {
        {BarcodeMain::gradeSC, 699, 3},    {BarcodeMain::gradeSC, 700, 4},    {BarcodeMain::gradeSC, 199, 0},
        {BarcodeMain::gradeV, 619, 3},     {BarcodeMain::gradeV, 620, 4},     {BarcodeMain::gradeV, 249, 0},
        {BarcodeMain::gradeDef, 150, 4},   {BarcodeMain::gradeDef, 151, 3},   {BarcodeMain::gradeDef, 301, 0},
        {BarcodeMain::gradeECmin, 149, 0}, {BarcodeMain::gradeECmin, 150, 4}, {BarcodeMain::gradeMod, 599, 2},
        {BarcodeMain::gradeD, 0, 0},       {BarcodeMain::gradeD, 1000, 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.grade(c.value), c.expected) << c.value;
    // The first value may be at most half of the second: 2 * 500 = 1000 fits into 1001, 2 * 501 =
    // 1002 does not.
    EXPECT_EQ(BarcodeMain::gradeRmin(500, 1001), 4);
    EXPECT_EQ(BarcodeMain::gradeRmin(501, 1001), 0);
}

TEST(Grading, DefectsAreBumpsInsideAnElementNotItsSoftEdges) {
    SymbolDrawing d{.type = Symbology::Ean8, .text = "96385074", .module = 4};
    GreyPicture picture = drawSymbol(d);
    // Every edge ramps over three samples, as a lens makes it.
    for (int y = 0; y < picture.height; ++y) {
        // The copy keeps the unfiltered neighbours; without it each result would feed into the
        // next pixel. An edge 255, 255, 0, 0 becomes 255, 191, 63, 0.
        const std::vector<uint8_t> row(&picture.at(0, y), &picture.at(0, y) + picture.width);
        for (int x = 1; x + 1 < picture.width; ++x)
            picture.at(x, y) = uint8_t((row[x - 1] + 2 * row[x] + row[x + 1]) / 4);
    }
    verify_data soft = request();
    ASSERT_EQ(analyseImage(viewOf(picture), int8_t(d.type), 255, 0, 1.0f, soft), 1);
    EXPECT_LE(soft.Def, 50);
    EXPECT_EQ(soft.Overall, 40);

    // A void of 40 % of the contrast in the middle of the first two-module bar, modules 8 and 9, on every scan line.
    const int bar = picture.width / 2 - 67 * d.module / 2 + 8 * d.module;
    // An EAN-8 has 67 modules, so at 4 pixels each it starts 134 before the middle, and module 8
    // begins 32 further on. The bar is 8 pixels wide, and offsets 3 and 4 are its middle, clear of
    // the ramps at its edges.
    for (int y = 0; y < picture.height; ++y)
        picture.at(bar + 3, y) = picture.at(bar + 4, y) = 100;
    verify_data spoilt = request();
    ASSERT_EQ(analyseImage(viewOf(picture), int8_t(d.type), 255, 0, 1.0f, spoilt), 1);
    // gradeDef gives 0 from 301 on, so the void alone is enough for the lowest defect grade.
    EXPECT_GT(spoilt.Def, 300);
    EXPECT_LT(spoilt.Overall, 10);
}

TEST(Grading, DecodabilityMeasuresTheEdgeMargins) {
    const std::vector<float> widths = symbolWidths(Symbology::Ean13, "4006381333931", 10);
    DecodeData data;
    std::copy(widths.begin(), widths.end(), data.widths.begin());
    DecodeEan13 decoder;
    // The decode comes first because calcV is given both the data and the decoder that it has
    // worked on.
    ASSERT_TRUE(decoder.DecodeLineAll(data, 1));
    BarcodeEan13 ean13;
    BarcodeUpca upca;
    EXPECT_FLOAT_EQ(ean13.calcV(data, decoder), 1.0f);
    // With the first element moved after the decode, calcV answers -1, which lies outside the 0 to
    // 1 of a real margin.
    data.firstElem = 2;
    EXPECT_EQ(ean13.calcV(data, decoder), -1.0f);
    // A set A 1 whose bars sum to four modules sits on the bar-ratio threshold; an unread character keeps its edges.
    EXPECT_FLOAT_EQ(chkZ(1, 2, 2, 2, 1, 1), 1.0f);
    // The four widths add up to the seven modules of a character, here as in the other calls: 2 +
    // 1.5 + 2 + 1.5 = 7.
    EXPECT_FLOAT_EQ(chkZ(2, 1.5f, 2, 1.5f, 1, 1), 0.0f);
    EXPECT_FLOAT_EQ(chkZ(1, 1, 4, 1, 99, 0), chkZ(1, 1, 4, 1, 6, 0));
    EXPECT_EQ(chkZ(1, 1, 4, 1, 10, 0), 0.0f);
    const std::vector<float> upcaWidths = symbolWidths(Symbology::Upca, "036000291452", 10);
    DecodeData u;
    std::copy(upcaWidths.begin(), upcaWidths.end(), u.widths.begin());
    ASSERT_TRUE(decoder.DecodeLineAll(u, 1));
    EXPECT_FLOAT_EQ(upca.calcV(u, decoder), ean13.calcV(u, decoder));
    EXPECT_TRUE(upceParityOdd(7, 1) && !upceParityOdd(7, 0) && upceParityOdd(7, 5));
}

TEST(Finder, SpreadsTheTenScanLinesOverTheSymbol) {
    DecodeData data;
    // Eleven lines, 40 to 50, hold the ten positions, with 41 used twice. With nine lines the
    // first position is already the middle one, 44, and four lines are refused.
    EXPECT_TRUE(BarcodePrepare::calcScanPos(data, 40, 50));
    EXPECT_EQ(data.scanPos, (std::array<int32_t, 10>{41, 41, 42, 43, 44, 45, 46, 47, 48, 49}));
    EXPECT_TRUE(BarcodePrepare::calcScanPos(data, 40, 48));
    EXPECT_EQ(data.scanPos[0], 44);
    EXPECT_FALSE(BarcodePrepare::calcScanPos(data, 40, 43));
}

TEST(Finder, ASymbolOfTooFewLinesOrTooLittleContrastIsNotFound) {
    // Each failing case has one cause: 9 lines at full contrast, or 300 lines with just 220 - 150
    // = 70 grey levels between bar and space.
    for (auto [height, bar, found] : {std::tuple{9, 0, false}, {22, 0, true}, {300, 150, false}}) {
        SymbolDrawing d{.text = "4006381333931", .height = height, .bar = uint8_t(bar), .space = 220, .paper = 220};
        const GreyPicture picture = drawSymbol(d);
        verify_data r = request();
        EXPECT_EQ(findBCinImage(viewOf(picture), 0, 255, 0, r), found ? 1 : -1) << height << " " << bar;
    }
}

TEST(Finder, FindsALyingSymbolDownTheColumnsAndReportsItsArea) {
    const SymbolDrawing d{.type = Symbology::Upca, .text = "036000291452", .height = 200, .lying = true};
    const GreyPicture picture = drawSymbol(d);
    // The 0 does not tie the search to rows: the lying symbol is still found, and the orientation
    // becomes 1.
    verify_data r = request(0);
    ASSERT_EQ(findBCinImage(viewOf(picture), 1, 255, 0, r), 1);
    EXPECT_EQ(r.Orientation, 1);
    // The first and last decodable columns, and the symbol's extent down them.
    EXPECT_NEAR(r.StartX, (1280 - 200) / 2, 2);
    EXPECT_NEAR(r.EndX, (1280 + 200) / 2, 3);
    EXPECT_LT(r.StartY, r.EndY);
    // A UPC-A has 95 modules; without the three-module guard at either end 89 are left, at 3
    // pixels each.
    EXPECT_NEAR(r.EndY - r.StartY, 89 * 3, 2); // from the first to the last data character
}

} // namespace
} // namespace barcode
