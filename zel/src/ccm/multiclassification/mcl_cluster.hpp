// One fault of the print as it shows over successive formats: where it lies on the reel, the statistics of all its
// defects, and the sum of those in its latest format.
#pragma once

#include "zel/src/ccm/multiclassification/mcl_defect.hpp"

#include <set>

namespace zel::ccm::multiclassification::detail {

class MclCluster {
public:
    struct ReelInformation {
        ReelInformation(uint32_t format, const vorn::Drect& rect, double formatLength);
        void update(uint32_t format, const vorn::Drect& rect);
        /// mm along the web from the cluster's bottom edge to that of `rect`.
        double getDistance(uint32_t format, const vorn::Drect& rect) const;

        uint32_t mFirstFormat;
        uint32_t mLastFormat;
        double mTop;
        double mBottom; ///< of the first defect of the latest format
        double mLeft;
        double mRight;
        int32_t mNumFormats = 1; ///< in which it has had defects
        double mFormatLength;
    };

    struct Features {
        /// A running mean and spread, by Welford's method.
        struct MeanDev {
            void update(double value);
            /// 1 within 1.5 standard deviations of the mean, falling to 0 at 2. A deviation counts as at least `floor`.
            double rate(double value, double floor, const char* name) const;

            uint32_t mCount = 0;
            double mMean = 0;
            double mSqDevSum = 0;
        };

        /// The first defect has no distance.
        void update(const MclDefect& defect, std::optional<double> distance);

        double rateXPosition(double x) const { return mXPosition.rate(x, 10, "XPosition"); }
        double rateYPosition(double y) const { return mYPosition.rate(y, 10, "YPosition"); }
        double rateWidth(double width) const { return mWidth.rate(width, 10, "Width"); }
        double rateHeight(double height) const { return mHeight.rate(height, 10, "Height"); }
        double rateMagnitude(double magnitude) const { return mMagnitude.rate(magnitude, 15, "Magnitude"); }

        int32_t mCount = 0;
        MeanDev mXPosition, mYPosition, mWidth, mHeight, mMagnitude, mDistance;
    };

    /// "Worst" is the first defect with the highest magnitude.
    struct FormatInformation {
        void update(const MclDefect& defect);

        double mWorstMagnitude = 0;
        double mTotalArea = 0;
        vorn::Dpnt mCenter; ///< weighted by area
        vorn::Drect mBoundingBox;
        vorn::Drect mWorstRect;
        double mWorstArea = 0;
        double mWorstPerimeter = 0;
        std::vector<vorn::Drect> mRects; ///< one for each defect
        MembershipMap mMembership;       ///< summed
        FuzzyMap mFuzzyValues;           ///< averaged
        std::set<std::string> mStrategies;

    private:
        void combinePlace(const MclDefect& defect);
        void combineMembership(const MembershipMap& areas);
        void combineFuzzyValues(const FuzzyMap& levels);
    };

    MclCluster(uint32_t format, const MclDefect& defect, double formatLength);
    void update(uint32_t format, const MclDefect& defect);

    int32_t mId; ///< unique within the process
    ReelInformation mReelInfo;
    Features mFeatures;
    FormatInformation mFormatInfo;

private:
    static int32_t mNextId; ///< main thread
};

} // namespace zel::ccm::multiclassification::detail
