// What every raw-CAN client of `candrv` does alike: it reads an answer as success unless it is -1, and it learns
// of bus faults and their end from the state callback. A class declares its port with these handlers:
//
//     Port<icandrv::Client> CanCtrl{this, "CanCtrl", required,
//                                   canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover,
//                                                          &drvState, on(&canmux::CanCtrl_cbReceive))};
#pragma once

#include "ifaces/candrv_ifc/icandrv.hpp"
#include "platform/vorn/objects/applobjct.hpp"

namespace canbus {

/// The CAN interface answers -1 for a failure and anything else for success.
constexpr bool canAnswerOk(int status) {
    return status != -1;
}

/// A class's own wording of the two traces, where it has one.
struct RawCanTraces {
    const char* respond = nullptr; ///< with the answer
    const char* state = nullptr;   ///< with 0 and the bus state
};

/// Handlers of an `icandrv` client: answers raise `rspOk` or `rspFail`; a state callback stores the bus state in
/// `*drvState` and raises `canFail` for a fault and `canRecover` for a good bus. `receive` hears each frame. The
/// traces carry the name of the client port, `port`, unless `traces` words them.
template <class Event>
icandrv::Client::Handlers rawCanHandlers(vorn::applobjct* owner, Event rspOk, Event rspFail, Event canFail,
                                         Event canRecover, std::int32_t* drvState, vorn::Handler<> receive = {},
                                         const char* port = "CanCtrl", RawCanTraces traces = {}) {
    return {.cbRespond =
                [owner, rspOk, rspFail, port, traces](std::int16_t status) {
                    if (traces.respond)
                        owner->diagn(traces.respond, status);
                    else
                        owner->diagn(".%s_cbRespond(): %d\n", port, status);
                    owner->fsm_event(canAnswerOk(status) ? rspOk : rspFail);
                },
            .cbState =
                [owner, canFail, canRecover, drvState, port, traces](std::int32_t state) {
                    *drvState = state;
                    if (traces.state)
                        owner->diagn(traces.state, 0, state);
                    else
                        owner->diagn(".%s_cbState(): ret %d   state %ld\n", port, 0, state);
                    owner->fsm_event(state != 0 ? canFail : canRecover);
                },
            .cbReceive = std::move(receive)};
}

} // namespace canbus
