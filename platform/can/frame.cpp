/*
 * Builds status frames and converts between bit rates and bit-timing words through one small
 * table, searched by rate or by word.
 */
#include "platform/can/frame.hpp"

#include <algorithm>
#include <utility>

namespace can {

namespace {

/// kbit/s and the controller's bit-timing registers BTR0 and BTR1 at a 16 MHz clock.
constexpr std::array<std::pair<int, uint16_t>, 7> bitTimings{{
    {10, 0x672F},
    {20, 0x532F},
    {50, 0x472F},
    {125, 0x031C},
    {250, 0x011C},
    {500, 0x001C},
    {1000, 0x0014},
}};

} // namespace

Frame statusFrame(Status bits) {
    // Only the low 16 bits are carried: 0x240 becomes the data bytes 0, 0, 0x02, 0x40.
    return {.type = FrameType::Status,
            .length = 4,
            .data = {0, 0, static_cast<uint8_t>(bits >> 8), static_cast<uint8_t>(bits)}};
}

uint16_t bitTimingFor(int kbitPerSecond) {
    const auto found = std::ranges::find(bitTimings, kbitPerSecond, &std::pair<int, uint16_t>::first);
    // A rate of 100 gets 0x011C, which bitRateOf reads back as 250.
    return found != bitTimings.end() ? found->second : uint16_t{0x011C};
}

std::optional<int> bitRateOf(uint16_t bitTiming) {
    const auto found = std::ranges::find(bitTimings, bitTiming, &std::pair<int, uint16_t>::second);
    if (found == bitTimings.end())
        return std::nullopt;
    return found->first;
}

} // namespace can
