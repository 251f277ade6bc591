// What the two ends of a channel say to each other inside the broker's messages; docs/framework/ipc.md has the
// table. Every number is little-endian.
#pragma once

#include "platform/vorn/ipc/parts.hpp"

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::ipc {

static_assert(std::endian::native == std::endian::little, "the wire is written by copying numbers as they lie");

// clang-format off
enum class Kind : std::uint8_t {
    //                direction      after the kind
    Open    = 1,   // to server      int32 process id, uint64 pulse key
    Close   = 2,   // to server
    Request = 3,   // to server      uint32 sequence, uint8 1 if a reply is wanted, the request's bytes
    Reply   = 4,   // to client      uint32 sequence of the request, the reply's bytes
    Pulse   = 5,   // to client      int16 code
    Mark    = 6,   // to oneself     (all before it has been handled)
};
// clang-format on

/// The broker's address of a channel, apart from the addresses of ports.
inline std::string addressOf(std::string_view channel) {
    return "ipc:" + std::string(channel);
}

/// Lays a message's header out.
class Writer {
public:
    explicit Writer(Kind kind) { put(kind); }

    template <class T>
    Writer& put(T value) {
        bytes_.append(reinterpret_cast<const char*>(&value), sizeof value);
        return *this;
    }

    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
};

/// A message's header and the parts that follow it, as the broker takes them. The whole is `sizeOf`.
inline std::vector<std::string_view> partsOf(const Writer& header, std::span<const ipcpart> parts) {
    std::vector<std::string_view> all{header.bytes()};
    for (const ipcpart& part : parts)
        all.emplace_back(static_cast<const char*>(part.data), part.size);
    return all;
}

inline std::size_t sizeOf(const Writer& header, std::span<const ipcpart> parts) {
    std::size_t size = header.bytes().size();
    for (const ipcpart& part : parts)
        size += part.size;
    return size;
}

/// Takes a message apart; each `take` is nothing once the bytes run out.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    template <class T>
    std::optional<T> take() {
        if (rest_.size() < sizeof(T))
            return std::nullopt;
        T value;
        std::memcpy(&value, rest_.data(), sizeof value);
        rest_.remove_prefix(sizeof value);
        return value;
    }
    std::string_view rest() const { return rest_; }

private:
    std::string_view rest_;
};

} // namespace vorn::ipc
