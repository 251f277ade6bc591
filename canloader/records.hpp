// Intel HEX and Motorola S-record files, read into one image of the program they hold: the image begins at the
// lowest address of any data record, ends at the highest end of one, and has 0xFF wherever no record wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace canloader {

enum class RecordFormat { Hex, Srec };

/// What one line of a record file holds.
struct Record {
    enum class Kind {
        Data,        ///< `data` at `address`; a HEX address is relative to the extended address
        Extended,    ///< HEX types 2 and 4: `address` is the new extended address
        Other,       ///< a header, start address, count or end record: no effect on the image
        NoStart,     ///< the line has no ':' or 'S'
        Unsupported, ///< a record type that this reader does not know; skipped
        BadDigit,    ///< a character that is no hexadecimal digit where one is needed, or the line ends early
        BadChecksum,
        BadLength, ///< an S-record whose byte count cannot hold its address and checksum
    };
    Kind kind;
    uint32_t address = 0;
    std::vector<uint8_t> data;
};

Record decodeHex(std::string_view line);
Record decodeSrec(std::string_view line);

/// The longest line that a record file may have, in characters.
inline constexpr std::size_t longestLine = 528;

/// A program as the blocks that its records wrote, kept apart, so that it costs memory in proportion to its data and
/// not to the span of its addresses.
class Image {
public:
    Image() = default;
    /// The bytes of a binary file, from address 0.
    explicit Image(std::vector<uint8_t> bytes);

    /// The lowest address of any data record.
    uint32_t start() const { return lowest_ == UINT64_MAX ? 0 : static_cast<uint32_t>(lowest_); }
    /// From `start` to the highest end of a data record.
    uint64_t size() const { return highestEnd_ > lowest_ ? highestEnd_ - lowest_ : 0; }
    /// The bytes that the blocks hold.
    uint64_t dataSize() const;

    /// Writes `data` at `address`, over what earlier records wrote there. An empty record still widens the image.
    void place(uint64_t address, std::span<const uint8_t> data);
    /// The bytes from `offset` (from `start`) on, as many as `out` takes; 0xFF where no record wrote and past the end.
    void copy(uint64_t offset, std::span<uint8_t> out) const;

private:
    uint64_t lowest_ = UINT64_MAX;
    uint64_t highestEnd_ = 0;
    std::map<uint64_t, std::vector<uint8_t>> blocks_; ///< by address; none touches another
};

struct ImageError {
    enum class Kind {
        Open,      ///< the file cannot be read
        Memory,    ///< the image does not fit in memory
        BadRecord, ///< a damaged line: a bad digit or checksum, a short byte count or an overlong line
        NoData,    ///< the file holds no data record
    };
    Kind kind;
    std::string detail; ///< names the file and, for a bad record, the line
};

std::variant<Image, ImageError> readImage(const std::filesystem::path& file, RecordFormat format);

/// The whole content of a file; nothing for one that cannot be read, a folder among them, after `failure` has been
/// given the cause, which names the file ("cannot read f.bin: Input/output error").
std::optional<std::string> readWholeFile(const std::filesystem::path& file, std::string& failure);

} // namespace canloader
