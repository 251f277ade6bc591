// The MessagePack form of all values, for messages between processes; docs/framework/values.md describes it.
// A further type joins by `encode` and `decode` overloads in its own namespace, which write and read one item.
#pragma once

#include "platform/vorn/values/components.hpp"
#include "platform/vorn/values/record.hpp"

#include <stdexcept>

namespace vorn {

/// A message is cut short, or holds something other than what was expected.
struct WireError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// Collects the items of one message.
class Writer {
public:
    void writeNil();
    void writeBool(bool value);
    void writeInt(int64_t value);
    void writeUint(uint64_t value);
    void writeFloat(float value);
    void writeDouble(double value);
    void writeString(std::string_view text);
    void writeBinary(std::span<const uint8_t> bytes);
    /// The image's pixels as a binary item. They are only shared here, and copied once, by `take`.
    void writePixels(const image& picture);
    /// Opens an array; its `count` items follow.
    void writeArray(size_t count);
    /// Adds items that are already encoded.
    void writeRaw(std::span<const uint8_t> encoded);

    size_t size() const;
    /// Hands the message over and leaves the writer empty.
    mdata take();

private:
    struct Pixels {
        size_t position; ///< where in `buffer_` they belong
        image picture;
    };

    mdata buffer_;
    std::vector<Pixels> pixels_;
};

/// Reads the items of one message, which it does not own. Every read throws WireError unless a whole item of that type
/// comes next.
class Reader {
public:
    explicit Reader(std::span<const uint8_t> message) : rest_(message) {}
    explicit Reader(std::span<const std::byte> message)
        : rest_(reinterpret_cast<const uint8_t*>(message.data()), message.size()) {}

    /// Consumes a nil if one comes next.
    bool skipNil();
    bool readBool();
    int64_t readInt(int64_t min, int64_t max);
    uint64_t readUint(uint64_t max);
    float readFloat();
    double readDouble();
    /// The results of these two point into the message.
    std::string_view readString();
    std::span<const uint8_t> readBinary();
    /// Opens an array and returns its count, which is never more than the bytes that remain.
    size_t readArray();
    /// Opens an array that must have `count` items.
    void expectArray(size_t count);

    /// The number of bytes not yet read.
    size_t remaining() const { return rest_.size(); }
    std::span<const uint8_t> rest() const { return rest_; }

private:
    std::span<const uint8_t> rest_;
};

template <class T>
requires std::is_arithmetic_v<T>
void encode(Writer& out, const T& value) {
    if constexpr (std::same_as<T, bool>)
        out.writeBool(value);
    else if constexpr (std::same_as<T, float>)
        out.writeFloat(value);
    else if constexpr (std::is_floating_point_v<T>)
        out.writeDouble(value);
    else if constexpr (std::is_signed_v<T>)
        out.writeInt(value);
    else
        out.writeUint(value);
}

template <class T>
requires std::is_arithmetic_v<T>
void decode(Reader& in, T& value) {
    if constexpr (std::same_as<T, bool>)
        value = in.readBool();
    else if constexpr (std::same_as<T, float>)
        value = in.readFloat();
    else if constexpr (std::is_floating_point_v<T>)
        value = in.readDouble();
    else if constexpr (std::is_signed_v<T>)
        value = T(in.readInt(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    else
        value = T(in.readUint(std::numeric_limits<T>::max()));
}

template <class T>
requires std::is_enum_v<T>
void encode(Writer& out, const T& value) {
    encode(out, std::underlying_type_t<T>(value));
}

/// Takes any number of the underlying type, named or not.
template <class T>
requires std::is_enum_v<T>
void decode(Reader& in, T& value) {
    std::underlying_type_t<T> number{};
    decode(in, number);
    value = T(number);
}

void encode(Writer& out, std::string_view text);
void decode(Reader& in, Str& text);
void encode(Writer& out, const mdata& bytes);
void decode(Reader& in, mdata& bytes);
void encode(Writer& out, const image& picture);
void decode(Reader& in, image& picture);
void encode(Writer& out, const Rcrddscr& descriptor);
void decode(Reader& in, Rcrddscr& descriptor);
void encode(Writer& out, const Mrcrd& list);
void decode(Reader& in, Mrcrd& list);

/// Writes the members of a structure as one array.
template <class... Members>
void encodeMembers(Writer& out, const Members&... members) {
    out.writeArray(sizeof...(members));
    (encode(out, members), ...);
}

template <class... Members>
void decodeMembers(Reader& in, Members&... members) {
    in.expectArray(sizeof...(members));
    (decode(in, members), ...);
}

template <detail::Compound T>
void encode(Writer& out, T value) {
    std::apply([&](auto... components) { encodeMembers(out, components...); }, detail::components(value));
}

template <detail::Compound T>
void decode(Reader& in, T& value) {
    std::apply([&](auto&... components) { decodeMembers(in, components...); }, detail::components(value));
}

template <class A, class B>
void encode(Writer& out, const std::pair<A, B>& pair) {
    encodeMembers(out, pair.first, pair.second);
}

template <class A, class B>
void decode(Reader& in, std::pair<A, B>& pair) {
    decodeMembers(in, pair.first, pair.second);
}

template <class T>
void encode(Writer& out, const std::optional<T>& value) {
    if (value)
        encode(out, *value);
    else
        out.writeNil();
}

template <class T>
void decode(Reader& in, std::optional<T>& value) {
    if (in.skipNil())
        value.reset();
    else
        decode(in, value.emplace());
}

template <class T>
void encode(Writer& out, const std::vector<T>& list) {
    out.writeArray(list.size());
    for (const T& element : list)
        encode(out, element);
}

/// The list grows with the elements that really arrive, not by the count that the sender claims.
template <class T>
void decode(Reader& in, std::vector<T>& list) {
    list.clear();
    for (size_t count = in.readArray(); count > 0; --count) {
        T element{};
        decode(in, element);
        list.push_back(std::move(element));
    }
}

template <class T>
T decode(Reader& in) {
    T value{};
    decode(in, value);
    return value;
}

} // namespace vorn
