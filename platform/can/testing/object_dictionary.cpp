/*
 * Holds object values as plain bytes in a map ordered by index and sub-index, and turns the whole
 * map into lines of hexadecimal text and back. The setters all end in set() and return the
 * dictionary, so that calls can be chained. toText() and fromText() rest on toHex() and fromHex(),
 * and a dictionary read from its own text equals the one written, empty values included.
 */
#include "platform/can/testing/object_dictionary.hpp"

#include <charconv>
#include <fmt/format.h>
#include <sstream>
#include <stdexcept>

namespace test {

// An address that is already present gets the new value, so of two lines for one address in
// fromText() the later wins.
ObjectDictionary& ObjectDictionary::set(ObjectAddress address, Bytes value) {
    entries_[address] = std::move(value);
    return *this;
}

ObjectDictionary& ObjectDictionary::setText(ObjectAddress address, std::string_view text) {
    return set(address, Bytes(text.begin(), text.end()));
}

ObjectDictionary& ObjectDictionary::setNumber(ObjectAddress address, uint32_t value, int size) {
    Bytes bytes;
    // 0x1234 with size 4 becomes 34 12 00 00. The size may be 4 at most, since shifting a 32-bit
    // value by 32 is undefined.
    for (int i = 0; i < size; ++i)
        bytes.push_back(static_cast<uint8_t>(value >> (8 * i)));
    return set(address, std::move(bytes));
}

// Null means that there is no such object, while an object with an empty value gives a pointer to
// empty bytes. The pointer survives the adding of other entries, because map nodes do not move.
const Bytes* ObjectDictionary::find(ObjectAddress address) const {
    const auto found = entries_.find(address);
    return found == entries_.end() ? nullptr : &found->second;
}

std::string ObjectDictionary::toText() const {
    std::string text;
    for (const auto& [address, bytes] : entries_)
        text += fmt::format("{:04x} {:02x} {}\n", address.index, address.subIndex, toHex(bytes));
    return text;
}

ObjectDictionary ObjectDictionary::fromText(std::string_view text) {
    ObjectDictionary dictionary;
    std::istringstream lines{std::string(text)};
    for (std::string line; std::getline(lines, line);) {
        if (line.empty())
            continue;
        std::istringstream words(line);
        std::string index, subIndex, bytes;
        // A line that ends after the address leaves `bytes` empty, which reads back as an empty
        // value.
        words >> index >> subIndex >> bytes;
        // "1008" and "00" join to the three bytes 10 08 00, high byte of the index first. "1008 0"
        // has five digits and already fails in fromHex().
        const Bytes address = fromHex(index + subIndex);
        if (address.size() != 3)
            throw std::invalid_argument("no object address in '" + line + "'");
        dictionary.set({static_cast<uint16_t>(address[0] << 8 | address[1]), address[2]}, fromHex(bytes));
    }
    return dictionary;
}

std::string toHex(const Bytes& bytes) {
    std::string text;
    for (const uint8_t byte : bytes)
        text += fmt::format("{:02x}", byte);
    return text;
}

Bytes fromHex(std::string_view text) {
    if (text.size() % 2)
        throw std::invalid_argument(fmt::format("'{}' is no even count of hexadecimal digits", text));
    Bytes bytes(text.size() / 2);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // from_chars stops at the first character that is no digit and reports success if it has
        // read one before: "4G" yields 4 with `end` one short. Hence both checks.
        const auto [end, error] = std::from_chars(text.data() + 2 * i, text.data() + 2 * i + 2, bytes[i], 16);
        if (error != std::errc() || end != text.data() + 2 * i + 2)
            throw std::invalid_argument(fmt::format("'{}' is not hexadecimal", text));
    }
    return bytes;
}

} // namespace test
