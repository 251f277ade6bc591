// The record readers and the image they make, on files as a programmer's tool writes them.
#include "canloader/records.hpp"
#include "platform/testing/files.hpp"

#include <gtest/gtest.h>

namespace canloader {
namespace {

using Kind = Record::Kind;
using Bytes = std::vector<uint8_t>;

TEST(RecordLines, DecodeEachTypeAndRejectDamage) {
    struct Case {
        std::string line;
        RecordFormat format;
        Kind kind;
        uint32_t address = 0;
        Bytes data{};
    };
    const std::vector<Case> cases{
        {":04001000DEADBEEFB4", RecordFormat::Hex, Kind::Data, 0x10, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"junk :04001000deadbeefb4", RecordFormat::Hex, Kind::Data, 0x10, {0xDE, 0xAD, 0xBE, 0xEF}},
        {":020000040001F9", RecordFormat::Hex, Kind::Extended, 0x00010000},
        {":020000021200EA", RecordFormat::Hex, Kind::Extended, 0x12000},
        {":00000001FF", RecordFormat::Hex, Kind::Other},
        {":0400000300001000E9", RecordFormat::Hex, Kind::Unsupported},
        {":04001000DEADBEEFB5", RecordFormat::Hex, Kind::BadChecksum},
        {":04001000DEADBXEFB4", RecordFormat::Hex, Kind::BadDigit},
        {":04001000DEADBE", RecordFormat::Hex, Kind::BadDigit},
        {"no record here", RecordFormat::Hex, Kind::NoStart},
        {"S1070010DEADBEEFB0", RecordFormat::Srec, Kind::Data, 0x10, {0xDE, 0xAD, 0xBE, 0xEF}},
        {"S20801001001020304DC", RecordFormat::Srec, Kind::Data, 0x010010, {1, 2, 3, 4}},
        {"S30900010018CAFEBABE9D", RecordFormat::Srec, Kind::Data, 0x00010018, {0xCA, 0xFE, 0xBA, 0xBE}},
        {"S00600004844521B", RecordFormat::Srec, Kind::Other},
        {"S5030001FB", RecordFormat::Srec, Kind::Other},
        {"S70500000000FA", RecordFormat::Srec, Kind::Other},
        {"S9030000FC", RecordFormat::Srec, Kind::Other},
        {"S4030000FC", RecordFormat::Srec, Kind::Unsupported},
        {"S1070010DEADBEEFB1", RecordFormat::Srec, Kind::BadChecksum},
        {"S30400010018E2", RecordFormat::Srec, Kind::BadLength},
        {"S1070010DEAD", RecordFormat::Srec, Kind::BadDigit},
    };
    for (const Case& c : cases) {
        const Record record = c.format == RecordFormat::Hex ? decodeHex(c.line) : decodeSrec(c.line);
        EXPECT_EQ(record.kind, c.kind) << c.line;
        if (record.kind == Kind::Data || record.kind == Kind::Extended) {
            EXPECT_EQ(record.address, c.address) << c.line;
            EXPECT_EQ(record.data, c.data) << c.line;
        }
    }
}

class RecordFiles : public ::testing::Test {
protected:
    std::variant<Image, ImageError> read(std::string_view content, RecordFormat format = RecordFormat::Hex) {
        return readImage(folder.write("program", content), format);
    }
    test::TempDir folder;
};

TEST_F(RecordFiles, PlaceRecordsFromTheLowestAddressAndFillGaps) {
    // Records out of order, one ending beyond the one that starts highest, a segment address, and a last line
    // without a line end.
    const auto image = read(":020000021000EC\r\n"
                            ":02002000AABB79\n\n"
                            ":020000040001F9\r"
                            ":0400180001020304DA\n"
                            ":0A00100000010203040506070809B9\n"
                            ":00000001FF");
    ASSERT_TRUE(std::holds_alternative<Image>(image)) << std::get<ImageError>(image).detail;
    const auto& [start, bytes] = std::get<Image>(image);
    EXPECT_EQ(start, 0x00010010u);
    ASSERT_EQ(bytes.size(), 0x10022u - 0x10010u) << "up to the end of the segment-addressed record at 0x10020";
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + 12), (Bytes{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 3, 4}))
        << "a later record overwrites an earlier one";
    EXPECT_EQ(Bytes(bytes.begin() + 12, bytes.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0xAA, 0xBB}));
}

TEST_F(RecordFiles, FailOnDamageAndWithoutData) {
    struct Case {
        std::string content;
        RecordFormat format;
        ImageError::Kind kind;
        std::string detail;
    };
    const std::vector<Case> cases{
        {":04001000DEADBEEFB4\n:04001800CAFEBABEA5\n", RecordFormat::Hex, ImageError::Kind::BadRecord,
         "line 2: checksum error"},
        {"\r\n\r\n:04001000DEADBEEFB4\n:0400180", RecordFormat::Hex, ImageError::Kind::BadRecord,
         "line 4: a character"},
        {":" + std::string(600, '0') + "\n", RecordFormat::Hex, ImageError::Kind::BadRecord, "longer than 528"},
        {"S30400010018E2\n", RecordFormat::Srec, ImageError::Kind::BadRecord, "byte count"},
        {":020000040001F9\n:00000001FF\n", RecordFormat::Hex, ImageError::Kind::NoData, "no data record"},
        {"S00600004844521B\nS9030000FC\n", RecordFormat::Srec, ImageError::Kind::NoData, "no data record"},
        {"", RecordFormat::Srec, ImageError::Kind::NoData, "no data record"},
    };
    for (const Case& c : cases) {
        const auto image = read(c.content, c.format);
        ASSERT_TRUE(std::holds_alternative<ImageError>(image)) << c.content;
        EXPECT_EQ(std::get<ImageError>(image).kind, c.kind) << c.content;
        EXPECT_NE(std::get<ImageError>(image).detail.find(c.detail), std::string::npos)
            << std::get<ImageError>(image).detail;
    }
    const auto missing = readImage(folder / "missing.hex", RecordFormat::Hex);
    EXPECT_EQ(std::get<ImageError>(missing).kind, ImageError::Kind::Open);
}

TEST_F(RecordFiles, SkipUnsupportedRecordsAndLinesWithoutAStart) {
    const auto image =
        read("S0030000FC\nnotes\nS4030000FC\nS6030000FC\nS1050010ABCD72\nS9030000FC\n", RecordFormat::Srec);
    ASSERT_TRUE(std::holds_alternative<Image>(image));
    EXPECT_EQ(std::get<Image>(image).bytes, (Bytes{0xAB, 0xCD}));
}

} // namespace
} // namespace canloader
