/*
 * Cuts a run-up into formats: the constructor works out the ramp's time and length, and each call
 * of next() advances by one format and returns its duration.
 */
#include "plugins/machine_plugin/drive/ramp.hpp"

#include <cmath>

namespace machine {

Ramp::Ramp(double from, double target, double plus, double minus, double length)
    : start_(from), target_(target), speed_(from), format_(length) {
    const double a = target > from ? plus : minus;
    if (a == 0 || target == from) {
        speed_ = target;
        return;
    }
    acceleration_ = a;
    time_ = (target - from) / a;
    length_ = from * time_ + 0.5 * a * time_ * time_;
}

std::optional<Ramp::Format> Ramp::next() {
    double seconds = 0;
    if (speed_ == target_) {
        if (target_ == 0)
            return {};
        seconds = format_ / speed_;
    } else {
        ++count_;
        const double a = acceleration_;
        const double covered = count_ * format_;
        if (length_ - covered > 0) {
            // The time t at which count formats have passed: covered = u t + a t² / 2.
            const double sign = a > 0 ? 1 : -1;
            // The sign picks the root that lies on the ramp, for speeding up as well as for
            // slowing down.
            const double t = sign * std::sqrt((start_ / a) * (start_ / a) + 2 * covered / a) - start_ / a;
            speed_ = start_ + a * t;
            seconds = t - previous_;
            previous_ = t;
        } else {
            speed_ = target_;
            // The format that ends the ramp is part ramp, part constant speed: from 0 to 1000 mm/s
            // at 500 mm/s² takes 2 s and 1000 mm, so the second 600 mm format lasts 2 - 1.549 +
            // 200 / 1000 s, truncated to 650 ms.
            seconds = time_ - previous_ + (target_ != 0 ? (covered - length_) / target_ : 0);
            acceleration_ = 0;
        }
    }
    return Format{static_cast<std::int64_t>(seconds * 1000), speed_, acceleration_};
}

} // namespace machine
