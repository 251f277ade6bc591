/*
 * Builds the unit's command frames and sorts its ids and emergency codes, without keeping any
 * state. Input outside the accepted range gives an empty optional, so callers must test the result
 * before use.
 */
#include "plugins/trigger_plugin/tcu/messages.hpp"

#include <limits>

namespace tcu {

candata commandPdo(Cmd code, std::uint16_t step, std::uint32_t value, std::uint16_t toggle) {
    // The mask keeps bit 15 free for the toggle: PosRel with toggle 0x8000 gives 0x8002, sent as
    // bytes 02 80.
    const auto word = static_cast<std::uint16_t>((static_cast<std::uint16_t>(code) & 0x7FFF) | toggle);
    return {std::uint8_t(word),  std::uint8_t(word >> 8),  std::uint8_t(step),        std::uint8_t(step >> 8),
            std::uint8_t(value), std::uint8_t(value >> 8), std::uint8_t(value >> 16), std::uint8_t(value >> 24)};
}

std::optional<std::int32_t> roundedValue(double value) {
    if (!std::isfinite(value))
        return {};
    const double rounded = std::floor(value + 0.5);
    // Tested before the cast, because converting a double that does not fit is undefined.
    if (rounded < std::numeric_limits<std::int32_t>::min() || rounded > std::numeric_limits<std::int32_t>::max())
        return {};
    return static_cast<std::int32_t>(rounded);
}

std::optional<std::uint16_t> cameraBase(std::int32_t id) {
    if (id < 0 || id > 4)
        return {};
    return static_cast<std::uint16_t>(0x2500 + 0x20 * id);
}

std::optional<std::uint16_t> sensorBase(std::int32_t id) {
    if (id < 0 || id > 6)
        return {};
    // Ids 5 and 6 continue in a second block, at 0x2400 and 0x2420.
    return static_cast<std::uint16_t>(id < 5 ? 0x2300 + 0x20 * id : 0x2400 + 0x20 * (id - 5));
}

Emergency classify(std::uint16_t code, std::uint8_t errorRegister, std::uint8_t firstSpecific) {
    if (code == 0 && errorRegister == 0)
        return Emergency::Recovery;
    if (code == 0x5000 && firstSpecific == 1)
        return Emergency::Error;
    return Emergency::Other;
}

} // namespace tcu
