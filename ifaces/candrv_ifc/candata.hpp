// The data bytes of a CAN frame.
#pragma once

#include <array>
#include <cstdint>

using candata = std::array<std::uint8_t, 8>;
