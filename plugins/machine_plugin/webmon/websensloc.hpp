// One sensor location of the web monitor: the disturbed sections of web that are on their way to it, as marks at the
// format counts at which their start or end reaches it. A plain object, so that the counting is checked alone.
#pragma once

#include "platform/vorn/values/basic.hpp"

#include <cstdint>
#include <functional>
#include <vector>

namespace machine {

/// The web at a location: 1 stable, 2 in transition, 3 a disturbance's end is on its way; 0 not yet evaluated.
enum class WebState : std::int16_t { Unknown = 0, Stable = 1, Transition = 2, Travel = 3 };

/// What a client of `iwebmon2` hears: Ready 0, Disturbed 1, Travelling 2; an unevaluated location is disturbed.
std::int16_t clientState(WebState state);
const char* traceName(WebState state);

class websensloc {
public:
    enum class Mark : std::int16_t { Start = 1, Stop = 2 };

    /// Told the location's new state; `changed` traces it.
    using Changed = std::function<void(const websensloc&)>;

    websensloc(vorn::Str id, double onDelay, double offDelay) : id_(std::move(id)), on_(onDelay), off_(offDelay) {}

    const vorn::Str& id() const { return id_; }
    double onDelay() const { return on_; } ///< mm from the motors
    double offDelay() const { return off_; }
    void setDelays(double onDelay, double offDelay) { on_ = onDelay, off_ = offDelay; }
    WebState state() const { return state_; }
    std::uint32_t count() const { return count_; }
    bool active() const { return active_; }
    std::int32_t markCount() const { return marks_; }

    /// Inactive, no marks, not evaluated.
    void reset();
    void activate() { active_ = true; }
    void deactivate() { active_ = false; }

    /// A mark at the expected format count: later ones wait, others count at once. Then the travel flag is
    /// judged anew and an active location updated.
    void place(Mark type, std::uint32_t expected, const Changed& changed);
    /// The web drive's format count; an active location takes the marks that are due.
    void notifyCount(std::uint32_t count, const Changed& changed);
    void update(const Changed& changed);

private:
    struct Pending {
        Mark type;
        std::uint32_t expected;
    };

    static bool before(std::uint32_t a, std::uint32_t b) { return std::int32_t(a - b) < 0; }
    void apply(Mark type) { marks_ += type == Mark::Start ? 1 : -1; }
    void judgeTravel();

    vorn::Str id_;
    double on_;
    double off_;
    std::uint32_t count_ = 0;
    bool active_ = false;
    std::int32_t marks_ = 0; ///< disturbed sections that have reached the location and not yet left it
    WebState state_ = WebState::Unknown;
    bool travel_ = false;
    std::vector<Pending> pending_; ///< by expected count, equal ones in the order placed
};

} // namespace machine
