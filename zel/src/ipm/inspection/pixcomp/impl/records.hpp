// The values that go into the pixel-compare engine and come out of it. Positions are pixels of the format image.
#pragma once

#include "platform/vorn/values/image.hpp"

#include <string>
#include <vector>

namespace zel::ipm::inspection::pixcomp::impl {

struct Configuration {
    double mLuminanceRangeLearn = 0; ///< the largest relative correction of a format's brightness
    double mLuminanceRangeInspect = 0;
    double mDynamicDeepen = 0; ///< the share of the learned spread that is added to each side of the band
    vorn::Lpnt mJitter;        ///< how far the print may shift
    uint8_t mDeepen = 0;       ///< gray levels added to each side of the band
    uint32_t mStructureThreshold = 0;
    uint32_t mMaxNumRegions = 0; ///< no limit: the labelling always has room for all
    uint32_t mMinSizeRegions = 0;
    uint32_t mMinWidthRegions = 0;
    uint32_t mMinHeightRegions = 0;
    double mMinFillfactorRegions = 0;
    uint32_t mMaxNumSizeRegions = 0;
    uint32_t mMaxNumWidthRegions = 0;
    uint32_t mMaxNumHeightRegions = 0;
    int16_t mDefaultSet = 0; ///< the number of formats to learn
    std::string mIpmId;
};

std::ostream& operator<<(std::ostream& out, const Configuration& config);

/// On the scale of the images, 0 to 255.
struct MeanColour {
    float red = 0;
    float green = 0;
    float blue = 0;
};

std::ostream& operator<<(std::ostream& out, const MeanColour& colour);

struct Mask {
    static constexpr int16_t rectangles = 0; ///< the only type that is painted

    std::string Id;
    int16_t Type = rectangles;
    std::vector<vorn::Lrect> Contour;
    uint8_t Label = 0;
    int16_t ZOrder = 0; ///< the smallest lies on top
};

using Masks = std::vector<Mask>;

enum class ReferenceState : int16_t {
    Incomplete = 0, ///< only while the reference is being cleared
    Invalid = 1,    ///< formats are missing and learning is off
    Building = 2,
    Valid = 3,
    Extend = 4, ///< usable, while an extension waits for learning to be switched on
    Extending = 5,
};

enum class StrategyState : int16_t { Inactive = 0, Unlearned = 1, Learning = 2, Learned = 3, Inspecting = 4 };

struct ReferenceInfoStruct {
    ReferenceState State = ReferenceState::Incomplete;
    int16_t DefaultSet = 0;
    int16_t NominalSet = 0; ///< the default set and all extensions asked for

    bool operator==(const ReferenceInfoStruct&) const = default;
};

struct RefChangeOut {
    StrategyState State = StrategyState::Inactive;
    ReferenceInfoStruct RefInfo;
};

struct EnableOut {
    bool Enable = false;
    StrategyState State = StrategyState::Inactive;
    ReferenceInfoStruct RefInfo;
};

/// The pixels of a defect under one label of the membership masks; 0 is outside all of them.
struct MembershipStruct {
    uint8_t MaskId = 0;
    uint32_t Area = 0;

    bool operator==(const MembershipStruct&) const = default;
};

struct DefectsStruct {
    vorn::Lrect Rect;
    vorn::Dpnt Center;
    uint32_t Area = 0;
    uint32_t ContourHori = 0;
    uint32_t ContourVert = 0;
    uint32_t ContourDiag = 0;
    double Contrast = 0;                      ///< the mean distance from the band, in the channel where it is largest
    double Textured = 0;                      ///< the share of the defect that lies on textured print
    std::vector<MembershipStruct> Membership; ///< by rising label

    bool operator==(const DefectsStruct&) const = default;
};

struct ResultStruct {
    int32_t Format = 0;
    std::vector<DefectsStruct> Defects; ///< in the raster order of their first pixels
};

struct ProcessOut {
    ReferenceInfoStruct RefInfo;
    StrategyState State = StrategyState::Inactive;
    ResultStruct Result;
};

struct ReferenceResStruct {
    int16_t NumLearned = 0;
    vorn::image LearnMin, LearnMax, LearnRef;
    vorn::image ExtMin, ExtMax, ExtRef;
};

/// A scaled section of the reference or of its sensitivity.
struct SectionImage {
    vorn::image Image;
    double ImgScale = 0; ///< the smaller of the two factors
};

using RefimageResStruct = SectionImage;
using SensimageResStruct = SectionImage;

} // namespace zel::ipm::inspection::pixcomp::impl
