// The values that the simulated drives read from a PDO's bytes, least significant byte first.
#pragma once

#include "platform/can/testing/object_dictionary.hpp"

#include <cstdint>

namespace test {

/// The four bytes from `at` as a signed value; bytes beyond the data count as 0.
inline int32_t int32At(const Bytes& data, std::size_t at) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < 4 && at + i < data.size(); ++i)
        value |= static_cast<uint32_t>(data[at + i]) << (8 * i);
    return static_cast<int32_t>(value);
}

} // namespace test
