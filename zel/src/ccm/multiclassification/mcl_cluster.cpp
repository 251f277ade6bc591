/*
 * Accumulates the defects of one cluster in three records that change together: its place on the
 * reel, running statistics over all its defects, and a summary of its latest format alone. The
 * constructor seeds all three from the first defect, and update() feeds them each later one.
 * Formats must arrive in ascending order, because the reel record both tells a new format from the
 * current one and supplies the distance that goes into the statistics.
 */
#include "zel/src/ccm/multiclassification/mcl_cluster.hpp"

#include "zel/src/tools/log.hpp"

namespace zel::ccm::multiclassification::detail {

int32_t MclCluster::mNextId = 0;

MclCluster::MclCluster(uint32_t format, const MclDefect& defect, double formatLength)
    : mId(mNextId++), mReelInfo(format, defect.mRect, formatLength) {
    mFeatures.update(defect, std::nullopt);
    mFormatInfo.update(defect);
    ZEL_LOG(DEBUG) << "MclCluster::MclCluster(): Id=" << mId;
}

void MclCluster::update(uint32_t format, const MclDefect& defect) {
    // The distance has to be taken before mReelInfo.update(), which on a new format moves the
    // bottom edge to this very defect.
    mFeatures.update(defect, mReelInfo.getDistance(format, defect.mRect));
    // Tested while mLastFormat is still the old one; after mReelInfo.update() it could not
    // succeed, and the summary would mix formats.
    if (format > mReelInfo.mLastFormat)
        mFormatInfo = {};
    mReelInfo.update(format, defect.mRect);
    mFormatInfo.update(defect);
}

MclCluster::ReelInformation::ReelInformation(uint32_t format, const vorn::Drect& rect, double formatLength)
    : mFirstFormat(format),
      mLastFormat(format),
      mTop(rect.y0),
      mBottom(rect.y1),
      mLeft(rect.x0),
      mRight(rect.x1),
      mFormatLength(formatLength) {}

void MclCluster::ReelInformation::update(uint32_t format, const vorn::Drect& rect) {
    // Only the first defect of a newer format gets in here, so mNumFormats counts formats rather
    // than defects, and formats skipped in between add nothing.
    if (format > mLastFormat) {
        mLastFormat = format;
        mBottom = rect.y1;
        ++mNumFormats;
    }
    mLeft = std::min(mLeft, rect.x0);
    mRight = std::max(mRight, rect.x1);
}

double MclCluster::ReelInformation::getDistance(uint32_t format, const vorn::Drect& rect) const {
    // With a format length of 500 and the last bottom at 100 in format 7, an edge at 130 in format
    // 9 is 2 * 500 + 130 - 100 = 1030 away. The formats are subtracted unsigned, so format must
    // not be below mLastFormat.
    return (format - mLastFormat) * mFormatLength + rect.y1 - mBottom;
}

void MclCluster::Features::MeanDev::update(double value) {
    const double delta = value - mMean;
    mMean += delta / ++mCount;
    // Multiplies the deviations from the new and the old mean: after 2 and 4 the mean is 3 and the
    // sum (4 - 3) * 2 = 2.
    mSqDevSum += (value - mMean) * delta;
}

double MclCluster::Features::MeanDev::rate(double value, double floor, const char* name) const {
    const double deviation = mCount > 1 ? std::sqrt(mSqDevSum / (mCount - 1)) : 0;
    // Where floor is 10 and the deviation smaller, a value 15 off the mean rates 4 - 3 = 1, one
    // 17.5 off 0.5 and one 20 off 0. After a single value the deviation is 0, so floor must be
    // positive to keep the divisor from vanishing.
    const double result = std::clamp(4 - 2 * std::abs(mMean - value) / std::max(deviation, floor), 0.0, 1.0);
    ZEL_LOG(DEBUG2) << "MclCluster::Features::rate" << name << '(' << value << ") mean=" << mMean
                    << " dev=" << deviation << " result=" << result;
    return result;
}

void MclCluster::Features::update(const MclDefect& defect, std::optional<double> distance) {
    ++mCount;
    mXPosition.update(defect.mCenter.x);
    mYPosition.update(defect.mCenter.y);
    mWidth.update(defect.mRect.width());
    mHeight.update(defect.mRect.height());
    mMagnitude.update(defect.mMagnitude);
    if (distance)
        mDistance.update(*distance);
}

void MclCluster::FormatInformation::update(const MclDefect& defect) {
    // An empty mRects marks the first defect, which has to be taken even if its magnitude is 0.
    // Therefore the rectangle is appended only after both tests.
    if (mRects.empty() || defect.mMagnitude > mWorstMagnitude) {
        mWorstMagnitude = defect.mMagnitude;
        mWorstRect = defect.mRect;
        mWorstArea = defect.mArea;
        mWorstPerimeter = defect.mPerimeter;
    }
    if (mRects.empty()) {
        mTotalArea = defect.mArea;
        mCenter = defect.mCenter;
        mBoundingBox = defect.mRect;
        mMembership = defect.mMembership;
        mFuzzyValues = defect.mFuzzyValues;
    } else {
        combinePlace(defect);
        combineMembership(defect.mMembership);
        combineFuzzyValues(defect.mFuzzyValues);
    }
    mRects.push_back(defect.mRect);
    mStrategies.insert(defect.mStrategy);
}

void MclCluster::FormatInformation::combinePlace(const MclDefect& defect) {
    // Weighted with the total before this defect is added: area 2 at x = 10 and area 6 at x = 30
    // give (20 + 180) / 8 = 25.
    const vorn::Dpnt moment = mCenter * mTotalArea + defect.mCenter * defect.mArea;
    mTotalArea += defect.mArea;
    mCenter = mTotalArea == 0 ? vorn::Dpnt{} : moment * (1 / mTotalArea);

    // Not unite(), which would pass over a defect without width or height.
    const vorn::Drect& rect = defect.mRect;
    mBoundingBox = {std::min(mBoundingBox.x0, rect.x0), std::min(mBoundingBox.y0, rect.y0),
                    std::max(mBoundingBox.x1, rect.x1), std::max(mBoundingBox.y1, rect.y1)};
}

void MclCluster::FormatInformation::combineMembership(const MembershipMap& areas) {
    ZEL_LOG(DEBUG3) << "MclCluster::combineMembership()";
    for (const auto& [label, area] : areas) {
        const uint32_t sum = mMembership[label] += area;
        ZEL_LOG(DEBUG3) << "MclCluster::combineMembership() Id=" << int{label} << " Area=" << sum;
    }
}

void MclCluster::FormatInformation::combineFuzzyValues(const FuzzyMap& levels) {
    ZEL_LOG(DEBUG3) << "MclCluster::combineFuzzyValues()";
    for (const auto& [fuzzyClass, level] : levels) {
        double& mean = mFuzzyValues[fuzzyClass];
        // mRects does not hold this defect yet, hence the + 1: a level of 0.4 followed by 0.8
        // gives 0.4 + 0.4 / 2 = 0.6.
        mean += (level - mean) / double(mRects.size() + 1);
        ZEL_LOG(DEBUG3) << "MclCluster::combineFuzzyValues() Class=" << fuzzyClass << " Level=" << mean;
    }
}

} // namespace zel::ccm::multiclassification::detail
