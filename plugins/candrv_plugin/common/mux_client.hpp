// The client side of a shared frame (`canmux`): the client writes its bits with `mwrite` (the masked bits take those
// of the data) and receives the frame's data into one buffer. A class declares the port with its handlers, or with
// the pair of events that its traced answers raise:
//
//     canbus::MuxClient Mux{this, "Mux", required, {.cbRespond = raise(evRspOk, evRspFail),
//                                                   .data = on(&motmux::Mux_cbDataReceive)}};
//     canbus::MuxClient scpCanMuxRec{this, "scpCanMuxRec", evRspOkRec, evRspFailRec, on(&unit::receive)};
#pragma once

#include "ifaces/candrv_ifc/icanmux.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"

#include <functional>

namespace canbus {

class MuxClient : public vorn::ClientPort<icanmux::Client> {
public:
    struct Options {
        vorn::Handler<> cbOpen;
        vorn::Handler<> cbClose;
        vorn::Handler<std::int16_t> cbRespond;
        std::function<void(const candata&)> data; ///< the data of a received frame
    };

    MuxClient(vorn::applobjct* owner, vorn::Str name, vorn::Role role, Options options)
        : ClientPort(owner, std::move(name), role,
                     {.cbOpen = std::move(options.cbOpen),
                      .cbClose = std::move(options.cbClose),
                      .cbRespond = std::move(options.cbRespond),
                      .cbDataReceive = [this, data = std::move(options.data)] {
                          if (data)
                              data(received_);
                      }}) {}

    /// A required channel whose answers are traced as ".<name>_cbRespond()   <status>" and raise `done`, or `failed`
    /// for a negative status; `data` takes the received frames.
    MuxClient(vorn::applobjct* owner, vorn::Str name, vorn::Symbol done, vorn::Symbol failed,
              std::function<void(const candata&)> data = {})
        : MuxClient(owner, name, vorn::Role::required,
                    {.cbRespond =
                         [owner, format = "." + name + "_cbRespond()   %d\n", done, failed](std::int16_t status) {
                             owner->diagn(format, status);
                             owner->fsm_event(status < 0 ? failed : done);
                         },
                     .data = std::move(data)}) {}

    int enableReception() {
        received_ = {};
        return rcv_enable(&received_);
    }
    const candata& received() const { return received_; }

private:
    candata received_{};
};

} // namespace canbus
