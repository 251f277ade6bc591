// How the press objects hand a value to their protocol manager: its bytes in host order, as many as its type has.
// And how a protocol manager lets a client go whose job runs.
#pragma once

#include "ifaces/candrv_ifc/iprotman.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <cstring>
#include <type_traits>

namespace canbus {

template <class Value>
requires std::is_integral_v<Value>
int writeValue(iprotman::Client& port, int16_t id, int16_t idx, int16_t sidx, Value value) {
    vorn::mdata bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return port.write(id, idx, sidx, bytes);
}

/// A protocol manager's handler of a client that detaches or aborts: traced, and the running job of that client is
/// forgotten, so that its end is answered to nobody.
inline vorn::Handler<const vorn::cltpctxt&> forgetJob(vorn::applobjct* owner, vorn::cltpctxt& job, const char* trace) {
    return [owner, &job, trace](const vorn::cltpctxt& client) {
        owner->diagn(trace);
        if (client == job)
            job = {};
    };
}

} // namespace canbus
