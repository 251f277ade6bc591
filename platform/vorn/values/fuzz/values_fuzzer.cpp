// Feeds arbitrary bytes to the wire decoder, the text forms and the BMP reader. Whatever they accept must come back
// the same when it is written and read again. The first byte chooses the reader and the type.
// Readers: 0 wire, 1 text of a column type, 2 text of a type that no column has, 3 and up BMP.
#include "platform/testing/fuzzing.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "platform/vorn/values/text.hpp"
#include "platform/vorn/values/wire.hpp"

#include <cassert>

using namespace vorn;

namespace {

mdata toWire(const Value& value) {
    Writer out;
    std::visit([&](const auto& content) { encode(out, content); }, value);
    return out.take();
}

Value fromWire(std::span<const uint8_t> bytes, FieldType type) {
    Reader in(bytes);
    Value value = zeroValue(type);
    std::visit([&](auto& content) { decode(in, content); }, value);
    return value;
}

/// Compares the written forms, because NaN does not equal itself.
void checkRoundTrips(const Value& value) {
    const mdata bytes = toWire(value);
    assert(toWire(fromWire(bytes, typeOf(value))) == bytes);
    const Str text = toText(value);
    const auto again = fromText(text, typeOf(value));
    assert(again && toText(*again) == text);
    assert(text.find("nan") != Str::npos || toWire(*again) == bytes);
}

template <class T>
void checkTextRoundTrip(std::string_view text) {
    if (const auto value = fromText<T>(text)) {
        const Str written = toText(*value);
        const auto again = fromText<T>(written);
        assert(again && toText(*again) == written);
    }
}

void checkOtherText(size_t type, std::string_view text) {
    switch (type % 7) {
    case 0: return checkTextRoundTrip<int64_t>(text);
    case 1: return checkTextRoundTrip<float>(text);
    case 2: return checkTextRoundTrip<Spair>(text);
    case 3: return checkTextRoundTrip<Lpair>(text);
    case 4: return checkTextRoundTrip<Dpair>(text);
    case 5: return checkTextRoundTrip<mdata>(text);
    default: return checkTextRoundTrip<Rcrddscr>(text);
    }
}

std::optional<Value> tryWire(std::span<const uint8_t> bytes, FieldType type) {
    try {
        return fromWire(bytes, type);
    } catch (const WireError&) {
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const auto input = test::selection(data, size);
    if (!input)
        return 0;
    const auto [selector, bytes, text] = *input;
    const auto type = FieldType(selector % fieldTypeCount);
    const size_t reader = selector / fieldTypeCount;
    if (reader < 2) {
        if (const auto value = reader == 0 ? tryWire(bytes, type) : fromText(text, type))
            checkRoundTrips(*value);
    } else if (reader == 2) {
        checkOtherText(selector % fieldTypeCount, text);
    } else if (const auto picture = decodeBmp(bytes)) {
        assert(decodeBmp(encodeBmp(*picture)) == picture);
    }
    return 0;
}
