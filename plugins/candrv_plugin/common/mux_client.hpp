// The client side of a shared frame (`canmux`): the client writes its bits with `mwrite` (the masked bits take those
// of the data) and receives the frame's data into one buffer. A class declares the port with its handlers:
//
//     canbus::MuxClient Mux{this, "Mux", required, {.cbRespond = raise(evRspOk, evRspFail),
//                                                   .data = on(&motmux::Mux_cbDataReceive)}};
#pragma once

#include "ifaces/candrv_ifc/icanmux.hpp"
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

    int enableReception() {
        received_ = {};
        return rcv_enable(&received_);
    }
    const candata& received() const { return received_; }

private:
    candata received_{};
};

} // namespace canbus
