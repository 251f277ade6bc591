// The telegram protocol of a pb press controller, as values: the 20-word parameter block, the request frames that
// carry it to the press, the control frame, and the telegram of eight frames in which the press answers. Every
// 16-bit value on the wire is big-endian. Identifiers are relative to the controller's node: request frames
// 0x200 + node + i (i = 0 to 6), the control frame 0x207 + node, telegram frames 0x180 + node + k (k = 0 to 6)
// and the end frame 0x187 + node. Both the protocol manager and the simulated press of the tests use it.
#pragma once

#include "ifaces/candrv_ifc/candata.hpp"

#include <array>
#include <cstdint>

namespace canbus::pb {

inline constexpr int words = 20;     ///< of the parameter block
inline constexpr int dataFrames = 7; ///< request frames, and telegram frames before the end frame
inline constexpr int endFrame = 7;   ///< the telegram's last frame, with echo and counter
inline constexpr std::uint16_t requestBase = 0x200;
inline constexpr std::uint16_t telegramBase = 0x180;
inline constexpr std::uint16_t emergencyBase = 0x080;
inline constexpr std::uint16_t none = 0xFFFF; ///< no command, echo or control word

using Block = std::array<std::int16_t, words>;
/// The counters of telegram frames 0 to 6.
using Counters = std::array<std::uint16_t, dataFrames>;

/// The word of (`idx` 1 to 10, `sidx` 0 or 1).
constexpr int wordIndex(int idx, int sidx) {
    return 2 * (idx - 1) + sidx;
}

constexpr std::uint16_t get16(const candata& data, int at) {
    return static_cast<std::uint16_t>(data[at] << 8 | data[at + 1]);
}

constexpr void put16(candata& data, int at, std::uint16_t value) {
    data[at] = static_cast<std::uint8_t>(value >> 8);
    data[at + 1] = static_cast<std::uint8_t>(value);
}

/// The words that frame `frame` (0 to 6) carries: three, and two in the last.
constexpr int wordsIn(int frame) {
    return frame < dataFrames - 1 ? 3 : 2;
}

/// Request frame `frame` of `block`, or telegram frame `frame`: its words and the counter in bytes 6-7.
constexpr candata dataFrame(const Block& block, int frame, std::uint16_t counter) {
    candata data{};
    for (int slot = 0; slot < wordsIn(frame); ++slot)
        put16(data, 2 * slot, static_cast<std::uint16_t>(block[3 * frame + slot]));
    put16(data, 6, counter);
    return data;
}

/// Reads the words of telegram frame `frame` into `block`; gives its counter.
constexpr std::uint16_t readDataFrame(const candata& data, int frame, Block& block) {
    for (int slot = 0; slot < wordsIn(frame); ++slot)
        block[3 * frame + slot] = static_cast<std::int16_t>(get16(data, 2 * slot));
    return get16(data, 6);
}

/// The control frame: the control word in bytes 0-1 and a counter (or 0) in bytes 6-7.
constexpr candata controlFrame(std::uint16_t word, std::uint16_t counter) {
    candata data{};
    put16(data, 0, word);
    put16(data, 6, counter);
    return data;
}

/// The telegram's end frame: the echo of the control word in bytes 2-3 and the counter in bytes 6-7.
constexpr candata endFrameOf(std::uint16_t echo, std::uint16_t counter) {
    candata data{};
    put16(data, 2, echo);
    put16(data, 6, counter);
    return data;
}

constexpr std::uint16_t echoOf(const candata& end) {
    return get16(end, 2);
}

constexpr std::uint16_t counterOf(const candata& frame) {
    return get16(frame, 6);
}

/// A telegram is consistent when its end counter is at least 7 and frame k counts end - 7 + k.
constexpr bool consistent(const Counters& counters, std::uint16_t end) {
    if (end < dataFrames)
        return false;
    for (int k = 0; k < dataFrames; ++k)
        if (counters[k] != end - dataFrames + k)
            return false;
    return true;
}

} // namespace canbus::pb
