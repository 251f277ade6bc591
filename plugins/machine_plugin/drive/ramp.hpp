// The simulated press's run-up: a constant acceleration from the current speed to the target, then constant speed,
// cut into print formats. A value class, so that the timing is checked alone.
#pragma once

#include <cstdint>
#include <optional>

namespace machine {

class Ramp {
public:
    struct Format {
        std::int64_t ms;     ///< how long the format lasts, truncated
        double speed;        ///< mm/s at its end
        double acceleration; ///< mm/s², 0 once the target is reached
    };

    /// Speeds in mm/s, accelerations in mm/s² (`minus` at most 0), `length` the format in mm. An acceleration of 0
    /// reaches the target at once.
    Ramp(double from, double target, double plus, double minus, double length);

    /// The next format; none once the web has come to a stop.
    std::optional<Format> next();

    double speed() const { return speed_; }
    double acceleration() const { return acceleration_; }

private:
    double start_;  ///< u, mm/s
    double target_; ///< mm/s
    double acceleration_ = 0;
    double speed_;
    double time_ = 0;     ///< T, s
    double length_ = 0;   ///< S, mm
    double format_;       ///< mm
    double previous_ = 0; ///< time from the ramp's start to the end of the previous format, s
    std::int32_t count_ = 0;
};

} // namespace machine
