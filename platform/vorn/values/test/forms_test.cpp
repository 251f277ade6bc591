/*
 * Checks the three outward forms of values: text that parses back, log output, and MessagePack
 * messages. Shared samples go through the text and wire round trips, and exact strings and bytes
 * pin the formats so that a change in both directions at once is still noticed. Malformed input
 * must give an empty result in the text form and a WireError in the wire form. The two helpers at
 * the top encode one value to bytes and decode it again.
 */
#include "platform/vorn/values/test/samples.hpp"
#include "platform/vorn/values/text.hpp"
#include "platform/vorn/values/wire.hpp"

#include <gtest/gtest.h>

#include <bit>

namespace vorn {
namespace {

template <class T>
mdata wireOf(const T& value) {
    Writer out;
    encode(out, value);
    return out.take();
}

// Also expects that the value used up all the bytes, so a decoder that stops early fails even when
// its value is right.
template <class T>
T fromWire(const mdata& bytes) {
    Reader in(bytes);
    T value = decode<T>(in);
    EXPECT_EQ(in.remaining(), 0);
    return value;
}

TEST(TextForm, EveryValueReadsBackAndAddsNoBlankDollarOrSemicolon) {
    for (const Value& value : samples::all()) {
        const Str text = toText(value);
        EXPECT_TRUE(fromText(text, typeOf(value)) == value) << text;
        EXPECT_EQ(text.find_first_of(" $;"), Str::npos) << text;
    }
    // -0.0 == 0.0 holds, so the comparison in the loop would not notice a lost sign.
    EXPECT_TRUE(std::signbit(*fromText<double>(toText(-0.0))));
    EXPECT_EQ(fromText<Spair>(toText(Spair{-1, 2})), (Spair{-1, 2}));
}

TEST(TextForm, IsTheDocumentedOne) {
    // The comma inside the cell "a,b" must come out as a\,b, since a bare comma separates cells.
    Mrcrd list(Rcrddscr("Id:string,At:lpnt"));
    list.append().set("Id", "a,b").set("At", Lpnt{1, 2});
    const std::pair<Value, Str> cases[] = {
        {true, "1"},
        {2.0, "2"},
        {int8_t(-5), "-5"},
        {Drect{0.5, 1, 2, 3}, "0.5:1:2:3"},
        {rgb(255, 128, 0), "255:128:0"},
        {ymddate{2024, 3, 9}, "2024:03:09"},
        {hmstime{7, 5, 0}, "07:05:00"},
        {Mstr{}, ""},
        {Mstr{"a,b", "c:d"}, R"(a\,b,c\:d)"},
        {Mstrpair{{"a", "b"}, {"c", "d"}}, "a:b,c:d"},
        {samples::ramp(ImageKind::Grey, 2, 1), "1:2:1:0102"},
        {list, R"({Id:string,At:lpnt}{a\,b,1:2})"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(toText(value), text);
}

TEST(TextForm, TakesWhatPeopleWriteByHand) {
    // Only the first colon splits a pair. In the path, a backslash before a letter stays an
    // ordinary character and the bare colon is kept, so the comma alone divides the list.
    EXPECT_EQ(fromText<Strpair>("host:a:1"), Strpair("host", "a:1"));
    EXPECT_EQ(fromText<Mstr>(R"(C:\temp\e,x)"), (Mstr{R"(C:\temp\e)", "x"}));
    EXPECT_EQ(fromText<Dpnt>(" +1.5 : 2e3"), (Dpnt{1.5, 2000}));
}

// An image is written kind:width:height:pixels. The one with sides -1 and -1 has a positive
// product and exactly the 3 bytes that one colour pixel needs, so a check of the byte count alone
// would let it through.
TEST(TextForm, AFailedParseIsReportedAndChangesNothing) {
    using enum FieldType;
    // clang-format off
    const std::pair<FieldType, Str> cases[] = {
        {Bool, "2"}, {Int32, ""}, {Int32, "1x"}, {Int32, "+-1"}, {Int8, "128"}, {Uint32, "-1"}, {Double, "1,5"},
        {Double, "1e999"}, {Lpnt, "1"}, {Lpnt, "1:2:"}, {Lpnt, "1.5:2"}, {Rgb24, "0:0:256"}, {Strpair, "a"},
        {Mstrpair, "a:b,"}, {Image, "1:2:1:01"}, {Image, "2:1:1:0102"}, {Image, "1:1:1:0g"}, {Image, "3:-1:-1:010203"},
        {Mrcrd, "{A:int32}{1,2}"}, {Mrcrd, "{A:int32}{1"}, {Mrcrd, "{A:what}"}, {Mrcrd, "{}x"},
        {Mrcrd, toText(samples::nested(vorn::Mrcrd::maxNesting + 1))}};
    // clang-format on
    for (const auto& [type, text] : cases)
        EXPECT_FALSE(fromText(text, type).has_value()) << type << ' ' << text;

    // The first coordinate parses and the second does not; the target must not be left half
    // written as 1:8.
    vorn::Lpnt point{7, 8};
    EXPECT_FALSE(fromText("1:x", point));
    EXPECT_EQ(point, (vorn::Lpnt{7, 8}));
}

TEST(LogForm, IsTheSameForStreamsAndFmt) {
    EXPECT_EQ(fmt::format("{} {} {} {}", Lpnt{-1, 2}, Drect{0.5, 1, 2, 1.0 / 3}, rgb(255, 128, 0), Mrcrd()),
              "(-1, 2) (0.5, 1, 2, 0.333333) (255r, 128g, 0b) mrcrd_t.size()=0");
}

TEST(Wire, EveryValueComesBackAndEveryTruncationIsRefused) {
    const auto check = []<class T>(const T& value) {
        const mdata bytes = wireOf(value);
        EXPECT_EQ(fromWire<T>(bytes), value);
        // Prefixes up to 64 bytes are all tried; beyond that the step grows with the size, which
        // keeps large samples affordable.
        for (size_t size = 0; size < bytes.size(); size += 1 + size / 64)
            EXPECT_THROW(fromWire<T>({bytes.begin(), bytes.begin() + size}), WireError);
    };
    for (const Value& value : samples::all())
        std::visit(check, value);
    check(INT64_MIN);
    check(mdata{1, 2, 3});
    check(Mstr(70, "x"));
    check(std::vector<std::optional<std::pair<FieldType, Spair>>>{std::nullopt, {{FieldType::Drect, {-1, 2}}}});
    // 70'000 is more than a 16-bit length can state.
    EXPECT_EQ(fromWire<std::vector<bool>>(wireOf(std::vector<bool>(70'000, true))).size(), 70'000);
}

// The second pattern is a NaN with a payload. A NaN differs even from itself, so the bits are
// compared instead of the values.
TEST(Wire, FloatingPointSurvivesBitForBit) {
    for (const uint64_t bits : {0x8000'0000'0000'0000ul, 0x7ff0'0000'dead'beeful, 0x4000'0000'0000'0000ul})
        EXPECT_EQ(std::bit_cast<uint64_t>(fromWire<double>(wireOf(std::bit_cast<double>(bits)))), bits);
    EXPECT_TRUE(std::signbit(fromWire<float>(wireOf(-0.0f))));
}

TEST(Wire, IsTheDocumentedMessagePack) {
    Mrcrd list(Rcrddscr("A:int16,I:image"));
    list.append().set("A", int16_t(-2)).set("I", samples::ramp(ImageKind::Grey, 2, 1));
    // An array of two holds the descriptor and the rows. Each field is a name and a type number,
    // and the one row has two cells: fe is -2, and the image is kind 1, width 2, height 1 and a
    // binary block of 2 bytes.
    EXPECT_EQ(toText(wireOf(list)), "92"
                                    "92"
                                    "92a14102"
                                    "92a14914"
                                    "91"
                                    "92"
                                    "fe"
                                    "94010201c4020102");
    EXPECT_EQ(toText(wireOf(2.0)), "cb4000000000000000");
    // d1 introduces a 16-bit signed integer; what counts is that the value 5 fits the target, not
    // how wide it was sent.
    EXPECT_EQ(fromWire<uint8_t>({0xd1, 0x00, 0x05}), 5) << "other writers may choose wider forms";
}

TEST(Wire, HostileMessagesAreRefused) {
    const auto hex = [](const char* text) { return *fromText<mdata>(text); };
    EXPECT_THROW(fromWire<int16_t>(wireOf(32768)), WireError);
    EXPECT_THROW(fromWire<int64_t>(wireOf(UINT64_MAX)), WireError);
    EXPECT_THROW(fromWire<uint64_t>(wireOf(-1)), WireError);
    EXPECT_THROW(fromWire<bool>(wireOf(1)), WireError);
    EXPECT_THROW(fromWire<Lpnt>(wireOf(Lrect())), WireError);
    // The header announces 4294967295 elements but one byte follows, so the count must not be
    // believed before data backs it. The string below does the same with its length, and the image
    // claims 16384 by 16384 pixels with an empty block.
    EXPECT_THROW(fromWire<Mstr>(hex("ddffffffffa0")), WireError);
    EXPECT_THROW(fromWire<Mstr>(hex("81a0a0")), WireError);
    EXPECT_THROW(fromWire<Str>(hex("dbffffffff00")), WireError);
    EXPECT_THROW(fromWire<image>(hex("9403cd4000cd4000c400")), WireError);
    EXPECT_THROW(fromWire<Rcrddscr>(hex("9192a14116")), WireError);
    EXPECT_THROW(fromWire<Mrcrd>(wireOf(samples::nested(Mrcrd::maxNesting + 1))), WireError);
}

TEST(Wire, AnImageIsSentAsItWasWhenEncoded) {
    image picture = samples::ramp(ImageKind::Bgr, 2, 2);
    Writer out;
    encode(out, picture);
    // The pixel changes after encode() but before take(), so the message must already be fixed at
    // encode().
    picture.setPixel(0, 0, {});
    encode(out, "after");
    const size_t size = out.size();
    const mdata message = out.take();
    EXPECT_EQ(message.size(), size);
    EXPECT_EQ(out.size(), 0);
    Reader in(message);
    EXPECT_EQ(decode<image>(in), samples::ramp(ImageKind::Bgr, 2, 2));
    EXPECT_EQ(decode<Str>(in), "after");
}

TEST(Wire, TwoHundredMegabytesPass) {
    // 12 * 2400 * 2400 * 3 gives 207'360'000 pixel bytes. Marking the very last pixel exposes a
    // lost or shifted tail.
    std::vector<image> pictures(12, image(ImageKind::Bgr, 2400, 2400));
    pictures.back().setPixel(2399, 2399, rgb(1, 2, 3));
    const mdata message = wireOf(pictures);
    EXPECT_GT(message.size(), 200'000'000);
    EXPECT_TRUE(fromWire<std::vector<image>>(message) == pictures);
}

} // namespace
} // namespace vorn
