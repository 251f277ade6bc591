// How the automatic controls take the coordination's answer to their requests.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

#include <cstdint>

namespace vistral {

/// A `cbRespond` handler of a control's coordination port: it raises `failed` for a negative status, else
/// `answered`, and traces each.
template <class Event>
auto copAnswer(vorn::applobjct* owner, Event failed, Event answered) {
    return [owner, failed, answered](std::int16_t status) {
        owner->diagn(".CopCtrl_cbRespond() retval: %d\n", status);
        if (status < 0) {
            owner->diagn(".CopCtrl_cbRespond() evFlt thrown\n");
            owner->fsm_event(failed);
            return;
        }
        owner->diagn(".CopCtrl_cbRespond() evCopRsp thrown\n");
        owner->fsm_event(answered);
    };
}

} // namespace vistral
