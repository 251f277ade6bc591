// One defect of one format, as an image-processing process reported it. Coordinates are mm on the product.
#pragma once

#include "platform/vorn/values/record.hpp"

#include <map>

namespace zel::ccm::multiclassification::detail {

using MembershipMap = std::map<uint8_t, uint32_t>; ///< mask label -> area within such masks
using FuzzyMap = std::map<int16_t, double>;        ///< iipmresult::DefectClass -> level

struct MclDefect {
    std::string mId{};
    int16_t mClass = 0;
    double mMagnitude = 0;
    vorn::Drect mRect{}; ///< corners in order
    vorn::Dpnt mCenter{};
    double mArea = 0;
    double mPerimeter = 0;
    double mTextured = 0;
    std::string mStrategy{};
    MembershipMap mMembership{};
    FuzzyMap mFuzzyValues{};
};

/// Adds the rows of an iipmresult Defect list and orders all defects along the web; ties keep their order.
void import_defects(const vorn::Mrcrd& defects, std::vector<MclDefect>& list);

} // namespace zel::ccm::multiclassification::detail
