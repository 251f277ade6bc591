/*
 * Keeps sensitivity thresholds by version and judges clusters by them. update turns each row into
 * thresholds by defect class and files the list under its version; ids and query read back the
 * latest version, while isAboveThreshold takes the version that its caller names. It picks a set
 * for each mask label and leaves the comparison to reaches. The class has no lock of its own, so
 * update must not overlap with other calls.
 */
#include "zel/src/ccm/multiresult/sens_sets.hpp"

#include "ifaces/zel_ifc/izelresult.hpp"
#include "zel/src/ccm/common/defect_measure.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiresult {
namespace {

namespace Sens = iccmsens::Sens;
namespace Defect = izelresult::Defect;
using iface::ZelDefectClass;

// Stands for no limit. A cluster that reports this very distance still passes, because the
// comparison for a Maximum is <=.
constexpr double anyDistance = std::numeric_limits<double>::max();
constexpr double updateTolerance = 0.1;

const char* verdict(bool above) {
    return above ? "  TRUE" : "  FALSE";
}

} // namespace

// The list is complete before mSensSets and the version are touched, so an exception on the way
// leaves the earlier sets in force. A version that comes again replaces its list; the other
// versions stay.
void SensSets::update(int32_t version, const vorn::Mrcrd& sets) {
    ZEL_LOG(DEBUG) << mName << ".update() vers=" << version << " sens.size=" << sets.size();
    std::vector<ZelSens> list;
    for (const auto row : sets) {
        ZelSens set{row[Sens::Id], row[Sens::Label]};
        std::string text;
        for (const DefectMeasure& measure : defectMeasures) {
            const vorn::Mrcrd entry = row[measure.setField];
            if (entry.empty())
                continue;
            double threshold = measure.valueIn(entry);
            // Only a Maximum is converted: -1 becomes the largest double, and query later gives
            // out that number instead of -1.
            if (measure.threshold == DefectMeasure::Threshold::Maximum && threshold < 0)
                threshold = anyDistance;
            set.mThresholds[measure.defectClass] = threshold;
            text += fmt::format("{}({}={:g}) ", measure.setField.name, measure.field.name, threshold);
        }
        ZEL_LOG(STARTUP) << mName << ".update() v=" << version << " sens[" << row.index() << "]=(Id=" << set.mId
                         << " Label=" << int{set.mLabel} << "  " << text << " )";
        list.push_back(std::move(set));
    }
    mSensSets[version] = std::move(list);
    mSensSetsVersion = version;
}

const std::vector<SensSets::ZelSens>& SensSets::latest() const {
    // Returned before the first update and after clear, which keeps the version's number but
    // empties the map.
    static const std::vector<ZelSens> none;
    const auto found = mSensSets.find(mSensSetsVersion);
    return found == mSensSets.end() ? none : found->second;
}

vorn::Mstr SensSets::ids() const {
    vorn::Mstr ids;
    for (const ZelSens& set : latest())
        ids.push_back(set.mId);
    return ids;
}

// Rows follow the order of the ids asked for. An id without a set is skipped, and one asked for
// twice gives two rows.
vorn::Mrcrd SensSets::query(const vorn::Mstr& ids) const {
    const std::vector<ZelSens>& sets = latest();
    vorn::Mrcrd rows(iccmsens::rdfSens());
    for (const std::string& id : ids) {
        const auto set = std::ranges::find(sets, id, &ZelSens::mId);
        if (set == sets.end())
            continue;
        const auto row = rows.append().set(Sens::Id, id).set(Sens::Label, set->mLabel);
        for (const auto& [defectClass, threshold] : set->mThresholds) {
            // update took these classes from defectMeasures; the unchecked dereference relies on
            // that.
            const DefectMeasure& measure = *measureOf(defectClass);
            row.set(measure.setField, measure.toRecord(threshold));
        }
    }
    return rows;
}

bool SensSets::isAboveThreshold(vorn::Mrcrd::ConstRow defect, int32_t version, bool updated) const {
    const std::string id = defect[Defect::Id];
    ZEL_LOG(INFO) << mName << ".isAboveThreshold() Id=" << id
                  << " Class=" << ZelDefectClass::getString(defect[Defect::Class])
                  << " Magnitude=" << defect[Defect::Magnitude];
    const auto found = mSensSets.find(version);
    if (found == mSensSets.end()) {
        ZEL_LOG(WARNING) << mName << ".isAboveThreshold() clustId=" << id << " SensVersion=" << version
                         << " not found!";
        return false;
    }
    const std::vector<ZelSens>& sets = found->second;
    // Comes before the class is looked at, so an Unclassified cluster without a value is turned
    // down too, though reaches would let it pass.
    if (sets.empty() || defect[Defect::Value].empty())
        return false;

    const std::vector<uint8_t> labels = defect[Defect::Membership].column(izelresult::Membership::Label);
    // Stops at the first label that passes; later ones are neither looked up nor logged. If two
    // sets share a label, only the first in the list counts.
    const bool above = std::ranges::any_of(labels, [&](int label) {
        const auto set = std::ranges::find(sets, label, &ZelSens::mLabel);
        if (set == sets.end()) {
            ZEL_LOG(WARNING) << mName << ".isAboveThreshold() clustId=" << id << " label=" << label << " not found!";
            return false;
        }
        ZEL_LOG(DEBUG2) << mName << ".isAboveThreshold() sensId=" << set->mId << " label=" << label;
        return reaches(defect, *set, updated);
    });
    ZEL_LOG(DEBUG) << mName << ".isAboveThreshold() done  clustId=" << id << verdict(above);
    return above;
}

bool SensSets::reaches(vorn::Mrcrd::ConstRow defect, const ZelSens& set, bool updated) const {
    const int16_t defectClass = defect[Defect::Class];
    // Passes whatever the thresholds are, but only after a set was found for the label.
    if (defectClass == ZelDefectClass::Unclassified) {
        ZEL_LOG(WARNING) << mName << ".isAboveThreshold() Unclassified";
        return true;
    }
    const DefectMeasure* measure = measureOf(defectClass);
    if (!measure) {
        ZEL_LOG(ERROR) << mName << ".isAboveThreshold() clustId=" << defect[Defect::Id] << "  class=" << defectClass
                       << " not available.";
        return false;
    }
    const auto entry = set.mThresholds.find(defectClass);
    if (entry == set.mThresholds.end())
        return false;

    const double threshold = entry->second;
    const double value = measure->valueIn(defect[Defect::Value]);
    // A young Sporadic cluster reports the largest distance, which must not overflow past "any distance".
    const double tested = std::min(updated ? value + updateTolerance * value : value, anyDistance);
    // With a threshold of 100, an updated Minimum class passes at 95 (104.5) but not at 90 (99); a
    // Maximum class fails at 95. A NaN fails both comparisons: std::min returns its first argument
    // unless the second is smaller, so the value has to stay first.
    const bool above =
        measure->threshold == DefectMeasure::Threshold::Minimum ? tested >= threshold : tested <= threshold;
    ZEL_LOG(STARTUP) << mName << ".isAboveThreshold() " << measure->setField.name << "  " << measure->field.name << '='
                     << value << " sens=" << threshold << verdict(above);
    return above;
}

} // namespace zel::ccm::multiresult
