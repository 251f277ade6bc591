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

/// The whole image, as a download sends it.
Bytes flat(const Image& image) {
    Bytes bytes(image.size());
    image.copy(0, bytes);
    return bytes;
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
    const uint32_t start = std::get<Image>(image).start();
    const Bytes bytes = flat(std::get<Image>(image));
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
    EXPECT_EQ(flat(std::get<Image>(image)), (Bytes{0xAB, 0xCD}));
}

TEST_F(RecordFiles, KeepFarApartRecordsApartAndReadEveryRangeOfThem) {
    // S-records 3.75 GB apart, the lower one written over in part, and a HEX file below 4 GiB.
    const std::pair<std::string, RecordFormat> files[] = {
        {"S30900000010DEADBEEFAE\nS307000000120102E3\nS307F0000000CAFE40\n", RecordFormat::Srec},
        {":04001000DEADBEEFB4\n:020012000102E9\n:02000004F0000A\n:02000000CAFE36\n", RecordFormat::Hex},
    };
    for (const auto& [content, format] : files) {
        const auto read = this->read(content, format);
        ASSERT_TRUE(std::holds_alternative<Image>(read)) << std::get<ImageError>(read).detail;
        const Image& image = std::get<Image>(read);
        EXPECT_EQ(image.start(), 0x10u) << content;
        EXPECT_EQ(image.size(), 0xF0000002u - 0x10u) << content;
        EXPECT_EQ(image.dataSize(), 6u) << "the gap costs nothing";
        const struct {
            uint64_t offset;
            Bytes bytes;
        } ranges[] = {
            {0, {0xDE, 0xAD, 0x01, 0x02, 0xFF}},
            {2, {0x01, 0x02, 0xFF}},
            {0xEFFFFFED, {0xFF, 0xFF, 0xFF, 0xCA, 0xFE}},
            {0xEFFFFFF1, {0xFE, 0xFF, 0xFF}},
        };
        for (const auto& [offset, expected] : ranges) {
            Bytes bytes(expected.size(), 0);
            image.copy(offset, bytes);
            EXPECT_EQ(bytes, expected) << content << " at " << offset;
        }
    }
}

TEST(ProgramImage, MergesRecordsInAnyOrderAsAFlatImageWould) {
    // Each record written over a flat image from 0x100, in this order, gives what the image must read.
    const std::vector<std::pair<uint64_t, Bytes>> records{
        {0x110, {1, 2, 3}},
        {0x108, {4, 5}},
        {0x10A, {6, 7, 8, 9, 10, 11}},
        {0x100, {}},
        {0x113, {12}},
        {0x118, {13}},
        {0x109, {14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
    };
    Image image;
    Bytes plain(0x19, 0xFF);
    for (const auto& [address, data] : records) {
        image.place(address, data);
        std::ranges::copy(data, plain.begin() + static_cast<std::ptrdiff_t>(address - 0x100));
        const auto from = plain.begin() + static_cast<std::ptrdiff_t>(image.start() - 0x100);
        EXPECT_EQ(flat(image), Bytes(from, from + static_cast<std::ptrdiff_t>(image.size()))) << address;
    }
    EXPECT_EQ(image.start(), 0x100u);
    EXPECT_EQ(image.dataSize(), 13u) << "0x108 to 0x113 and 0x118: blocks overlap nowhere";
}

} // namespace
} // namespace canloader
