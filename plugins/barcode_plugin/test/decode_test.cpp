#include "plugins/barcode_plugin/decode/decoders.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace barcode {
namespace {

using Digits = std::array<int32_t, 13>;

std::unique_ptr<BarcodeDecode> decoder(int type) {
    switch (type) {
    case 0: return std::make_unique<DecodeEan13>();
    case 1: return std::make_unique<DecodeUpca>();
    case 2: return std::make_unique<DecodeEan8>();
    default: return std::make_unique<DecodeUpce>();
    }
}

DecodeData testLine(int selector) {
    DecodeData data;
    BarcodeDecode::fillTestArrayEAN13(data, selector);
    return data;
}

DecodeData fromWidths(const std::vector<float>& widths) {
    DecodeData data;
    std::copy(widths.begin(), widths.end(), data.widths.begin());
    return data;
}

TEST(Decoder, ReadsTheBuiltInLinesWithTheirOwnDecoderOnly) {
    struct Case {
        int line;
        std::vector<int> finders; ///< decoder types that read the line
        Digits digits;
        int last;
    };
    const Case cases[] = {
        {0, {0, 1}, {0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 6}, 56},
        {2, {2}, {0, 5, 0, 2, 5, 1, 0, 9, 4, 0, 0, 0, 0}, 40},
        {3, {3}, {0, 3, 2, 5, 8, 2, 6, 2, 0, 0, 0, 0, 0}, 27},
    };
    for (const Case& c : cases)
        for (int type = 0; type < 4; ++type) {
            SCOPED_TRACE(testing::Message() << "line " << c.line << " decoder " << type);
            const bool reads = std::find(c.finders.begin(), c.finders.end(), type) != c.finders.end();
            for (int all = 0; all < 2; ++all) {
                DecodeData data = testLine(c.line);
                const DecodeData before = data;
                const bool found = all ? decoder(type)->DecodeLineAll(data, 1) : decoder(type)->DecodeLine(data);
                EXPECT_EQ(data.widths, before.widths);
                if (!reads) {
                    // The one exception: UPC-E finds a symbol inside the EAN-13 line's mirror, guards unexamined.
                    EXPECT_EQ(found, c.line == 0 && type == 3 && !all);
                    continue;
                }
                ASSERT_TRUE(found);
                EXPECT_EQ(data.digits, c.digits);
                EXPECT_EQ(data.firstElem, 4);
                EXPECT_EQ(data.lastElem, c.last);
                EXPECT_FALSE(data.reversed);
            }
        }
}

TEST(Decoder, UpceFindsASymbolInTheMirroredEan13LineBecauseGuardsAreNotExamined) {
    DecodeData data = testLine(0);
    ASSERT_TRUE(DecodeUpce().DecodeLine(data));
    EXPECT_TRUE(data.reversed);
    EXPECT_EQ(data.digits, (Digits{0, 4, 4, 4, 8, 1, 1, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(data.firstElem, 18);
    EXPECT_EQ(data.lastElem, 41);
}

TEST(Decoder, AChangedCheckDigitFailsAndLeavesTheDigits) {
    DecodeData data = testLine(0);
    // The last digit, 6 (bar, space, bar, space of 1, 1, 1, 4 modules), becomes 5 (1, 2, 3, 1).
    data.widths[53] = 430, data.widths[54] = 740, data.widths[55] = 1200, data.widths[56] = 390;
    EXPECT_FALSE(DecodeEan13().DecodeAlgo(4, data, 0));
    EXPECT_EQ(data.digits, (Digits{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(data.lastElem, 0);
}

TEST(Decoder, AMirroredScanIsFoundInTheReversePassAndTheListComesBackInScanOrder) {
    const std::vector<float> forward = symbolWidths(Symbology::Ean13, "4006381333931", 10);
    std::vector<float> mirror(forward.rbegin(), forward.rend());
    for (int all = 0; all < 2; ++all) {
        DecodeData data = fromWidths(mirror);
        const bool found = all ? DecodeEan13().DecodeLineAll(data, 1) : DecodeEan13().DecodeLine(data);
        ASSERT_TRUE(found);
        EXPECT_TRUE(data.reversed);
        EXPECT_EQ(data.digits, (Digits{4, 0, 0, 6, 3, 8, 1, 3, 3, 3, 9, 3, 1}));
        EXPECT_EQ(data.firstElem, 4);
        EXPECT_TRUE(std::equal(mirror.begin(), mirror.end(), data.widths.begin()));
    }
}

TEST(Decoder, ASymbolWithoutItsQuietZoneElementIsFoundOnlyByTheLineSearch) {
    std::vector<float> widths = symbolWidths(Symbology::Ean13, "4006381333931", 10);
    widths.erase(widths.begin()); // the start guard at element 0, the first character at 3
    DecodeData line = fromWidths(widths);
    ASSERT_TRUE(DecodeEan13().DecodeLine(line));
    EXPECT_EQ(line.firstElem, 3);
    DecodeData all = fromWidths(widths);
    EXPECT_FALSE(DecodeEan13().DecodeLineAll(all, 0));
    EXPECT_FALSE(all.reversed);
}

TEST(Decoder, FailureLeavesTheReversedFlagAsEachSearchDefines) {
    DecodeData line, all;
    EXPECT_FALSE(DecodeEan13().DecodeLine(line));
    EXPECT_TRUE(line.reversed);
    EXPECT_FALSE(DecodeEan13().DecodeLineAll(all, 1));
    EXPECT_FALSE(all.reversed);
}

TEST(Decoder, UniformityTestAcceptsACharacterUpToOneMeanModuleWider) {
    // Eleven characters 70 units wide and a twelfth drawn wider, its own proportions kept.
    for (auto [wide, passes] : {std::pair{80.1f, true}, {80.2f, false}}) {
        std::vector<float> widths = symbolWidths(Symbology::Ean13, "4006381333931", 10);
        for (int i = 53; i < 57; ++i)
            widths[i] *= wide / 70.0f;
        DecodeData one = fromWidths(widths), zero = fromWidths(widths);
        EXPECT_EQ(DecodeEan13().DecodeAlgo(4, one, 1), passes) << wide;
        EXPECT_TRUE(DecodeEan13().DecodeAlgo(4, zero, 0)) << wide;
    }
}

TEST(Decoder, AZeroEndGuardWidthFailsWithoutWriting) {
    DecodeData data = testLine(0);
    data.widths[57] = 0;
    data.digits.fill(7);
    EXPECT_FALSE(DecodeEan13().DecodeAlgo(4, data, 0));
    EXPECT_EQ(data.digits, (Digits{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(Decoder, UpcaReadsEan13AndLeadsUpcaWithZero) {
    DecodeData ean = fromWidths(symbolWidths(Symbology::Ean13, "4006381333931", 7));
    ASSERT_TRUE(DecodeUpca().DecodeLine(ean));
    EXPECT_EQ(ean.digits[0], 4);
    DecodeData upca = fromWidths(symbolWidths(Symbology::Upca, "036000291452", 7));
    ASSERT_TRUE(DecodeUpca().DecodeLine(upca));
    EXPECT_EQ(upca.digits, (Digits{0, 0, 3, 6, 0, 0, 0, 2, 9, 1, 4, 5, 2}));
}

TEST(Decoder, UpceChecksThroughTheUpcaExpansion) {
    struct Case {
        const char* data;
        int check;
    };
    for (const Case c : {Case{"123456", 5}, {"123403", 6}, {"123404", 8}}) {
        const std::string text = std::string("0") + c.data + char('0' + c.check);
        DecodeData data = fromWidths(symbolWidths(Symbology::Upce, text, 9));
        ASSERT_TRUE(DecodeUpce().DecodeLine(data)) << text;
        EXPECT_EQ(data.digits[7], c.check);
        EXPECT_EQ(data.lastElem, data.firstElem + 23);
    }
    // Every last digit admits exactly one check digit; six zeros with check 0 weigh nothing and fail.
    for (int d6 = 0; d6 < 10; ++d6) {
        int accepted = 0;
        for (int check = 0; check < 10; ++check) {
            DecodeData data;
            data.digits = {0, 3, 1, 4, 1, 5, d6, check};
            accepted += upceCheck(data);
        }
        EXPECT_EQ(accepted, 1) << d6;
    }
    DecodeData zeros;
    EXPECT_FALSE(upceCheck(zeros));
    EXPECT_TRUE(eanCheck(zeros));
}

TEST(Decoder, CharacterClassesAndBarRatioFollowTheirLimits) {
    EXPECT_EQ(moduleClass(2.5f, 7.0f), 2);
    EXPECT_EQ(moduleClass(2.5001f, 7.0f), 3);
    EXPECT_EQ(moduleClass(3.5f, 7.0f), 3);
    EXPECT_EQ(moduleClass(4.5f, 7.0f), 4);
    EXPECT_EQ(moduleClass(4.5001f, 7.0f), 5);
    // The bar ratio exactly at 3 or 4 on the pairs that the distances cannot tell apart.
    struct Case {
        float w[4];
        CharSet set;
        int digit;
    };
    const Case cases[] = {
        {{2.5f, 1.5f, 1.5f, 1.5f}, CharSet::LeftWithParity, 8}, // (3, 3), D 3
        {{1.5f, 1.5f, 2.5f, 1.5f}, CharSet::LeftWithParity, 7}, // (4, 4), D 3
        {{1.5f, 1.5f, 1.5f, 2.5f}, CharSet::LeftWithParity, 8}, // (3, 4), D 4
        {{1.5f, 1.5f, 2.5f, 1.5f}, CharSet::Right, 7},          // (3, 4), D 4
        {{1.5f, 2.5f, 1.5f, 1.5f}, CharSet::LeftWithParity, 7}, // (4, 3), D 4
        {{2.5f, 1.5f, 1.5f, 1.5f}, CharSet::Right, 8},          // (4, 3), D 4
    };
    for (const Case& c : cases) {
        EXPECT_EQ(measureChar(c.w, c.set).digit, c.digit) << c.w[0] << " " << c.w[1] << " " << c.w[2];
        const float scaled[4] = {c.w[0] * 13, c.w[1] * 13, c.w[2] * 13, c.w[3] * 13};
        EXPECT_EQ(measureChar(scaled, c.set).digit, c.digit);
    }
    const float zeros[4] = {0, 0, 0, 0};
    EXPECT_EQ(measureChar(zeros, CharSet::LeftWithParity).digit, 6);
    EXPECT_EQ(measureChar(zeros, CharSet::LeftWithParity).parity, Parity::Even);
    EXPECT_EQ(measureChar(zeros, CharSet::Right).digit, 6);
    EXPECT_EQ(measureChar(zeros, CharSet::LeftEan8).digit, 99);
    EXPECT_EQ(BarcodeDecode::Zs_a(3, 4), 1);
    EXPECT_EQ(BarcodeDecode::Zs_bc(5, 3), 0);
    EXPECT_EQ(BarcodeDecode::Zs_bc(2.5f, 3), 99);
}

TEST(Decoder, SwapValuesStopsAtTheEndMarkerAndDropsALeadingZeroOnTheWayBack) {
    DecodeData full;
    for (int i = 0; i < maxElements; ++i)
        full.widths[i] = float(i + 1);
    BarcodeDecode::swapValues(full);
    EXPECT_EQ(full.widths[0], float(maxElements));
    DecodeData lead = fromWidths({0, 1, 2, 3});
    BarcodeDecode::swapValues(lead);
    EXPECT_EQ((std::vector<float>(lead.widths.begin(), lead.widths.begin() + 5)), (std::vector<float>{3, 2, 1, 0, 0}));
    BarcodeDecode::swapValues(lead);
    EXPECT_EQ((std::vector<float>(lead.widths.begin(), lead.widths.begin() + 4)), (std::vector<float>{1, 2, 3, 0}));
}

} // namespace
} // namespace barcode
