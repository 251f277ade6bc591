// The living clusters. For each format: `update` with every defect, then `report`. See docs/results.md.
#pragma once

#include "ifaces/zel_ifc/izelresult.hpp"
#include "zel/src/ccm/multiclassification/mcl_cluster_classifier.hpp"

#include <list>

namespace zel::ccm::multiclassification::detail {

class MclClusterList {
public:
    /// Adds a defect to the cluster that it fits best. All defects of a format that fit none form ONE new cluster.
    void update(const MclDefect& defect, uint32_t format, double formatLength);
    /// Ends the format: the clusters that began, went on and expired with it. `Aligned` is left to the caller.
    izelresult::Result report(uint32_t format);
    void clear();

    MclClusterClassifier mClassifier;
    double mMatchThreshold = 0.2; ///< the rate that a defect must exceed to join a cluster
    double mMinDistance = 5;      ///< formats, from its first, during which a cluster takes every defect
    double mMaxDistance = 7;      ///< formats without a defect that a cluster survives

private:
    using Clusters = std::list<MclCluster>;

    /// 0 to 1.
    double match(uint32_t format, const MclDefect& defect, const MclCluster& cluster) const;
    /// The first with the highest rate; the end if none exceeds the threshold.
    Clusters::iterator best_match(uint32_t format, const MclDefect& defect, Clusters& clusters) const;
    vorn::Mstr endOutdated(uint32_t format);
    vorn::Mrcrd toRows(const Clusters& clusters, const char* listName) const;
    void fillDefectRcrd(const MclCluster& cluster, vorn::Mrcrd::Row row) const;

    // The order within each list decides ties, and the order of the reported rows.
    Clusters mActive;  ///< without a defect in this format so far
    Clusters mNew;     ///< founded in this format; at most one
    Clusters mCurrent; ///< continued in this format
};

} // namespace zel::ccm::multiclassification::detail
