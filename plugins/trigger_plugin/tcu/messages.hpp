// The messages of the trigger control unit, a CANopen node: its configuration objects, the command PDO with its
// toggle and the response word that acknowledges it, and the three PDOs that it sends. All values little-endian.
#pragma once

#include "ifaces/candrv_ifc/candata.hpp"

#include <cmath>
#include <cstdint>
#include <optional>

namespace tcu {

/// Receive PDOs of the unit, by number.
namespace pdo {
inline constexpr std::uint16_t Speed = 2;
inline constexpr std::uint16_t State = 3;
inline constexpr std::uint16_t Notification = 4;
inline constexpr std::uint16_t Command = 3; ///< the transmit PDO that carries commands
} // namespace pdo

/// Notification ids of receive PDO 4.
namespace notify {
inline constexpr std::uint16_t SyncState = 0x0100;
inline constexpr std::uint16_t Position = 0x0200;
inline constexpr std::uint16_t TestState = 0x0400;
inline constexpr std::uint16_t SearchDone = 0x0500;
inline constexpr std::uint16_t SearchFailed = 0x0600;
inline constexpr std::uint16_t ZeroPos = 0x0700;
inline constexpr std::uint16_t LineCountLow = 0x0800;
inline constexpr std::uint16_t LineCountHigh = 0x0900;
inline constexpr std::uint16_t EncStartCount = 0x0A00;
inline constexpr std::uint16_t PosOverrun = 0x0B00;
} // namespace notify

/// Command codes of the command PDO.
enum class Cmd : std::int16_t {
    None = 0,
    PosAbs = 1,
    PosRel = 2,
    TestOn = 6,
    TestOff = 7,
    SyncOn = 8,
    SyncOff = 9,
    GateSetPos = 10,
    GateSetWidth = 11,
    GateShiftWidth = 12,
    GateShiftShift = 13,
    FindWidth = 14,
    FindShift = 15,
    FindOverlap = 16,
    CancelFind = 17,
    SetZeroPos = 18,
    ZeroPosActivate = 19,
    FormatAdjLow = 20,
    FormatAdjHigh = 21,
    ResetRevComp = 22,
    OutpEnable = 23,
    ResetLineCnt = 24,
    CaptureOn = 25,
    CaptureOff = 26,
    DelayPosLow = 27,
    DelayPosHigh = 28,
    DelayMasks = 29,
    DelayClear = 30,
};

inline constexpr std::uint16_t toggleBit = 0x8000;

/// The next link of a chain of commands, sent once the one before is acknowledged with status 0.
constexpr Cmd nextLink(Cmd code) {
    switch (code) {
    case Cmd::GateSetPos: return Cmd::GateSetWidth;
    case Cmd::GateShiftWidth: return Cmd::GateShiftShift;
    case Cmd::FindWidth: return Cmd::FindShift;
    case Cmd::FindShift: return Cmd::FindOverlap;
    case Cmd::FormatAdjLow: return Cmd::FormatAdjHigh;
    case Cmd::DelayPosLow: return Cmd::DelayPosHigh;
    case Cmd::DelayPosHigh: return Cmd::DelayMasks;
    default: return Cmd::None;
    }
}

/// The command PDO: code and toggle in bytes 0-1, the unit id in 2-3, the value in 4-7.
candata commandPdo(Cmd code, std::uint16_t step, std::uint32_t value, std::uint16_t toggle);

/// Bits 2-15 of the response word that acknowledges the command; bits 0-1 carry its status.
constexpr std::uint16_t expectedResponse(Cmd code, std::uint16_t step, std::uint16_t toggle) {
    return static_cast<std::uint16_t>(((step * 4) & 0xFF) | toggle | ((static_cast<std::uint16_t>(code) & 0x7F) << 8));
}
constexpr bool acknowledges(std::uint16_t word, std::uint16_t expected) {
    return (word & 0xFFFC) == expected;
}

/// 2 for a multiplier of 1, 1 for 2, else 0; a divider above 1 gives divider + 1 instead.
constexpr std::int16_t digitisingMode(std::int16_t mult, std::int16_t div) {
    if (div > 1)
        return static_cast<std::int16_t>(div + 1);
    return mult == 1 ? 2 : mult == 2 ? 1 : 0;
}

/// A frequency in formats per second as hundredths of an increment per second.
inline std::uint32_t standstillValue(std::int32_t formatInc, double frequency) {
    return static_cast<std::uint32_t>(std::floor(formatInc * frequency * 100 + 0.5));
}

/// floor(value + 0.5) as a 32-bit command value, none when the value is not finite or does not fit.
std::optional<std::int32_t> roundedValue(double value);

/// Base index of a controlled camera's objects (ids 0-4) and of a sensor's (ids 0-6); none for other ids.
std::optional<std::uint16_t> cameraBase(std::int32_t id);
std::optional<std::uint16_t> sensorBase(std::int32_t id);

inline std::uint16_t u16(const candata& d, int at) {
    return static_cast<std::uint16_t>(d[at] | d[at + 1] << 8);
}
inline std::uint32_t u32(const candata& d, int at) {
    return static_cast<std::uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16) | std::uint32_t(d[at + 3]) << 24;
}

/// Emergency frames: the unit's error, its recovery, or another.
enum class Emergency { Other, Error, Recovery };
Emergency classify(std::uint16_t code, std::uint8_t errorRegister, std::uint8_t firstSpecific);

} // namespace tcu
