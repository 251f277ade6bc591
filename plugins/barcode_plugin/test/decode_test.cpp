/*
 * Feeds lists of bar and space widths to the EAN and UPC decoders and checks the digits, element
 * positions and scan direction they report. A list comes from a built-in line or from
 * symbolWidths, is copied into a DecodeData and searched by DecodeLine or DecodeLineAll, or
 * decoded at a given element by DecodeAlgo. Element 0 is the leading space, 1 to 3 are the start
 * guard and the first character begins at 4, so odd elements are bars and even ones spaces. The
 * later tests call the check digit, character and reversal helpers directly.
 */
#include "plugins/barcode_plugin/decode/decoders.hpp"
#include "plugins/barcode_plugin/testing/symbols.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace barcode {
namespace {

using Digits = std::array<int32_t, 13>;

// Types 0 to 3 are the numbers used in the finders lists below; anything above 2 gives the UPC-E
// decoder.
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

// The elements after the copied ones keep their initial zero, which ends the list. There is no
// bounds check, so the vector must fit into widths.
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
    // Last elements follow from four elements per character and five for the centre guard: EAN-13
    // ends at 4 + 12 * 4 + 5 - 1 = 56, EAN-8 at 4 + 8 * 4 + 5 - 1 = 40, and UPC-E, without a
    // centre guard, at 4 + 6 * 4 - 1 = 27. The eight digits of EAN-8 start at entry 1, behind a
    // zero.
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
                // Holds for failed searches too: a search may reverse the list while it works but
                // has to give it back as it came.
                EXPECT_EQ(data.widths, before.widths);
                if (!reads) {
                    EXPECT_FALSE(found); // UPC-E once read 0 444811 0 inside the EAN-13 line's mirror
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

TEST(Decoder, AChangedCheckDigitFailsAndLeavesTheDigits) {
    DecodeData data = testLine(0);
    // The last digit, 6 (bar, space, bar, space of 1, 1, 1, 4 modules), becomes 5 (1, 2, 3, 1).
    data.widths[53] = 430, data.widths[54] = 740, data.widths[55] = 1200, data.widths[56] = 390;
    // The two ones weigh 3 and 1, so the sum is 4 and needs a 6 to reach 10; with 5 it is 9.
    EXPECT_FALSE(DecodeEan13().DecodeAlgo(4, data, 0));
    // The digits are written before the check, so after a failure they show what was read and must
    // not be taken for a result. lastElem is set only on success.
    EXPECT_EQ(data.digits, (Digits{0, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 0, 5}));
    EXPECT_EQ(data.lastElem, 0);
}

TEST(Decoder, AMirroredScanIsFoundInTheReversePassAndTheListComesBackInScanOrder) {
    const std::vector<float> forward = symbolWidths(Symbology::Ean13, "4006381333931", 10);
    // symbolWidths ends on a space as it begins on one, so the mirrored list also has its bars at
    // odd elements.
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

// The entries a right reading leaves, from the symbol's text.
Digits entriesOf(Symbology type, const std::string& text) {
    // EAN-8 and UPC-A text moves up one entry behind a zero: "96385074" becomes 0, 9, 6, 3, 8, 5,
    // 0, 7, 4. UPC-E already carries its number system in front, so that place is set to 0 and
    // nothing moves. Unused entries stay 0.
    std::string e = type == Symbology::Upca ? "0" + text : type == Symbology::Ean8 ? "0" + text : text;
    if (type == Symbology::Upce)
        e[0] = '0';
    Digits d{};
    for (size_t i = 0; i < e.size(); ++i)
        d[i] = e[i] - '0';
    return d;
}

TEST(Decoder, ReadsEverySymbolRightOrNotAtAllInEitherScanDirection) {
    struct Kind {
        Symbology type;
        int digits;       ///< before the check digit
        int numberSystem; ///< UPC-E only; -1 for the others
    };
    const Kind kinds[] = {{Symbology::Ean13, 12, -1},
                          {Symbology::Upca, 11, -1},
                          {Symbology::Ean8, 7, -1},
                          {Symbology::Upce, 6, 0},
                          {Symbology::Upce, 6, 1}};
    // The fixed seed repeats the same symbols from run to run, so a failure can be reproduced from
    // the text in its trace.
    std::mt19937 random(55);
    std::uniform_int_distribution<int> digit(0, 9);
    for (const Kind& k : kinds) {
        // Symbols once read wrong: a UPC-E whose mirror read as 0 015849 7, one of number system 1, an EAN-13
        // whose mirror read two elements off, and an EAN-8 read from its start guard's space.
        std::vector<std::string> texts;
        if (k.numberSystem == 0)
            texts.push_back("09485107");
        if (k.numberSystem == 1)
            texts.push_back("12245383");
        if (k.type == Symbology::Ean13)
            texts.push_back("5953207071357");
        if (k.type == Symbology::Ean8)
            texts.push_back("43378364");
        while (texts.size() < 150) {
            std::string d = k.numberSystem < 0 ? "" : std::to_string(k.numberSystem);
            // UPC-E starts with its number system already in d and therefore grows to 7
            // characters; the other kinds grow to their digit count alone.
            while (int(d.size()) < k.digits + (k.numberSystem < 0 ? 0 : 1))
                d += char('0' + digit(random));
            if (d.find_first_not_of('0', k.numberSystem < 0 ? 0 : 1) != std::string::npos) // zeros weigh nothing
                texts.push_back(withCheckDigit(k.type, d));
        }
        for (const std::string& text : texts)
            for (const bool mirrored : {false, true}) {
                std::vector<float> widths = symbolWidths(k.type, text, 2.5f);
                if (mirrored)
                    std::reverse(widths.begin(), widths.end());
                // Search 0 is DecodeLine; 1 and 2 are DecodeLineAll with its second argument 0 and
                // 1. Each gets a fresh copy of the widths, so no search sees what an earlier one
                // left behind.
                for (int search = 0; search < 3; ++search) {
                    SCOPED_TRACE(testing::Message() << text << (mirrored ? " mirrored" : "") << " search " << search);
                    DecodeData data = fromWidths(widths);
                    const auto decoder = makeDecoder(k.type);
                    const bool found =
                        search == 0 ? decoder->DecodeLine(data) : decoder->DecodeLineAll(data, search - 1);
                    EXPECT_TRUE(std::equal(widths.begin(), widths.end(), data.widths.begin()));
                    // The UPC-E decoder reads number system 0 only. A symbol of system 1 has to be
                    // refused in both directions, not reported with a wrong first digit.
                    if (k.numberSystem == 1) {
                        EXPECT_FALSE(found) << testing::PrintToString(data.digits);
                        continue;
                    }
                    ASSERT_TRUE(found);
                    EXPECT_EQ(data.digits, entriesOf(k.type, text));
                    EXPECT_EQ(data.reversed, mirrored);
                    // firstElem counts in reading direction, even for a mirrored scan whose widths
                    // are back in scan order. UPC-E shows the difference: of its 35 elements, the
                    // characters of a mirrored symbol lie at 7 to 30 in scan order, yet 4 is
                    // reported.
                    EXPECT_EQ(data.firstElem, 4);
                }
            }
    }
}

TEST(Decoder, ASymbolIsReadOnlyWithItsGuardsOnTheLine) {
    const std::vector<float> widths = symbolWidths(Symbology::Ean13, "4006381333931", 10);
    // A line that begins on the start guard: its leading space is zero wide, the first character at 4.
    std::vector<float> onGuard = widths;
    // The element is set to zero, not removed: it keeps the start guard's bars at odd places. A
    // zero here must not be taken for the end of the list.
    onGuard[0] = 0;
    DecodeData line = fromWidths(onGuard), all = fromWidths(onGuard);
    ASSERT_TRUE(DecodeEan13().DecodeLine(line));
    ASSERT_TRUE(DecodeEan13().DecodeLineAll(all, 0));
    EXPECT_EQ(line.firstElem, 4);
    EXPECT_EQ(all.firstElem, 4);
    // Without that space the start guard's bar stands where a space belongs, and a character would open on a bar.
    const std::vector<float> cut(widths.begin() + 1, widths.end());
    line = fromWidths(cut), all = fromWidths(cut);
    EXPECT_FALSE(DecodeEan13().DecodeLine(line));
    EXPECT_FALSE(DecodeEan13().DecodeLineAll(all, 0));
    EXPECT_FALSE(all.reversed);
}

TEST(Decoder, GuardsSpanTwoModulesEdgeToEdgeWhateverTheBarGrowth) {
    struct Case {
        Symbology type;
        const char* text;
        int element;  ///< of a guard, its width doubled; -1 for none
        float growth; ///< modules added to every bar and taken from every space
        bool reads;
    };
    // The doubled elements lie in each kind of guard: for EAN-13, 2 is in the start guard, 30 in
    // the centre guard (28 to 32) and 59 in the end guard (57 to 59). The end guard of UPC-E has
    // six elements, 28 to 33.
    const Case cases[] = {
        {Symbology::Ean13, "4006381333931", -1, 0.4f, true}, {Symbology::Ean13, "4006381333931", -1, -0.4f, true},
        {Symbology::Ean8, "96385074", -1, 0.4f, true},       {Symbology::Upce, "09485107", -1, -0.4f, true},
        {Symbology::Ean13, "4006381333931", 2, 0, false},    {Symbology::Ean13, "4006381333931", 30, 0, false},
        {Symbology::Ean13, "4006381333931", 59, 0, false},   {Symbology::Ean8, "96385074", 22, 0, false},
        {Symbology::Ean8, "96385074", 42, 0, false},         {Symbology::Upce, "09485107", 1, 0, false},
        {Symbology::Upce, "09485107", 33, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.text << " element " << c.element << " growth " << c.growth);
        std::vector<float> widths = symbolWidths(c.type, c.text, 10);
        // With growth 0.4 and a module of 10, bars become 14 and spaces 6, but a bar and its space
        // still span 20, two modules. The outer spaces are left alone.
        for (size_t i = 1; i + 1 < widths.size(); ++i)
            widths[i] += (i % 2 == 1 ? 10 : -10) * c.growth;
        // Doubling one guard element from 10 to 20 makes it span 30 with its neighbour, three
        // modules instead of two, and the symbol is refused.
        if (c.element >= 0)
            widths[size_t(c.element)] *= 2;
        DecodeData data = fromWidths(widths);
        EXPECT_EQ(makeDecoder(c.type)->DecodeLineAll(data, 1), c.reads);
    }
}

TEST(Decoder, FailureLeavesTheReversedFlagAsEachSearchDefines) {
    // An empty list fails both ways. DecodeLine leaves the flag as its reverse pass set it, while
    // DecodeLineAll clears it, so reversed means something only after a successful search.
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
        // The third argument switches the uniformity test: with 1 the wide character can fail the
        // symbol, with 0 both widths pass.
        EXPECT_EQ(DecodeEan13().DecodeAlgo(4, one, 1), passes) << wide;
        EXPECT_TRUE(DecodeEan13().DecodeAlgo(4, zero, 0)) << wide;
    }
}

TEST(Decoder, AZeroEndGuardWidthFailsWithoutWriting) {
    DecodeData data = testLine(0);
    // Element 57 is the first bar of the end guard, directly behind the last character at 53 to
    // 56.
    data.widths[57] = 0;
    // Sevens make any write visible. Here the guard fails before the digits are touched, unlike a
    // wrong check digit, which leaves the digits read.
    data.digits.fill(7);
    EXPECT_FALSE(DecodeEan13().DecodeAlgo(4, data, 0));
    EXPECT_EQ(data.digits, (Digits{7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7, 7}));
}

TEST(Decoder, UpcaReadsEan13AndLeadsUpcaWithZero) {
    DecodeData ean = fromWidths(symbolWidths(Symbology::Ean13, "4006381333931", 7));
    ASSERT_TRUE(DecodeUpca().DecodeLine(ean));
    // The UPC-A decoder does not insist on a leading zero, so a caller that wants UPC-A alone has
    // to look at entry 0.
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
    // The last digit selects the expansion: 123456 becomes 0 12345 00006, 123403 becomes 0 12300
    // 00040 and 123404 becomes 0 12340 00000. For the first, 3 * (0 + 2 + 4 + 0 + 0 + 6) + (1 + 3
    // + 5) = 45, so the check digit is 5.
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
            // Number system, five fixed digits, the digit that selects the expansion, then the
            // check digit under trial. Exactly one acceptance rules out both a missing expansion
            // and a check that is too lax.
            accepted += upceCheck(data);
        }
        EXPECT_EQ(accepted, 1) << d6;
    }
    DecodeData zeros;
    // The two checks differ on all zeros: upceCheck refuses them, though their sum is divisible by
    // 10, and eanCheck accepts them.
    EXPECT_FALSE(upceCheck(zeros));
    EXPECT_TRUE(eanCheck(zeros));
}

TEST(Decoder, CharacterClassesAndBarRatioFollowTheirLimits) {
    // The first argument is a distance within a character of the given total width, counted in
    // sevenths of it. A value exactly on a half belongs to the lower class: 2.5 is 2, and anything
    // above it is 3.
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
    // The pairs are the edge distances that share an element. A left character opens on a space,
    // so its bars are w[1] and w[3]: the first row has 1.5 + 1.5 = 3 twice and bars of 3. A right
    // character opens on a bar, so D is w[0] + w[2], and the fourth row gives 1.5 + 2.5 = 4.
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
        // Only proportions may count: thirteen times the widths keeps the ratios exactly on their
        // limits and must give the same digit.
        const float scaled[4] = {c.w[0] * 13, c.w[1] * 13, c.w[2] * 13, c.w[3] * 13};
        EXPECT_EQ(measureChar(scaled, c.set).digit, c.digit);
    }
    const float zeros[4] = {0, 0, 0, 0};
    // A character without any width still comes back as 6 in two of the sets, so a digit from
    // measureChar does not prove that there was a character.
    EXPECT_EQ(measureChar(zeros, CharSet::LeftWithParity).digit, 6);
    EXPECT_EQ(measureChar(zeros, CharSet::LeftWithParity).parity, Parity::Even);
    EXPECT_EQ(measureChar(zeros, CharSet::Right).digit, 6);
    EXPECT_EQ(measureChar(zeros, CharSet::LeftEan8).digit, 99);
    EXPECT_EQ(BarcodeDecode::Zs_a(3, 4), 1);
    EXPECT_EQ(BarcodeDecode::Zs_bc(5, 3), 0);
    // 2.5 is not a whole class and matches no entry; the answer is 99, outside the digits 0 to 9.
    EXPECT_EQ(BarcodeDecode::Zs_bc(2.5f, 3), 99);
}

TEST(Decoder, SwapValuesStopsAtTheEndMarkerAndDropsALeadingZeroOnTheWayBack) {
    DecodeData full;
    for (int i = 0; i < maxElements; ++i)
        full.widths[i] = float(i + 1);
    // With each element used there is no zero to stop at, so the reversal has to end at the
    // array's size.
    BarcodeDecode::swapValues(full);
    EXPECT_EQ(full.widths[0], float(maxElements));
    DecodeData lead = fromWidths({0, 1, 2, 3});
    BarcodeDecode::swapValues(lead);
    EXPECT_EQ((std::vector<float>(lead.widths.begin(), lead.widths.begin() + 5)), (std::vector<float>{3, 2, 1, 0, 0}));
    // The leading zero now stands behind 3, 2, 1 and looks like the end marker, so only three
    // elements are turned back. Reversing twice therefore does not restore such a list: its
    // elements end up one place lower, and bars and spaces change places.
    BarcodeDecode::swapValues(lead);
    EXPECT_EQ((std::vector<float>(lead.widths.begin(), lead.widths.begin() + 4)), (std::vector<float>{1, 2, 3, 0}));
}

} // namespace
} // namespace barcode
