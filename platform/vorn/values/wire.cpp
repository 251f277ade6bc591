/*
 * Encodes values as MessagePack items and decodes them again. The `encode` and `decode` overloads
 * spell out each type as calls on `Writer` and `Reader`; both sides must name the same items in
 * the same order, since structures travel as plain arrays without member names. `Writer` gathers
 * bytes in `buffer_` and sets pictures aside until `take` weaves them in. `Reader` takes one item
 * at a time off the front of `rest_` and throws `WireError` when it is not the expected one.
 */
#include "platform/vorn/values/wire.hpp"

#define MSGPACK_NO_BOOST
#include <msgpack/null_visitor.hpp>
#include <msgpack/pack.hpp>
#include <msgpack/unpack.hpp>

#include <bit>

namespace vorn {
namespace {

void append(mdata& buffer, std::span<const uint8_t> bytes) {
    // The spare room keeps the items that follow a large one from moving it again.
    const size_t needed = buffer.size() + bytes.size();
    // 1000 needed bytes that do not fit reserve 1000 + 500 + 128 = 1628. `bytes` must not point
    // into `buffer`, which may move here.
    if (needed > buffer.capacity())
        buffer.reserve(needed + needed / 2 + 128);
    buffer.insert(buffer.end(), bytes.begin(), bytes.end());
}

/// A MessagePack packer that appends to a buffer.
class Packer {
public:
    explicit Packer(mdata& buffer) : buffer_(buffer) {}
    void write(const char* data, size_t size) { append(buffer_, {reinterpret_cast<const uint8_t*>(data), size}); }
    msgpack::packer<Packer>* operator->() { return &packer_; }

private:
    mdata& buffer_;
    // Refers back to this object, so a Packer must stay where it was made. The writer creates a
    // temporary one for each statement.
    msgpack::packer<Packer> packer_{*this};
};

/// The library's own packing turns whole numbers into integers, and so loses the sign of -0.0.
template <class Bits>
void appendFloat(mdata& buffer, uint8_t marker, Bits bits) {
    uint8_t bytes[1 + sizeof bits] = {marker};
    // Fills from the back, lowest byte first, because MessagePack puts the highest byte in front:
    // -0.0 as a float becomes ca 80 00 00 00.
    for (size_t i = sizeof bits; i > 0; --i, bits >>= 8)
        bytes[i] = uint8_t(bits);
    append(buffer, bytes);
}

// MessagePack lengths have at most 32 bits. The callers evaluate this before they pack the head,
// so a refused item leaves nothing behind in the buffer.
uint32_t checkedLength(size_t length) {
    if (length > std::numeric_limits<uint32_t>::max())
        throw WireError("an item is too long for a message");
    return uint32_t(length);
}

constexpr uint8_t nilMarker = 0xc0;
constexpr uint8_t float32Marker = 0xca;
constexpr uint8_t float64Marker = 0xcb;

// A type of its own, so that an array's count cannot be taken for an integer item.
struct ArrayHead {
    size_t count;
};

/// One scalar or the head of an array; std::monostate for whatever our messages do not use.
using Item = std::variant<std::monostate, bool, uint64_t, int64_t, float, double, std::string_view,
                          std::span<const uint8_t>, ArrayHead>;

/// Stops the library's parser after one item, before it descends or allocates.
struct ItemVisitor : msgpack::null_visitor {
    Item item;

    bool found(Item value) {
        item = value;
        return true;
    }
    bool visit_boolean(bool value) { return found(value); }
    bool visit_positive_integer(uint64_t value) { return found(value); }
    // Signed formats can carry values that are not negative. Those are filed as unsigned, so an
    // int64_t in `item` is below zero and `readUint` accepts a 5 in whichever format it was sent.
    bool visit_negative_integer(int64_t value) { return value < 0 ? found(value) : found(uint64_t(value)); }
    bool visit_float32(float value) { return found(value); }
    bool visit_float64(double value) { return found(value); }
    bool visit_str(const char* data, uint32_t size) { return found(std::string_view(data, size)); }
    bool visit_bin(const char* data, uint32_t size) {
        return found(std::span(reinterpret_cast<const uint8_t*>(data), size));
    }
    // Returning false halts the parser once the head is noted; the elements are left for later
    // reads.
    bool start_array(uint32_t count) { return !found(ArrayHead{count}); }
    // Halts as well, but leaves `item` empty, so `takeItem` reports an error.
    bool start_map(uint32_t) { return false; }
};

// Small counts sit in the marker itself; the others follow it in two or four bytes. An array of 20
// starts with dc 00 14, hence 3.
size_t arrayHeadSize(uint8_t marker) {
    constexpr uint8_t array16 = 0xdc;
    constexpr uint8_t array32 = 0xdd;
    return marker == array32 ? 5 : marker == array16 ? 3 : 1;
}

Item takeItem(std::span<const uint8_t>& rest) {
    if (rest.empty())
        throw WireError("the message ends too early");
    ItemVisitor visitor;
    size_t used = 0;
    const bool complete = msgpack::parse(reinterpret_cast<const char*>(rest.data()), rest.size(), used, visitor);
    // The visitor stops the parser at an array, so `complete` and `used` say nothing useful there
    // and the head's size comes from its marker. A head that is cut short never reaches the
    // visitor and throws below.
    if (std::holds_alternative<ArrayHead>(visitor.item))
        used = arrayHeadSize(rest.front());
    else if (!complete)
        throw WireError("the message is cut short or malformed");
    // Reached only with a whole item, so a throw above leaves `rest` where it was. A wrong type is
    // noticed later, in `expect`, when the item is already consumed.
    rest = rest.subspan(used);
    return visitor.item;
}

template <class T>
T expect(const Item& item, const char* what) {
    if (const T* value = std::get_if<T>(&item))
        return *value;
    throw WireError(Str("expected ") + what);
}

Mrcrd decodeList(Reader& in, int depth) {
    if (depth > Mrcrd::maxNesting)
        throw WireError("record lists are nested too deep");
    in.expectArray(2);
    Mrcrd list(decode<Rcrddscr>(in));
    const Rcrddscr& descriptor = list.descriptor();
    for (size_t rows = in.readArray(); rows > 0; --rows) {
        in.expectArray(descriptor.size());
        const size_t row = list.append().index();
        for (size_t column = 0; column < descriptor.size(); ++column) {
            // The zero value selects the alternative for the column's type, and with it the
            // `decode` overload that `visit` calls.
            Value cell = zeroValue(descriptor[column].type);
            // Nested lists must not go through the public `decode`, which would start counting the
            // depth at 1 again.
            if (typeOf(cell) == FieldType::Mrcrd)
                cell = decodeList(in, depth + 1);
            else
                std::visit([&](auto& content) { decode(in, content); }, cell);
            list.setValue(row, column, std::move(cell));
        }
    }
    return list;
}

} // namespace

void Writer::writeNil() {
    Packer(buffer_)->pack_nil();
}

void Writer::writeBool(bool value) {
    if (value)
        Packer(buffer_)->pack_true();
    else
        Packer(buffer_)->pack_false();
}

// The library picks the shortest format that holds the value, so 5 takes one byte here and in
// `writeUint` alike. Readers therefore check ranges, not widths.
void Writer::writeInt(int64_t value) {
    Packer(buffer_)->pack_int64(value);
}

void Writer::writeUint(uint64_t value) {
    Packer(buffer_)->pack_uint64(value);
}

void Writer::writeFloat(float value) {
    appendFloat(buffer_, float32Marker, std::bit_cast<uint32_t>(value));
}

void Writer::writeDouble(double value) {
    appendFloat(buffer_, float64Marker, std::bit_cast<uint64_t>(value));
}

void Writer::writeString(std::string_view text) {
    const uint32_t length = checkedLength(text.size());
    Packer(buffer_)->pack_str(length).pack_str_body(text.data(), length);
}

void Writer::writeBinary(std::span<const uint8_t> bytes) {
    Packer(buffer_)->pack_bin(checkedLength(bytes.size()));
    append(buffer_, bytes);
}

void Writer::writePixels(const image& picture) {
    Packer(buffer_)->pack_bin(checkedLength(picture.bytes().size()));
    // Only the head is in the buffer so far, and the pixels belong right behind it. An empty
    // picture is complete with its head.
    if (!picture.empty())
        pixels_.push_back({buffer_.size(), picture});
}

// Nothing checks that `count` items really follow; the caller must write them.
void Writer::writeArray(size_t count) {
    Packer(buffer_)->pack_array(checkedLength(count));
}

void Writer::writeRaw(std::span<const uint8_t> encoded) {
    append(buffer_, encoded);
}

// Counts the pixels still set aside, so it is the length of the message that `take` returns.
size_t Writer::size() const {
    size_t total = buffer_.size();
    for (const Pixels& pixels : pixels_)
        total += pixels.picture.bytes().size();
    return total;
}

mdata Writer::take() {
    if (pixels_.empty())
        return std::exchange(buffer_, {});
    mdata message;
    message.reserve(size());
    // Positions were recorded while the buffer grew, so they ascend. With 10 bytes buffered and 6
    // pixel bytes at position 4, the message is bytes 0 to 3, the pixels, then bytes 4 to 9: 16 in
    // all.
    size_t done = 0;
    for (const auto& [position, picture] : pixels_) {
        append(message, std::span(buffer_).subspan(done, position - done));
        append(message, picture.bytes());
        done = position;
    }
    append(message, std::span(buffer_).subspan(done));
    *this = {};
    return message;
}

bool Reader::skipNil() {
    // Nil is a single byte, so a look at the front is enough and nothing is consumed or thrown
    // otherwise.
    const bool found = !rest_.empty() && rest_.front() == nilMarker;
    if (found)
        rest_ = rest_.subspan(1);
    return found;
}

bool Reader::readBool() {
    return expect<bool>(takeItem(rest_), "a truth value");
}

int64_t Reader::readInt(int64_t min, int64_t max) {
    const Item item = takeItem(rest_);
    const auto inRange = [&](auto value) {
        // `std::cmp_less` and `std::cmp_greater` compare by value across signedness; a plain <
        // would turn a `min` of -128 into a huge unsigned number.
        if (std::cmp_less(value, min) || std::cmp_greater(value, max))
            throw WireError("an integer is out of range");
        return int64_t(value);
    };
    if (const auto* negative = std::get_if<int64_t>(&item))
        return inRange(*negative);
    return inRange(expect<uint64_t>(item, "an integer"));
}

uint64_t Reader::readUint(uint64_t max) {
    const auto value = expect<uint64_t>(takeItem(rest_), "an unsigned integer");
    if (value > max)
        throw WireError("an integer is out of range");
    return value;
}

float Reader::readFloat() {
    return expect<float>(takeItem(rest_), "a 32-bit float");
}

double Reader::readDouble() {
    return expect<double>(takeItem(rest_), "a 64-bit float");
}

std::string_view Reader::readString() {
    return expect<std::string_view>(takeItem(rest_), "a string");
}

std::span<const uint8_t> Reader::readBinary() {
    return expect<std::span<const uint8_t>>(takeItem(rest_), "binary data");
}

size_t Reader::readArray() {
    const size_t count = expect<ArrayHead>(takeItem(rest_), "an array").count;
    // Each item takes at least one byte, so a larger count cannot be honest. This also bounds the
    // loops that run on the result.
    if (count > remaining())
        throw WireError("an array counts more items than the message can hold");
    return count;
}

void Reader::expectArray(size_t count) {
    if (readArray() != count)
        throw WireError("expected an array of " + std::to_string(count));
}

void encode(Writer& out, std::string_view text) {
    out.writeString(text);
}

void decode(Reader& in, Str& text) {
    text = in.readString();
}

void encode(Writer& out, const mdata& bytes) {
    out.writeBinary(bytes);
}

void decode(Reader& in, mdata& bytes) {
    const auto source = in.readBinary();
    bytes.assign(source.begin(), source.end());
}

void encode(Writer& out, const image& picture) {
    out.writeArray(4);
    encode(out, picture.kind());
    encode(out, picture.width());
    encode(out, picture.height());
    out.writePixels(picture);
}

void decode(Reader& in, image& picture) {
    in.expectArray(4);
    const auto kind = decode<ImageKind>(in);
    const auto width = decode<int32_t>(in);
    const auto height = decode<int32_t>(in);
    // Only the constructor's `std::length_error` is translated; a `WireError` from `readBinary` is
    // no such exception and passes through.
    try {
        picture = image(kind, width, height, in.readBinary());
    } catch (const std::length_error& error) {
        throw WireError(error.what());
    }
}

void encode(Writer& out, const Rcrddscr& descriptor) {
    out.writeArray(descriptor.size());
    for (const Column& column : descriptor)
        encodeMembers(out, column.name, column.type);
}

void decode(Reader& in, Rcrddscr& descriptor) {
    std::vector<Column> columns;
    for (size_t count = in.readArray(); count > 0; --count) {
        Column& column = columns.emplace_back();
        decodeMembers(in, column.name, column.type);
        // The enum's `decode` takes any number, while `zeroValue` later relies on a real type. A
        // negative number turns into a huge size_t and is caught as well.
        if (size_t(column.type) >= fieldTypeCount)
            throw WireError("unknown column type");
    }
    descriptor = Rcrddscr(std::move(columns));
}

void encode(Writer& out, const Mrcrd& list) {
    // The layout is [descriptor, [row, ...]], each row an array with one item per column.
    // `decodeList` expects the same counts.
    out.writeArray(2);
    encode(out, list.descriptor());
    out.writeArray(list.size());
    for (size_t row = 0; row < list.size(); ++row) {
        out.writeArray(list.descriptor().size());
        for (size_t column = 0; column < list.descriptor().size(); ++column)
            std::visit([&](const auto& content) { encode(out, content); }, *list.value(row, column));
    }
}

void decode(Reader& in, Mrcrd& list) {
    // Assigned only when the whole list has been decoded, so a throw leaves `list` as it was.
    list = decodeList(in, 1);
}

} // namespace vorn
