#include "plugins/common/trigger/pulses.hpp"

#include <cmath>
#include <limits>

namespace trigger {

namespace {

/// The low 32 bits, as the unit's 32-bit arithmetic keeps them.
std::int32_t wrapped(std::int64_t value) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

std::int32_t saturated(double value) {
    if (!(value >= std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    if (value >= std::numeric_limits<std::int32_t>::max())
        return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace

Pulses pulsesPerFormat(const Digitizer& unit, double formatLength) {
    if (unit.MmPerRevol == 0.0)
        return {.fault = PulsesFault::MmPerRevolZero};
    if (unit.DigitDiv == 0)
        return {.fault = PulsesFault::DigitDivZero};
    const std::int32_t q = wrapped(wrapped(std::int64_t{unit.DigitMult} * unit.DigitRes) / unit.DigitDiv);
    std::int32_t pulses = q;
    if (unit.Mode == 1 || unit.Mode == 2)
        pulses = saturated(std::floor(q * formatLength / unit.MmPerRevol + 0.5));
    pulses = std::max(pulses, 1);
    if (unit.Mode == 4) {
        const std::int16_t cylinder = unit.GearPrintCyl.value_or(0);
        if (cylinder == 0)
            return {pulses, PulsesFault::GearPrintCylZero};
        pulses = wrapped(std::int64_t{unit.GearEnc.value_or(0)} * pulses / cylinder);
    } else if (unit.Mode == 3) {
        pulses = wrapped(std::int64_t{unit.GearEnc.value_or(0)} * pulses);
    }
    return {pulses};
}

} // namespace trigger
