// The one way in which several writers share the bytes of a frame: each byte keeps the bits outside the mask and
// takes those of the data, (byte AND NOT mask) OR data. A zero mask sets the data's bits; zero data clears the mask's.
#pragma once

#include "ifaces/candrv_ifc/candata.hpp"

namespace canbus {

inline void maskedWrite(candata& bytes, const candata& mask, const candata& data) {
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>((bytes[i] & ~mask[i]) | data[i]);
}

} // namespace canbus
