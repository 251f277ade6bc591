#include "canloader/records.hpp"

#include "platform/os/file.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <system_error>

namespace canloader {

namespace {

/// Reads the pairs of hexadecimal digits of one record and keeps the sum of the bytes read.
class HexPairs {
public:
    explicit HexPairs(std::string_view text) : text_(text) {}

    std::optional<uint8_t> next() {
        if (position_ + 2 > text_.size())
            return std::nullopt;
        const int high = digit(text_[position_]);
        const int low = digit(text_[position_ + 1]);
        if (high < 0 || low < 0)
            return std::nullopt;
        position_ += 2;
        const auto byte = static_cast<uint8_t>(high << 4 | low);
        sum_ = static_cast<uint8_t>(sum_ + byte);
        return byte;
    }
    /// `count` bytes appended to `to`; false if a digit is missing.
    bool read(std::size_t count, std::vector<uint8_t>& to) {
        for (std::size_t i = 0; i < count; ++i) {
            const auto byte = next();
            if (!byte)
                return false;
            to.push_back(*byte);
        }
        return true;
    }
    /// The low byte of the sum of every byte read so far.
    uint8_t sum() const { return sum_; }

private:
    static int digit(char c) {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        return -1;
    }

    std::string_view text_;
    std::size_t position_ = 0;
    uint8_t sum_ = 0;
};

Record failed(Record::Kind kind) {
    return {.kind = kind};
}

} // namespace

Record decodeHex(std::string_view line) {
    const auto start = line.find(':');
    if (start == std::string_view::npos)
        return failed(Record::Kind::NoStart);
    HexPairs pairs(line.substr(start + 1));
    std::vector<uint8_t> head;
    if (!pairs.read(4, head))
        return failed(Record::Kind::BadDigit);
    const uint8_t count = head[0];
    const uint32_t address = head[1] << 8 | head[2];
    const uint8_t type = head[3];
    if (type != 0 && type != 1 && type != 2 && type != 4)
        return failed(Record::Kind::Unsupported);
    Record record{.kind = Record::Kind::Data, .address = address};
    if (!pairs.read(count, record.data) || !pairs.next())
        return failed(Record::Kind::BadDigit);
    if (pairs.sum() != 0)
        return failed(Record::Kind::BadChecksum);
    switch (type) {
    case 0: return record;
    case 1: return {.kind = Record::Kind::Other};
    default: {
        if (count < 2)
            return failed(Record::Kind::BadLength);
        const uint32_t base = (address + record.data[0]) * 256 + record.data[1];
        return {.kind = Record::Kind::Extended, .address = type == 2 ? base * 16 : base * 65536};
    }
    }
}

Record decodeSrec(std::string_view line) {
    const auto start = line.find('S');
    if (start == std::string_view::npos)
        return failed(Record::Kind::NoStart);
    if (start + 1 >= line.size())
        return failed(Record::Kind::BadDigit);
    const char type = line[start + 1];
    std::size_t addressLength = 0;
    switch (type) {
    case '0':
    case '1':
    case '5':
    case '9': addressLength = 2; break;
    case '2':
    case '8': addressLength = 3; break;
    case '3':
    case '7': addressLength = 4; break;
    default: return failed(Record::Kind::Unsupported);
    }
    HexPairs pairs(line.substr(start + 2));
    const auto count = pairs.next();
    if (!count)
        return failed(Record::Kind::BadDigit);
    if (*count < addressLength + 1)
        return failed(Record::Kind::BadLength);
    std::vector<uint8_t> address;
    Record record{.kind = Record::Kind::Data};
    if (!pairs.read(addressLength, address) || !pairs.read(*count - addressLength - 1, record.data))
        return failed(Record::Kind::BadDigit);
    const uint8_t sum = pairs.sum();
    const auto checksum = pairs.next();
    if (!checksum)
        return failed(Record::Kind::BadDigit);
    if (static_cast<uint8_t>(~sum) != *checksum)
        return failed(Record::Kind::BadChecksum);
    for (const uint8_t byte : address)
        record.address = record.address << 8 | byte;
    if (type != '1' && type != '2' && type != '3')
        return {.kind = Record::Kind::Other};
    return record;
}

Image::Image(std::vector<uint8_t> bytes) {
    place(0, bytes);
}

uint64_t Image::dataSize() const {
    uint64_t total = 0;
    for (const auto& [address, bytes] : blocks_)
        total += bytes.size();
    return total;
}

void Image::place(uint64_t address, std::span<const uint8_t> data) {
    const uint64_t end = address + data.size();
    lowest_ = std::min(lowest_, address);
    highestEnd_ = std::max(highestEnd_, end);
    if (data.empty())
        return;
    const auto endOf = [](const auto& block) { return block.first + block.second.size(); };

    // The blocks that overlap or touch the record become one with it.
    auto first = blocks_.upper_bound(address);
    if (first != blocks_.begin() && endOf(*std::prev(first)) >= address)
        --first;
    uint64_t begin = address, last = end;
    auto after = first;
    for (; after != blocks_.end() && after->first <= end; ++after) {
        begin = std::min(begin, after->first);
        last = std::max(last, endOf(*after));
    }
    // Records in order grow the block before them, as a vector grows.
    std::vector<uint8_t> merged;
    auto from = first;
    if (from != after && from->first == begin)
        merged = std::move((from++)->second);
    merged.resize(last - begin);
    for (auto block = from; block != after; ++block)
        std::ranges::copy(block->second, merged.begin() + static_cast<std::ptrdiff_t>(block->first - begin));
    std::ranges::copy(data, merged.begin() + static_cast<std::ptrdiff_t>(address - begin));
    blocks_.erase(first, after);
    blocks_.emplace(begin, std::move(merged));
}

void Image::copy(uint64_t offset, std::span<uint8_t> out) const {
    std::ranges::fill(out, 0xFF);
    if (blocks_.empty())
        return;
    const uint64_t from = lowest_ + offset;
    const uint64_t to = from + out.size();
    auto block = blocks_.upper_bound(from);
    if (block != blocks_.begin())
        --block;
    for (; block != blocks_.end() && block->first < to; ++block) {
        const uint64_t begin = std::max(from, block->first);
        const uint64_t end = std::min(to, block->first + block->second.size());
        if (begin < end)
            std::copy(block->second.begin() + static_cast<std::ptrdiff_t>(begin - block->first),
                      block->second.begin() + static_cast<std::ptrdiff_t>(end - block->first),
                      out.begin() + static_cast<std::ptrdiff_t>(begin - from));
    }
}

std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::string& failure) {
    // A folder, and a file such as /proc/self/mem, opens and fails only when it is read.
    try {
        return os::readFile(file);
    } catch (const std::system_error& error) {
        failure = fmt::format("cannot read {}", error.what());
        return std::nullopt;
    }
}

std::variant<Image, ImageError> readImage(const std::filesystem::path& file, RecordFormat format) {
    std::string failure;
    const auto read = readWholeFile(file, failure);
    if (!read)
        return ImageError{ImageError::Kind::Open, failure};
    const std::string& text = *read;

    Image image;
    bool anyData = false;
    uint32_t extended = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        // A line ends at a line feed or a carriage return; the empty lines between are skipped.
        const std::size_t end = std::min(text.find_first_of("\r\n", begin), text.size());
        const std::string_view line(text.data() + begin, end - begin);
        const auto bad = [&, begin](std::string_view what) {
            const auto number = std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(begin), '\n') + 1;
            return ImageError{ImageError::Kind::BadRecord, fmt::format("{} line {}: {}", file.string(), number, what)};
        };
        begin = end + 1;
        if (line.empty())
            continue;
        if (line.size() > longestLine)
            return bad(fmt::format("longer than {} characters", longestLine));
        Record record = format == RecordFormat::Hex ? decodeHex(line) : decodeSrec(line);
        switch (record.kind) {
        case Record::Kind::Data: {
            const uint64_t address =
                format == RecordFormat::Hex ? static_cast<uint32_t>(record.address + extended) : record.address;
            image.place(address, record.data);
            anyData = true;
            break;
        }
        case Record::Kind::Extended: extended = record.address; break;
        case Record::Kind::BadDigit: return bad("a character that is no hexadecimal digit, or the record is cut");
        case Record::Kind::BadChecksum: return bad("checksum error");
        case Record::Kind::BadLength: return bad("the byte count is too small for the record type");
        case Record::Kind::Other:
        case Record::Kind::NoStart:
        case Record::Kind::Unsupported: break;
        }
    }
    if (!anyData)
        return ImageError{ImageError::Kind::NoData, fmt::format("{} holds no data record", file.string())};
    // A download announces the size in 32 bits.
    if (image.size() > std::numeric_limits<uint32_t>::max())
        return ImageError{ImageError::Kind::Memory,
                          fmt::format("{} spans {} bytes, more than memory holds", file.string(), image.size())};
    return image;
}

} // namespace canloader
