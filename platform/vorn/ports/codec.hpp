// Codecs and conversions for the source files that the interface compiler writes; nothing else includes this.
#pragma once

#include "platform/vorn/ports/arguments.hpp"
#include "platform/vorn/ports/interface.hpp"
#include "platform/vorn/values/wire.hpp"

#include <optional>

namespace vorn {

template <class T>
Box boxOf(std::optional<T> value) {
    return value ? box(std::move(*value)) : nullptr;
}

template <class T>
std::optional<T> optionalOf(const Box& value) {
    return value ? std::optional<T>(unbox<T>(value)) : std::nullopt;
}

template <class T>
inline constexpr Codec codecOf{
    [](Writer& out, const Box& value) { encode(out, unbox<T>(value)); },
    [](Reader& in) {
        T value{};
        decode(in, value);
        return box(std::move(value));
    },
};

/// The way back of a request with `out` arguments.
template <class Arguments>
inline constexpr Codec outputCodecOf{
    [](Writer& out, const Box& value) { encodeOutputs(out, unbox<Arguments>(value)); },
    [](Reader& in) {
        Arguments value{};
        decodeOutputs(in, value);
        return box(std::move(value));
    },
};

template <class T>
void encode(Writer& out, const Out<T>& argument) {
    encode(out, argument.wanted());
    encode(out, argument.peek());
}

template <class T>
void decode(Reader& in, Out<T>& argument) {
    bool wanted = false;
    T value{};
    decode(in, wanted);
    decode(in, value);
    argument = Out<T>::holding(std::move(value), wanted);
}

template <class T>
void encodeOutput(Writer& out, const Out<T>& argument) {
    encode(out, argument.written());
    if (argument.written())
        encode(out, OutTraits<T>::answer(argument.peek()));
}

template <class T>
void decodeOutput(Reader& in, Out<T>& argument) {
    bool written = false;
    decode(in, written);
    argument = Out<T>::holding({}, true);
    if (written)
        decode(in, *argument);
}

} // namespace vorn
