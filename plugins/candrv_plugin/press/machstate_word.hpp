// The client side of the press machine state (`pbmachstate`) as the press objects use it: register for one word,
// which the server writes into `newValue()` before each state callback, and read it into `value()`.
//
//     canbus::MachStateWord scpMachState{this, "scpMachState", required,
//                                        {.cbRespond = raise(evRspOk, evRspFail), .cbState = raise(evQuery)}};
#pragma once

#include "ifaces/candrv_ifc/ipbmachstate.hpp"
#include "platform/vorn/objects/port_attributes.hpp"

namespace canbus {

class MachStateWord : public vorn::ClientPort<ipbmachstate::Client> {
public:
    MachStateWord(vorn::applobjct* owner, vorn::Str name, vorn::Role role, ipbmachstate::Client::Handlers handlers)
        : ClientPort(owner, std::move(name), role, std::move(handlers)) {}

    /// Follows word (`idx`, `sidx`) of the block.
    int follow(int16_t idx, int16_t sidx) { return register_(idx, sidx, &newValue_); }
    /// Reads the word anew; the answer brings it into `value()`.
    int readWord() { return read(&value_); }

    int16_t value() const { return value_; }
    int16_t newValue() const { return newValue_; }
    void clear() { value_ = newValue_ = 0; }

private:
    int16_t newValue_ = 0;
    int16_t value_ = 0;
};

} // namespace canbus
