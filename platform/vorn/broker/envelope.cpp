/*
 * Packs an envelope as a MessagePack array of kind, number and text, and reads it back. `decode`
 * treats its input as foreign: whatever does not fit the format ends as an empty result, not as an
 * exception.
 */
#include "platform/vorn/broker/envelope.hpp"

#define MSGPACK_NO_BOOST
#include <msgpack.hpp>

namespace vorn::broker {

std::string Envelope::encode() const {
    // Room beyond the text: 1 byte for the array, 1 for the kind, up to 9 for the number and 5 for
    // the string header.
    msgpack::sbuffer buffer(text.size() + 16);
    msgpack::packer(buffer).pack_array(3).pack(static_cast<unsigned>(kind)).pack(number).pack(text);
    return {buffer.data(), buffer.size()};
}

std::optional<Envelope> Envelope::decode(std::string_view bytes) {
    const msgpack::unpack_limit limit(/*array*/ 3, /*map*/ 0, /*str*/ maxTextSize, /*bin*/ 0, /*ext*/ 0, /*depth*/ 1);
    try {
        std::size_t end = 0;
        msgpack::zone zone(256);
        const auto object = msgpack::unpack(zone, bytes.data(), bytes.size(), end, nullptr, nullptr, limit);
        if (end != bytes.size() || object.type != msgpack::type::ARRAY || object.via.array.size != 3)
            return std::nullopt;
        const msgpack::object* items = object.via.array.ptr;
        // A kind above 255 throws `type_error`, but an unlisted one below that passes, so callers
        // must expect it.
        return Envelope{Kind{items[0].as<std::uint8_t>()}, items[1].as<std::uint64_t>(), items[2].as<std::string>()};
    } catch (const msgpack::unpack_error&) {
        return std::nullopt;
    } catch (const msgpack::type_error&) {
        return std::nullopt;
    }
}

} // namespace vorn::broker
