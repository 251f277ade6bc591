// Gives a cluster the class that the operator sees, from the shapes that the image-processing processes saw in its
// latest format and from how often it has recurred.
#pragma once

#include "zel/src/ccm/multiclassification/mcl_cluster.hpp"

namespace zel::ccm::multiclassification::detail {

struct MclClusterClassifier {
    /// One of iface::ZelDefectClass; never Unclassified.
    int16_t classify(const MclCluster& cluster) const;

    /// A box is lengthy if its shorter side is less than (1 - threshold) times the longer one.
    double mAspectLengthyThreshold = 0.7;
    /// A cluster seen in no more formats than this is Sporadic.
    int32_t mNumFormatsSporadic = 2;
};

} // namespace zel::ccm::multiclassification::detail
