// What a process and the broker say to each other, and the limits of it. See docs/framework/wire.md.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorn::broker {

/// The broker's number for one session of one process; never used twice.
using PeerId = std::uint64_t;
inline constexpr PeerId noPeer = 0;

inline constexpr std::uint64_t protocolVersion = 1;
/// Longest address or name, in bytes.
inline constexpr std::size_t maxTextSize = 1024;
/// A message travels in pieces of at most this size, so that a queue's length bounds its memory.
inline constexpr std::size_t maxPieceSize = 256 << 10;
inline constexpr std::size_t maxMessageSize = 512 << 20;

/// What an envelope and its body count towards a peer's backlog.
constexpr std::uint64_t costOf(std::size_t bodySize) {
    return bodySize + 256;
}

// clang-format off
enum class Kind : std::uint8_t {
    //                 direction      number             text
    Hello    = 1,   // to broker      protocol version   name of the process
    Welcome  = 2,   // from broker    your id            domain
    Bye      = 3,   // from broker                       reason
    Provide  = 4,   // to broker                         address
    Withdraw = 5,   // to broker                         address
    Watch    = 6,   // to broker                         address
    Unwatch  = 7,   // to broker                         address
    Provider = 8,   // from broker    peer or 0          address
    Gone     = 9,   // from broker    peer
    Piece    = 10,  // both           the other peer                           body: more follows
    Message  = 11,  // both           the other peer                           body: the last or only piece
    Consumed = 12,  // to broker      cost since the last report
    Ping     = 13,  // from broker
};
// clang-format on

struct Envelope {
    Kind kind;
    std::uint64_t number = 0;
    std::string text;

    std::string encode() const;
    /// Nothing if the bytes are not exactly one envelope.
    static std::optional<Envelope> decode(std::string_view bytes);

    bool operator==(const Envelope&) const = default;
};

} // namespace vorn::broker
