// The records that the multi-result receives, made briefly.
#pragma once

#include "ifaces/zel_ifc/izelresult.hpp"
#include "zel/src/ccm/common/defect_measure.hpp"

namespace zel::testing {

/// As the multi-classification reports one. The default lies on the border between the two channels.
struct Cluster {
    std::string id = "17";
    double value = 100;
    int16_t defectClass = izelresult::DefectClass::Flaw;
    vorn::Drect rect{-5, 0, 5, 10};
    std::vector<uint8_t> labels{1};
};

// Gives one defect row per cluster, in list order. An empty list gives a record without rows.
inline vorn::Mrcrd clusters(const std::vector<Cluster>& list) {
    using namespace izelresult;
    vorn::Mrcrd rows(rdfDefect());
    for (const Cluster& cluster : list) {
        // Built anew for each cluster. The first gets a single row that repeats the cluster's own
        // rectangle, the second one row per label, so empty labels give an empty list.
        vorn::Mrcrd rects(rdfRect()), membership(rdfMembership());
        rects.append().set(Rect::Rect, cluster.rect);
        for (const uint8_t label : cluster.labels)
            membership.append().set(Membership::Label, label);
        // Null for a class that has no measure. The value then goes into the first measure's
        // record, so that a row can be made for such a class too.
        const ccm::DefectMeasure* measure = ccm::measureOf(cluster.defectClass);
        rows.append()
            .set(Defect::Id, cluster.id)
            .set(Defect::Class, cluster.defectClass)
            .set(Defect::Value, (measure ? *measure : ccm::defectMeasures[0]).toRecord(cluster.value))
            .set(Defect::Rect, cluster.rect)
            .set(Defect::Rects, rects)
            .set(Defect::Strategy, {"pixcomp"})
            .set(Defect::Membership, membership);
    }
    return rows;
}

/// A sensitivity set with a threshold for one class.
struct Set {
    std::string id = "set";
    uint8_t label = 1;
    int16_t defectClass = izelresult::DefectClass::Flaw;
    double threshold = 10;
};

inline vorn::Mrcrd sets(const std::vector<Set>& list) {
    vorn::Mrcrd rows(iccmsens::rdfSens());
    for (const Set& set : list) {
        // The class must have a measure here, as it chooses the column as well as the record. A
        // default Set puts 10 into the column of the Flaw measure.
        const ccm::DefectMeasure& measure = *ccm::measureOf(set.defectClass);
        rows.append()
            .set(iccmsens::Sens::Id, set.id)
            .set(iccmsens::Sens::Label, set.label)
            .set(measure.setField, measure.toRecord(set.threshold));
    }
    return rows;
}

} // namespace zel::testing
