// The object dictionary of a simulated CANopen node: bytes by index and sub-index.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

struct ObjectAddress {
    uint16_t index;
    uint8_t subIndex;

    auto operator<=>(const ObjectAddress&) const = default;
};

using Bytes = std::vector<uint8_t>;

class ObjectDictionary {
public:
    ObjectDictionary& set(ObjectAddress address, Bytes value);
    /// The characters of `text`, without an end.
    ObjectDictionary& setText(ObjectAddress address, std::string_view text);
    /// `size` bytes, least significant first.
    ObjectDictionary& setNumber(ObjectAddress address, uint32_t value, int size);

    const Bytes* find(ObjectAddress address) const;
    const std::map<ObjectAddress, Bytes>& entries() const { return entries_; }

    /// One line per entry: index and sub-index in hexadecimal, then the bytes in hexadecimal, "1008 00 41424344".
    std::string toText() const;
    /// Throws std::invalid_argument for a line it cannot read.
    static ObjectDictionary fromText(std::string_view text);

private:
    std::map<ObjectAddress, Bytes> entries_;
};

/// Bytes as pairs of hexadecimal digits, and back; fromHex throws std::invalid_argument.
std::string toHex(const Bytes& bytes);
Bytes fromHex(std::string_view text);

} // namespace test
