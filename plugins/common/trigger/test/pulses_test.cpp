#include "plugins/common/trigger/pulses.hpp"

#include <gtest/gtest.h>

namespace {

using trigger::Digitizer, trigger::PulsesFault;

TEST(PulsesPerFormat, FollowTheUnitsMode) {
    struct Case {
        Digitizer unit;
        double format;
        std::optional<std::int32_t> pulses;
        PulsesFault fault = PulsesFault::None;
    };
    const Case cases[] = {
        {{.DigitRes = 1024, .DigitMult = 4, .DigitDiv = 1, .MmPerRevol = 600, .Mode = 1}, 450, 3072},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 250, .Mode = 2}, 500, 2000},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 3, .MmPerRevol = 250, .Mode = 1},
         500,
         666}, // q = 333, not 333.3, which would give 667
        {{.DigitRes = 1, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 600, .Mode = 1}, 100, 1}, // 0.67 → 1
        {{.DigitRes = 0, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 600, .Mode = 0}, 100, 1},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 1, .Mode = 4, .GearEnc = 3, .GearPrintCyl = 2},
         0,
         1500},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 1, .Mode = 4, .GearEnc = 3, .GearPrintCyl = 0},
         0,
         1000,
         PulsesFault::GearPrintCylZero},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 1, .Mode = 3, .GearEnc = 2}, 0, 2000},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 1, .Mode = 3}, 0, 0},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 1, .MmPerRevol = 0, .Mode = 1},
         500,
         {},
         PulsesFault::MmPerRevolZero},
        {{.DigitRes = 1000, .DigitMult = 1, .DigitDiv = 0, .MmPerRevol = 250, .Mode = 1},
         500,
         {},
         PulsesFault::DigitDivZero},
        {{.DigitRes = -1000, .DigitMult = 7, .DigitDiv = 2, .MmPerRevol = 1, .Mode = 0}, 0, 1}, // q = -3500
    };
    for (const Case& c : cases) {
        const trigger::Pulses found = trigger::pulsesPerFormat(c.unit, c.format);
        EXPECT_EQ(found.pulses, c.pulses) << c.unit.Mode << " " << c.unit.DigitRes;
        EXPECT_EQ(found.fault, c.fault) << c.unit.Mode << " " << c.unit.DigitRes;
    }
}

} // namespace
