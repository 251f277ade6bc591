// The channel layout of the central components' tests.
#pragma once

#include "zel/src/zel/ipm_mapping.hpp"

namespace zel::testing {

/// "ipm1" answers for x from -235 to 0 and "ipm2" from 0 to 235, at 0.125 mm per pixel.
inline vorn::Mrcrd twoChannels() {
    return mapping_to_mrcrd({{"ipm1", 0, -250}, {"ipm1", 2119, 15}, {"ipm2", 0, -15}, {"ipm2", 2119, 250}});
}

} // namespace zel::testing
