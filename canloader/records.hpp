// Intel HEX and Motorola S-record files, read into one memory image of the program they hold: the image begins at
// the lowest address of any data record, ends at the highest end of one, and has 0xFF wherever no record wrote.
#pragma once

#include <cstdint>
#include <filesystem>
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

struct Image {
    uint32_t start = 0;
    std::vector<uint8_t> bytes;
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

} // namespace canloader
