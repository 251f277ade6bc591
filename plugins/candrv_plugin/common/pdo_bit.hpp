// One bit of the eight data bytes of a PDO, bit b in byte (b AND 63) / 8: read from a received PDO, or written
// with a masked write, so that the other writers of the PDO keep their bits.
#pragma once

#include "ifaces/candrv_ifc/icanopen.hpp"

namespace canbus {

constexpr int byteOfBit(int bit) {
    return (bit & 63) / 8;
}

constexpr bool pdoBit(const candata& data, int bit) {
    return data[byteOfBit(bit)] >> (bit & 7) & 1;
}

/// Sets or clears the bit; the answer comes as that of `pdo_mwrite`.
inline int writePdoBit(icanopen::Client& port, uint16_t pdo, int bit, bool on) {
    candata mask{};
    mask[byteOfBit(bit)] = static_cast<uint8_t>(1u << (bit & 7));
    return on ? port.pdo_mwrite(pdo, {}, mask) : port.pdo_mwrite(pdo, mask, {});
}

} // namespace canbus
