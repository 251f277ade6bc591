// The pixel-compare engine of one camera channel: learns a band of colours for every pixel from good formats, and
// reports where later formats leave it. It has no locks and belongs to one thread.
#pragma once

#include "platform/pixkit/operations.hpp"
#include "platform/vorn/fsm/fsm.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/defect_finder.hpp"
#include "zel/src/ipm/inspection/pixcomp/impl/ref_set.hpp"
#include "zel/src/tools/profiler.hpp"

#include <optional>

namespace zel::ipm::inspection::pixcomp::impl {

struct Format {
    int32_t number = 0;
    boost::gil::bgr8c_view_t view;
    bool learnEnable = true; ///< whether this format is fit to be learned
    bool inspectEnable = true;
    MeanColour meanColour;
};

class PixCompImpl {
public:
    /// With more than one `compareThreads`, that many workers share the comparison of a format with its band.
    explicit PixCompImpl(std::string name, int width = 0, int height = 0, int compareThreads = 1);

    /// Another size clears the reference.
    void resize(int width, int height);
    /// Another `mDefaultSet` clears the reference; other values of the band rebuild it from what was learned.
    RefChangeOut configure(const Configuration& config);
    /// Only what lies under a tolerance mask with a label below 255 is inspected.
    ReferenceInfoStruct mask_update(int32_t version, const Masks& tolerance, const Masks& membership);

    EnableOut learn_enable(bool enable);
    EnableOut inspect_enable(bool enable);
    RefChangeOut reference_clear();
    /// Asks for `number` more formats to be learned; a number below 1 is ignored.
    RefChangeOut reference_extend(int32_t number);
    RefChangeOut reference_clearext();

    /// Learns, inspects or ignores the format, as the state of the reference and the enables say.
    ProcessOut process(const Format& format);

    ReferenceResStruct reference_query() const;
    /// Nothing without a finished reference, for a section outside the image and for a size that cannot be made.
    std::optional<RefimageResStruct> refimage_query(const vorn::Lrect& section, vorn::Lpnt size) const;
    /// The same for a false-colour picture of how much the learned formats differed.
    std::optional<SensimageResStruct> sensimage_query(const vorn::Lrect& section, vorn::Lpnt size) const;

    StrategyState getState() const { return mState; }
    ReferenceInfoStruct getReferenceInfo() const { return mRefInfo; }
    bool getLearnEnable() const { return mLearnEnable; }
    bool getInspectEnable() const { return mInspectEnable; }
    int32_t getSensVersion() const { return mSensVersion; }

private:
    // clang-format off
    enum State {
        stIncomplete, stChkEnable, stBuilding, stInvalid,
        stComplete, stChkExtension, stValid, stExtension, stExtChkEnable, stExtending, stExtend,
    };
    // clang-format on
    enum Event { evClearRef, evClearExtRef, evExtRef, evLrnEnable, evMask, evFormat, evLearned };

    using BgrView = boost::gil::bgr8_view_t;

    static constexpr uint8_t anyColour = 255; ///< the tolerance where no mask lies

    // The states: pix_comp_impl.cpp
    vorn::Tables tables();
    void enter_stIncomplete();
    void enter_stBuilding();
    void enter_stInvalid();
    void enter_stComplete();
    void enter_stValid();
    void enter_stExtension();
    void enter_stExtending();
    void enter_stExtend();
    bool owesExtension() const { return mNumLearned < mRefInfo.NominalSet; }
    void raiseNominalSet() { mRefInfo.NominalSet += mExtension; }
    void resetNominalSet() { mRefInfo.NominalSet = mRefInfo.DefaultSet; }
    bool isFinalized() const;
    RefChangeOut updateState();

    // Learning and inspecting: formats.cpp
    void learn();
    void learnext();
    bool learnInto(RefSet& set, int16_t goal, const char* operation);
    void generateStructureMask();
    void inspect();
    void logSummary(size_t regions) const;
    bool hasReferenceSize(const char* operation) const;
    double calculateLuminanceFactor(const MeanColour& reference, const MeanColour& live, double range) const;

    // Masks, the band and its pictures: reference.cpp
    void finalize();
    void learnedBand(const vorn::Lrect& area, const BgrView& lowest, const BgrView& highest) const;
    void fillMaskImages(const boost::gil::gray8_view_t& view, uint8_t uncovered, const Masks& masks) const;
    template <class Draw>
    std::optional<SectionImage> sectionQuery(const char* operation, const vorn::Lrect& section, vorn::Lpnt size,
                                             Draw draw) const;

    std::string mName;
    Configuration mConfig;
    ReferenceInfoStruct mRefInfo;
    bool mLearnEnable = false;
    bool mInspectEnable = false;
    int32_t mSensVersion = 0;
    StrategyState mState = StrategyState::Inactive;
    int16_t mNumLearned = 0;   ///< default set and extensions together
    bool mHasExtRef = false;   ///< an extension was completed, so `mExtSet` has its picture
    MeanColour mMeanRefColour; ///< of the first format learned

    vorn::Lrect mFrame; ///< the size of all images
    RefSet mLearnSet;
    RefSet mExtSet;
    RefSet mInspectSet;
    subimage<boost::gil::gray8_image_t> mTolMask;
    subimage<boost::gil::gray8_image_t> mMshipMask;
    subimage<boost::gil::gray8_image_t> mStructMask; ///< 255 where the print is textured, else 0
    ::pixkit::ValueWords mMshipWords;                ///< of mMshipMask, after each change
    ::pixkit::ValueWords mStructWords;               ///< of mStructMask, likewise
    subimage<boost::gil::bgr8_image_t> mWork;        ///< holds nothing between two operations
    DefectFinder mFinder;
    std::optional<::pixkit::RowPool> mComparePool;

    Format mFormat;         ///< goes with evFormat
    int16_t mExtension = 0; ///< goes with evExtRef
    ResultStruct mResult;

    ::pixkit::ImgArithmeticTP_wrap mArithm{mName + "_Arithm"};
    ::pixkit::ImgMinMaxRectTP_bgr8 mMinMax{mName + "_MinMax"};
    tools::Profiler mProfiler{mName};
    vorn::fsm mFsm{tables()};
};

} // namespace zel::ipm::inspection::pixcomp::impl
