// Counting the separate peaks of a correlation map.
#pragma once

#include "platform/vorn/images/maxima.hpp"

#include <span>

/// The number of 8-connected groups that the places form.
size_t peak_regions(std::span<const vorn::ValuePos> places);
