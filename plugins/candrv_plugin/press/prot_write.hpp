// How the press objects hand a value to their protocol manager: its bytes in host order, as many as its type has.
#pragma once

#include "ifaces/candrv_ifc/iprotman.hpp"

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

} // namespace canbus
