// What the automatic cycles share beside their steps: the words in which they tell their state and the scheduler's,
// the web's and the reels' conditions, the verdict of those conditions, and the keeping of their ports' answers.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <algorithm>
#include <cstdint>

namespace automatic {

/// The state words of an automatic and of the scheduler's verdict and the web's and reels' conditions.
namespace Word {
inline const vorn::Str On = "StateON", Off = "StateOFF", Susp = "StateSusp", Fault = "StateFault",
                       Undefined = "StateUndefined";
} // namespace Word

/// What the scheduler's, the web's and the reels' conditions make of an automatic that is not off: it waits while any
/// is suspended, is on while all are on, and is off once the scheduler has stopped it.
struct Verdict {
    bool wait = false, on = false, off = false;
};
inline Verdict verdictOf(const vorn::Str& schedule, const vorn::Str& web, const vorn::Str& reels) {
    const vorn::Str* conditions[] = {&schedule, &web, &reels};
    return {.wait = std::ranges::any_of(conditions, [](const vorn::Str* c) { return *c == Word::Susp; }),
            .on = std::ranges::all_of(conditions, [](const vorn::Str* c) { return *c == Word::On; }),
            .off = schedule == Word::Off};
}

/// An automatic cycle, which keeps the latest answer of each port in a code of its own and raises that port's event.
class Cycle : public vorn::applobjct {
protected:
    /// Keeps the answer's code and raises its event.
    template <class Event>
    void answer(std::int16_t& code, std::int16_t status, Event event) {
        code = status;
        fsm_event(event);
    }
    /// A request that the port refuses at once is answered negatively on the spot.
    template <class Event>
    void sent(int result, std::int16_t& code, Event event) {
        if (result < 0)
            answer(code, -1, event);
    }
};

} // namespace automatic
