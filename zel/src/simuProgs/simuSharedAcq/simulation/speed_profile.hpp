// The frame period of a simulated press: it holds the maximum, falls, holds the minimum, rises, and again.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>

namespace zel::simu {

class SpeedProfile {
public:
    struct Settings {
        int32_t minimum, maximum;                                 ///< ms
        int32_t holdMaxCount, fallCount, holdMinCount, riseCount; ///< frames; 0 lasts one frame too
    };

    struct Period {
        const char* phase;
        std::chrono::milliseconds duration;
    };

    explicit SpeedProfile(const Settings& settings) : mSettings(settings) {}

    Period next() {
        const auto& [minimum, maximum, holdMaxCount, fallCount, holdMinCount, riseCount] = mSettings;
        if (minimum >= maximum)
            return {"HoldMax", std::chrono::milliseconds(maximum)};
        ++mCounter;
        switch (mPhase) {
        case Phase::HoldMax: return step("HoldMax", maximum, holdMaxCount, Phase::Falling);
        case Phase::Falling: return step("Falling", maximum - ramp(fallCount), fallCount, Phase::HoldMin);
        case Phase::HoldMin: return step("HoldMin", minimum, holdMinCount, Phase::Rising);
        default: return step("Rising", minimum + ramp(riseCount), riseCount, Phase::HoldMax);
        }
    }

private:
    enum class Phase { HoldMax, Falling, HoldMin, Rising };

    /// How far, in ms, a ramp of `count` frames has come.
    float ramp(int32_t count) const {
        return mCounter * ((static_cast<float>(mSettings.maximum) - mSettings.minimum) / std::max(count, 1));
    }

    Period step(const char* phase, float milliseconds, int32_t count, Phase following) {
        if (mCounter >= count) {
            mPhase = following;
            mCounter = 0;
        }
        return {phase, std::chrono::milliseconds(static_cast<int64_t>(milliseconds))};
    }

    Settings mSettings;
    Phase mPhase = Phase::HoldMax;
    int32_t mCounter = 0;
};

} // namespace zel::simu
