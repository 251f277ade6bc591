// What the engine does with one format: learn it or inspect it.

#include "zel/src/ipm/inspection/pixcomp/impl/pix_comp_impl.hpp"

#include "zel/src/tools/log.hpp"

#include <fmt/format.h>

namespace zel::ipm::inspection::pixcomp::impl {
namespace {

using tools::ProfileSection;

// The weights add up to 1, so a gray of 100 in all channels gives about 100. A channel that is not
// a number passes through to the ratio in calculateLuminanceFactor().
double luminanceOf(const MeanColour& colour) {
    return 0.30f * colour.red + 0.59f * colour.green + 0.11f * colour.blue;
}

} // namespace

void PixCompImpl::learn() {
    if (!learnInto(mLearnSet, mRefInfo.DefaultSet, "learn"))
        return;
    // Has to come before evLearned, because the states that event leads to let inspect() read
    // mStructWords.
    generateStructureMask();
    mFsm.event(evLearned);
}

// Counts on from the default set: with 10 learned and 5 more asked for, the goal is 15. The
// structure mask stays that of the default set.
void PixCompImpl::learnext() {
    if (!learnInto(mExtSet, mRefInfo.NominalSet, "learnext"))
        return;
    mHasExtRef = true;
    mFsm.event(evLearned);
}

/// True when this format has completed the set.
bool PixCompImpl::learnInto(RefSet& set, int16_t goal, const char* operation) {
    // A format unfit for learning is skipped without being counted.
    if (!mFormat.learnEnable)
        return false;
    ZEL_LOG(INFO) << mName << '.' << operation << '(' << mFormat.number << ") mNumLearned=" << mNumLearned << " of "
                  << goal;
    // Checked before the count and the reference colour change, so a format of the wrong size
    // leaves no trace.
    if (!hasReferenceSize(operation))
        return false;
    if (mNumLearned >= goal)
        throw std::logic_error(fmt::format("PixCompImpl::{}() called without need", operation));

    double factor = 1;
    // The first format sets the brightness that all later ones, extensions included, are corrected
    // towards; its own factor stays 1.
    if (mNumLearned == 0) {
        mMeanRefColour = mFormat.meanColour;
        ZEL_LOG(DEBUG1) << mName << ".learn() stored mean reference colour=" << mMeanRefColour;
    } else {
        factor = calculateLuminanceFactor(mMeanRefColour, mFormat.meanColour, mConfig.mLuminanceRangeLearn);
    }
    mArithm.mult_const_op(mFormat.view, mWork.view(), factor);

    ZEL_LOG(DEBUG1) << mName << '.' << operation << "() -2-";
    {
        const ProfileSection section(mProfiler, "learn");
        // Works in place, so the band can only widen: if a pixel has 90 to 100 so far, 95 changes
        // nothing and 104 raises the maximum.
        mArithm.min_op(mWork.view(), set.mMin.view(), set.mMin.view());
        mArithm.max_op(mWork.view(), set.mMax.view(), set.mMax.view());
    }
    ZEL_LOG(DEBUG1) << mName << '.' << operation << "() -2- done.";

    // With a goal of 3, the third format makes the count 3 and falls through.
    if (++mNumLearned < goal)
        return false;
    // The picture is the last format learned, with its brightness corrected, not an average.
    copy_pixels(mWork.view(), set.mRef.view());
    return true;
}

void PixCompImpl::generateStructureMask() {
    ZEL_LOG(DEBUG) << mName << ".generateStructureMask()";
    ::pixkit::imgVariance_wrap(mLearnSet.mRef.view(), mWork.view(), {2, 2}, true);
    ::pixkit::maxImageOp_wrap(mWork.view(), mStructMask.view());
    // Thresholds in place; the words must be assigned afterwards, since inspect() reads only them.
    mArithm.threshold_op(mStructMask.view(), mStructMask.view(), mConfig.mStructureThreshold);
    mStructWords.assign(mStructMask.view());
}

void PixCompImpl::inspect() {
    // On an early return mResult keeps the empty defect list that process() gave it.
    if (!mInspectEnable || !mFormat.inspectEnable)
        return;
    ZEL_LOG(INFO) << mName << ".inspect(" << mFormat.number << ")";
    if (!hasReferenceSize("inspect"))
        return;

    // The leading blanks belong to the profiler's key and are cut off only for the log, so an
    // entry needs at least one other character.
    const auto stage = [this](std::string_view entry, auto work) {
        ZEL_LOG(DEBUG2) << mName << ".inspect() " << entry.substr(entry.find_first_not_of(' '));
        const ProfileSection section(mProfiler, entry);
        return work();
    };
    const ProfileSection whole(mProfiler, "inspect");
    const double factor = stage("  lumcomp", [&] {
        return calculateLuminanceFactor(mMeanRefColour, mFormat.meanColour, mConfig.mLuminanceRangeInspect);
    });
    // Kept until measureContrast(), so defects are found and measured with the same factor and
    // limits.
    const ::pixkit::BandCheck band(mFormat.view, factor, mInspectSet.mMin.view(), mInspectSet.mMax.view());
    auto& defects = mResult.Defects;
    stage("  diff", [&] { mFinder.compare(band, mComparePool ? &*mComparePool : nullptr); });
    const size_t regions = stage("  label", [&] { return mFinder.label(); });
    {
        const ProfileSection section(mProfiler, "  filter");
        defects = mFinder.filter(mConfig);
    }
    stage("  region", [&] { mFinder.locate(); });
    // Must precede measureTexture() and measureMembership(), which only evaluate the counts taken
    // here.
    stage("  feature", [&] { mFinder.measureShape(mStructWords, mMshipWords, defects); });
    stage("    structure", [&] { mFinder.measureTexture(defects); });
    stage("    histFea", [&] { mFinder.measureContrast(band, defects); });
    stage("    RHistog", [&] { mFinder.measureMembership(defects); });
    ZEL_LOG(DEBUG2) << mName << ".inspect(" << mFormat.number << ") found " << defects.size() << " regions";
    logSummary(regions);
}

void PixCompImpl::logSummary(size_t regions) const {
    const auto times = [this] {
        // The line's first "f" is the filter, the second the feature stage.
        const auto ms = [this](const char* entry) { return mProfiler.getLast(entry) / 1000; };
        return fmt::format(" l:{:10g} r:{:10g} f:{:10g} f:{:10g} s:{:10g} h:{:10g} m:{:10g}", ms("  label"),
                           ms("  region"), ms("  filter"), ms("  feature"), ms("    structure"), ms("    histFea"),
                           ms("    RHistog"));
    };
    ZEL_LOG(STARTUP) << mName << fmt::format(".inspect({}) #:{:3}({})", mFormat.number, mResult.Defects.size(), regions)
                     << (mProfiler.isEnabled() ? times() : "");
}

bool PixCompImpl::hasReferenceSize(const char* operation) const {
    const auto& live = mFormat.view;
    if (live.width() == mFrame.width() && live.height() == mFrame.height())
        return true;
    ZEL_LOG(WARNING) << mName
                     << fmt::format(".{0}({1}) wrong dimensions live=({2},{3}) diff=({4},{5}) ref=({4},{5})", operation,
                                    mFormat.number, live.width(), live.height(), mFrame.width(), mFrame.height());
    return false;
}

double PixCompImpl::calculateLuminanceFactor(const MeanColour& reference, const MeanColour& live, double range) const {
    // The small addend avoids a division by zero for a black format. With reference 100, live 80
    // and range 0.1 the ratio of about 1.25 is cut to 1.1. The range must not be negative, or the
    // clamp's limits would cross.
    const double ratio = (luminanceOf(reference) + 0.001) / (luminanceOf(live) + 0.001);
    // A mean colour that is not a number must not turn the format black.
    const double factor = std::isnan(ratio) ? 1 : std::clamp(ratio, 1 - range, 1 + range);
    ZEL_LOG(DEBUG1) << mName << ".calculateLuminanceFactor(" << reference << ", " << live << ", " << range
                    << ") returns " << factor << " (" << ratio << ")";
    return factor;
}

} // namespace zel::ipm::inspection::pixcomp::impl
