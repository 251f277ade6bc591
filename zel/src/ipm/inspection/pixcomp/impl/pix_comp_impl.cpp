// The engine's requests and the states of its reference.

#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"

#include "platform/vorn/fsm/tables.hpp"
#include "zel/src/tools/log.hpp"

namespace zel::ipm::inspection::pixcomp::impl {

// Two branches: under stIncomplete the default set is still being learned, under stComplete it is
// there and may be extended. The states named Chk only choose a successor on evTrans. Events that
// all children treat alike stand at the parent, as evLearned does for stBuilding.
vorn::Tables PixCompImpl::tables() {
    using namespace vorn::rows;
    using Self = PixCompImpl;
    // clang-format off
    static constexpr StateRow<Self, State> states[] = {
        // state         parent        initial                  entry
        {stIncomplete,   top,          initial(stChkEnable),    &Self::enter_stIncomplete},
        {stChkEnable,    stIncomplete},
        {stBuilding,     stIncomplete, leaf,                    &Self::enter_stBuilding},
        {stInvalid,      stIncomplete, leaf,                    &Self::enter_stInvalid},
        {stComplete,     top,          initial(stChkExtension), &Self::enter_stComplete},
        {stChkExtension, stComplete},
        {stValid,        stComplete,   leaf,                    &Self::enter_stValid},
        {stExtension,    stComplete,   initial(stExtChkEnable), &Self::enter_stExtension},
        {stExtChkEnable, stExtension},
        {stExtending,    stExtension,  leaf,                    &Self::enter_stExtending},
        {stExtend,       stExtension,  leaf,                    &Self::enter_stExtend},
    };
    // For evTrans the guarded row must stand before the unguarded one, which is the fallback.
    // evMask leads stValid and stExtend back to themselves so that their entry runs finalize()
    // again; while learning it has no row, and changed masks wait for the next finalize(). An
    // extension asked for during stIncomplete only raises the goal: with 10 learned of 15,
    // owesExtension() then sends stChkExtension to stExtension.
    static constexpr Transition<Self, State> transitions[] = {
        // state         event          target
        {stIncomplete,   evClearRef,    stIncomplete},
        {stIncomplete,   evExtRef,      internal,     then(&Self::raiseNominalSet)},
        {stIncomplete,   evClearExtRef, internal,     then(&Self::resetNominalSet)},
        {stIncomplete,   evLearned,     stComplete},
        {stChkEnable,    evTrans,       stBuilding,   when(flag<&Self::mLearnEnable>)},
        {stChkEnable,    evTrans,       stInvalid},
        {stBuilding,     evLrnEnable,   stInvalid},
        {stBuilding,     evFormat,      internal,     then(&Self::learn)},
        {stInvalid,      evLrnEnable,   stBuilding},

        {stComplete,     evClearRef,    stIncomplete},
        {stComplete,     evClearExtRef, stComplete,   then(&Self::resetNominalSet)},
        {stChkExtension, evTrans,       stExtension,  when(&Self::owesExtension)},
        {stChkExtension, evTrans,       stValid},
        {stValid,        evMask,        stValid},
        {stValid,        evExtRef,      stExtension,  then(&Self::raiseNominalSet)},
        {stValid,        evFormat,      internal,     then(&Self::inspect)},

        {stExtension,    evLearned,     stValid},
        {stExtension,    evExtRef,      internal,     then(&Self::raiseNominalSet)},
        {stExtChkEnable, evTrans,       stExtending,  when(flag<&Self::mLearnEnable>)},
        {stExtChkEnable, evTrans,       stExtend},
        {stExtending,    evLrnEnable,   stExtend},
        {stExtending,    evFormat,      internal,     then(&Self::learnext)},
        {stExtend,       evLrnEnable,   stExtending},
        {stExtend,       evMask,        stExtend},
        {stExtend,       evFormat,      internal,     then(&Self::inspect)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

PixCompImpl::PixCompImpl(std::string name, int width, int height, int compareThreads) : mName(std::move(name)) {
    // With one thread the pool stays empty and inspect() passes a null pointer.
    if (compareThreads > 1)
        mComparePool.emplace(compareThreads, mName + "Band");
    for (const char* section : {"learn", "finalize", "  dyndeep", "  jitter", "  deepen", "  tolmask", "  border",
                                "inspect", "  lumcomp", "  diff", "  label", "  region", "  filter", "  feature",
                                "    feature", "    structure", "    histFea", "    RHistog"})
        mProfiler.create(section);
    // Started before resize(), which returns early if the size equals that of the initial frame
    // and would then leave the machine stopped.
    mFsm.start();
    resize(width, height);
}

void PixCompImpl::resize(int width, int height) {
    ZEL_LOG(DEBUG) << mName << ".resize(" << width << ", " << height << ")";
    // Rejected before anything changes, so the reference survives a bad size.
    if (width < 0 || height < 0)
        throw std::invalid_argument("PixCompImpl::resize() negative size");
    if (mFrame.size() == vorn::Lpnt{width, height})
        return;
    // Emptied first, so that after a failure a return to the old size is not taken for "no change"
    // and does the whole work, including the restart.
    mFrame = {};
    mFsm.stop(); // if memory runs out below, formats are ignored until a resize succeeds
    for (RefSet* set : {&mLearnSet, &mExtSet, &mInspectSet})
        set->resize(width, height);
    using Gray = boost::gil::gray8_pixel_t;
    // The masks start again as if none were painted; the next mask_update() brings them back.
    mTolMask.resize(width, height, Gray(anyColour));
    mMshipMask.resize(width, height, Gray(0));
    mStructMask.resize(width, height, Gray(0));
    mMshipWords.assign(mMshipMask.view());
    mStructWords.assign(mStructMask.view());
    mWork.resize(width, height, black);
    mFinder.resize(width, height);
    // Set only when all images have the new size. The start that follows enters stIncomplete,
    // which clears the sets and the count.
    mFrame = {0, 0, width, height};
    mFsm.start();
}

RefChangeOut PixCompImpl::configure(const Configuration& config) {
    // The new values must be in place before the events, because the entry actions read
    // mDefaultSet from mConfig.
    const Configuration old = std::exchange(mConfig, config);
    ZEL_LOG(DEBUG) << mName << ".configure()" << mConfig;
    // Clearing takes precedence, as it leaves no band to rebuild. Other values raise no event and
    // count from their next use; a new structure threshold therefore waits until a default set is
    // completed again.
    if (old.mDefaultSet != mConfig.mDefaultSet)
        mFsm.event(evClearRef);
    else if (old.mDynamicDeepen != mConfig.mDynamicDeepen || old.mJitter != mConfig.mJitter ||
             old.mDeepen != mConfig.mDeepen)
        mFsm.event(evMask);
    return updateState();
}

ReferenceInfoStruct PixCompImpl::mask_update(int32_t version, const Masks& tolerance, const Masks& membership) {
    ZEL_LOG(DEBUG) << mName << ".mask_update(" << version << ")";
    mSensVersion = version;
    ZEL_LOG(DEBUG) << mName << ".createMaskImages() tolMask size=" << tolerance.size();
    // Uncovered pixels get the tolerance 255 here, but label 0 in the membership image below.
    fillMaskImages(mTolMask.view(), anyColour, tolerance);
    ZEL_LOG(DEBUG) << mName << ".createMaskImages() mshipMask size=" << membership.size();
    fillMaskImages(mMshipMask.view(), 0, membership);
    // Repacked after painting, because inspect() counts membership from the words and not from the
    // image.
    mMshipWords.assign(mMshipMask.view());
    ZEL_LOG(DEBUG2) << mName << ".createMaskImages() done";
    mFsm.event(evMask);
    return updateState().RefInfo;
}

EnableOut PixCompImpl::learn_enable(bool enable) {
    ZEL_LOG(DEBUG) << mName << ".learn_enable(" << enable << ")";
    // Only a real change may raise the event: its rows switch between learning and waiting without
    // looking at the flag, so enabling twice would end in stInvalid or stExtend.
    if (std::exchange(mLearnEnable, enable) != enable)
        mFsm.event(evLrnEnable);
    updateState();
    return {mLearnEnable, mState, mRefInfo};
}

EnableOut PixCompImpl::inspect_enable(bool enable) {
    ZEL_LOG(DEBUG) << mName << ".inspect_enable(" << enable << ")";
    // Needs no event, since no transition depends on this flag; inspect() tests it for each
    // format.
    mInspectEnable = enable;
    updateState();
    return {mInspectEnable, mState, mRefInfo};
}

RefChangeOut PixCompImpl::reference_clear() {
    ZEL_LOG(DEBUG) << mName << ".reference_clear()";
    // Also drops a half-learned set and any extensions asked for, as stIncomplete sets both goals
    // to the default.
    mFsm.event(evClearRef);
    return updateState();
}

RefChangeOut PixCompImpl::reference_extend(int32_t number) {
    ZEL_LOG(DEBUG) << mName << ".reference_extend(" << number << ")";
    // Keeps the goal within int16_t: at 32760 a request for 100 becomes 7.
    mExtension = std::clamp(number, 0, std::numeric_limits<int16_t>::max() - mRefInfo.NominalSet);
    // An event with nothing to add would lead from stValid to stExtension, where learnInto()
    // throws because the goal is already reached.
    if (mExtension > 0)
        mFsm.event(evExtRef);
    return updateState();
}

RefChangeOut PixCompImpl::reference_clearext() {
    ZEL_LOG(DEBUG) << mName << ".reference_clearext()";
    // With 13 learned of 15 and a default set of 10, both numbers return to 10 and the band is
    // rebuilt. Before the default set is complete, only the goal is reset.
    mFsm.event(evClearExtRef);
    return updateState();
}

ProcessOut PixCompImpl::process(const Format& format) {
    ZEL_LOG(DEBUG) << mName << ".process(" << format.number << ", live_view_t)";
    ZEL_LOG(INFO) << "\tj" << format.number;
    // The actions take no arguments and read the format from here. It holds a view, so the
    // caller's pixels must stay valid during the call.
    mFormat = format;
    // Gives an ignored or learned format an empty list under its own number, and replaces what the
    // last call moved out.
    mResult = {.Format = format.number};
    mFsm.event(evFormat);
    updateState();
    ZEL_LOG(INFO) << "\tJ" << format.number;
    return {mRefInfo, mState, std::move(mResult)};
}

void PixCompImpl::enter_stIncomplete() {
    ZEL_LOG(DEBUG1) << mName << " stIncomplete entry";
    // Incomplete does not last: stChkEnable goes on to Building or Invalid before updateState()
    // looks, which would throw on it.
    mRefInfo = {ReferenceState::Incomplete, mConfig.mDefaultSet, mConfig.mDefaultSet};
    for (RefSet* set : {&mLearnSet, &mExtSet, &mInspectSet})
        set->clear();
    // Makes the next format the first again, so its mean colour becomes the new reference.
    mNumLearned = 0;
    mMeanRefColour = {};
}

void PixCompImpl::enter_stBuilding() {
    ZEL_LOG(DEBUG1) << mName << " stBuilding entry";
    mRefInfo.State = ReferenceState::Building;
}

void PixCompImpl::enter_stInvalid() {
    ZEL_LOG(DEBUG1) << mName << " stInvalid entry";
    // Only the state changes: with 4 of 10 learned, learning resumes at the fifth.
    mRefInfo.State = ReferenceState::Invalid;
}

void PixCompImpl::enter_stComplete() {
    ZEL_LOG(DEBUG1) << mName << " stComplete entry";
    mExtSet.clear();
    mHasExtRef = false;
    // Forgets extension formats after evClearExtRef; otherwise 13 learned against a new goal of 12
    // would look finished. After plain learning it changes nothing.
    mNumLearned = std::min(mNumLearned, mRefInfo.DefaultSet);
}

void PixCompImpl::enter_stValid() {
    ZEL_LOG(DEBUG1) << mName << " stValid entry";
    finalize();
    mRefInfo.State = ReferenceState::Valid;
}

// The reported state is left to the child that stExtChkEnable picks.
void PixCompImpl::enter_stExtension() {
    ZEL_LOG(DEBUG1) << mName << " stExtension entry";
}

void PixCompImpl::enter_stExtending() {
    ZEL_LOG(DEBUG1) << mName << " stExtending entry";
    // Not a finalized state, so formats are learned here and not inspected.
    mRefInfo.State = ReferenceState::Extending;
}

void PixCompImpl::enter_stExtend() {
    ZEL_LOG(DEBUG1) << mName << " stExtend entry";
    // This state inspects while it waits, so it needs a finished band just as stValid does.
    finalize();
    mRefInfo.State = ReferenceState::Extend;
}

bool PixCompImpl::isFinalized() const {
    return mRefInfo.State == ReferenceState::Valid || mRefInfo.State == ReferenceState::Extend;
}

RefChangeOut PixCompImpl::updateState() {
    // Comes first because it also covers Invalid with both enables off, which no later branch
    // accepts. Invalid with learning on does not occur, since learn_enable() moves the machine
    // along with the flag. A Valid reference gives Inspecting with inspection on, Learned with
    // learning alone.
    if (!mLearnEnable && !mInspectEnable)
        mState = StrategyState::Inactive;
    else if (mInspectEnable && mRefInfo.State == ReferenceState::Invalid)
        mState = StrategyState::Unlearned;
    else if (mRefInfo.State == ReferenceState::Building || mRefInfo.State == ReferenceState::Extending)
        mState = StrategyState::Learning;
    else if (isFinalized())
        mState = mInspectEnable ? StrategyState::Inspecting : StrategyState::Learned;
    else
        throw std::logic_error("PixCompImpl::updateState() unexpected condition");
    return {mState, mRefInfo};
}

// Each entry starts with a blank so that it can follow other log text. mDeepen is widened to int
// because a uint8_t would print as a character.
std::ostream& operator<<(std::ostream& out, const Configuration& config) {
    // clang-format off
    return out << " mLuminanceRangeLearn=" << config.mLuminanceRangeLearn
               << " mLuminanceRangeInspect=" << config.mLuminanceRangeInspect
               << " mDynamicDeepen=" << config.mDynamicDeepen
               << " mJitter=" << config.mJitter
               << " mDeepen=" << int{config.mDeepen}
               << " mStructureThreshold=" << config.mStructureThreshold
               << " mMaxNumRegions=" << config.mMaxNumRegions
               << " mMinSizeRegions=" << config.mMinSizeRegions
               << " mMinWidthRegions=" << config.mMinWidthRegions
               << " mMinHeightRegions=" << config.mMinHeightRegions
               << " mMinFillfactorRegions=" << config.mMinFillfactorRegions
               << " mMaxNumSizeRegions=" << config.mMaxNumSizeRegions
               << " mMaxNumWidthRegions=" << config.mMaxNumWidthRegions
               << " mMaxNumHeightRegions=" << config.mMaxNumHeightRegions
               << " mDefaultSet=" << config.mDefaultSet
               << " mIpmId=" << config.mIpmId;
    // clang-format on
}

std::ostream& operator<<(std::ostream& out, const MeanColour& colour) {
    return out << '(' << colour.red << ", " << colour.green << ", " << colour.blue << ')';
}

} // namespace zel::ipm::inspection::pixcomp::impl
