// The sensitivity sets of every version received, and the test of a cluster against them. Older versions are kept
// because the image-processing processes change over to a version later than the sets arrive.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <map>

namespace zel::ccm::multiresult {

class SensSets {
public:
    /// `name` is the component's, for the log.
    explicit SensSets(std::string name) : mName(std::move(name)) {}

    /// Takes rows of iccmsens's Sens as the latest version. A negative Sporadic distance means any distance.
    void update(int32_t version, const vorn::Mrcrd& sets);
    /// Forgets the sets, but not the latest version's number.
    void clear() { mSensSets.clear(); }

    // Of the latest version.
    int32_t version() const { return mSensSetsVersion; }
    vorn::Mstr ids() const;
    /// A row for each of the ids that names a set.
    vorn::Mrcrd query(const vorn::Mstr& ids) const;

    /// Whether an izelresult Defect row reaches the threshold in the set of one of its mask labels. A cluster that is
    /// `updated` has 10 % added to its value.
    bool isAboveThreshold(vorn::Mrcrd::ConstRow defect, int32_t version, bool updated) const;

private:
    struct ZelSens {
        std::string mId;
        uint8_t mLabel;
        std::map<int16_t, double> mThresholds{}; ///< by defect class; a class without one is never shown
    };

    const std::vector<ZelSens>& latest() const;
    bool reaches(vorn::Mrcrd::ConstRow defect, const ZelSens& set, bool updated) const;

    const std::string mName;
    std::map<int32_t, std::vector<ZelSens>> mSensSets;
    int32_t mSensSetsVersion = 0;
};

} // namespace zel::ccm::multiresult
