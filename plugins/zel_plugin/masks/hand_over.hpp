// Masks and sensitivity sets in the form in which the central control takes them.
#pragma once

#include "ifaces/zel_ifc/izelsenspara.hpp"
#include "plugins/zel_plugin/masks/job_masks.hpp"

namespace masks {

/// The changed masks, and the sets that they name.
izelsenspara::Update handOver(const JobMasks& job);

} // namespace masks
