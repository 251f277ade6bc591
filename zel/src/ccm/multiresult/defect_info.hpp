// A defect as the multi-result shows it. Copies share their pixels, so they are cheap and may go to other threads.
#pragma once

#include "platform/vorn/values/image.hpp"
#include "zel/src/ccm/multiresult/image_geometry.hpp"

namespace zel::ccm::multiresult {

/// Throws std::bad_cast unless the whole text is a 32-bit decimal number.
int32_t parseClusterId(const std::string& text);

struct StoredDefect;

struct MrsDefectInfo {
    MrsDefectInfo() = default;
    /// From a Defect row of the multi-classification. Without a plan the defect goes without an image.
    MrsDefectInfo(vorn::Mrcrd::ConstRow row, int32_t id, std::optional<ImagePlan> plan);

    /// Takes the stored image, reduced to fit `imgSize` if need be, and frames the defect's parts in its class colour.
    void setScaledImage(const StoredDefect& stored, vorn::Lpnt imgSize);

    int32_t mId = -1;      ///< the defect id, which is all that clients see
    int32_t mClustId = -1; ///< the multi-classification's
    int16_t mClass = 0;
    double mMagnitude = 0; ///< 0 to 1
    double mValue = 0;     ///< see DefectMeasure
    vorn::Drect mRect;
    std::vector<vorn::Drect> mRects;
    vorn::Mstr mStrategy;
    ImagePlan mPlan;
    bool mSkipImage = true;
    vorn::image mImage;
    double mImgScale = 0; ///< against full resolution; 0 without an image
};

/// A defect with its image as it was fetched, and with its pixels in that image if frames are wanted.
struct StoredDefect {
    MrsDefectInfo mInfo{};
    vorn::Lrect mBndBox{};
    std::vector<vorn::Lrect> mRects{};
};

/// The rows of izelresult's Defect.
vorn::Mrcrd convertCluster(const std::vector<MrsDefectInfo>& defects);

} // namespace zel::ccm::multiresult
