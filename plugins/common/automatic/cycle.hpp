// What the automatic cycles share beside their steps: the words in which they tell their state and the scheduler's,
// the web's and the reels' conditions, and the keeping of their ports' answers.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <cstdint>

namespace automatic {

/// The state words of an automatic and of the scheduler's verdict and the web's and reels' conditions.
namespace Word {
inline const vorn::Str On = "StateON", Off = "StateOFF", Susp = "StateSusp", Fault = "StateFault",
                       Undefined = "StateUndefined";
} // namespace Word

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
