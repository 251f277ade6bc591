// The digitizer pulses of a trigger unit per print format, which the trigger unit counts to fire the cameras once a
// format. The converters of the job data and of the trigger units, and the trigger page of the service, share it.
#pragma once

#include <cstdint>
#include <optional>

namespace trigger {

/// A trigger unit's digitizer: `DigitRes` pulses per encoder revolution, multiplied by `DigitMult` and divided by
/// `DigitDiv`; `MmPerRevol` of web per revolution. `Mode` 1 and 2 count per format, 3 and 4 per gear revolution
/// (`GearEnc` teeth of the encoder's wheel; in mode 4 per `GearPrintCyl` teeth of the print cylinder's).
struct Digitizer {
    std::int32_t DigitRes = 0;
    std::int16_t DigitMult = 0;
    std::int16_t DigitDiv = 1;
    double MmPerRevol = 0;
    std::int16_t Mode = 0;
    std::optional<std::int16_t> GearEnc;
    std::optional<std::int16_t> GearPrintCyl;
};

enum class PulsesFault { None, MmPerRevolZero, DigitDivZero, GearPrintCylZero };

struct Pulses {
    /// None when the unit cannot give a number (`MmPerRevol` or `DigitDiv` 0).
    std::optional<std::int32_t> pulses;
    /// `GearPrintCylZero` comes with the pulses before the gear step.
    PulsesFault fault = PulsesFault::None;
};

/// With q = `DigitMult` × `DigitRes` / `DigitDiv` in 32-bit integers: modes 1 and 2 give q × format / `MmPerRevol`
/// rounded half up, the others q; at least 1. Then mode 4 multiplies by `GearEnc` / `GearPrintCyl` and mode 3 by
/// `GearEnc` (0 without it), in integers truncated toward zero. `formatLength` in mm.
Pulses pulsesPerFormat(const Digitizer& unit, double formatLength);

} // namespace trigger
