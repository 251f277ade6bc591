/*
 * Drives an image through its steps as a small state machine whose state is flags_. When no bit is
 * set, ProcessImage asks plan for the steps, which depend on how far the reference has been
 * learnt; each call then runs the lowest pending one. Intermediate images stay in members between
 * calls, so the caller passes the same picture, reference and measure until the result is false.
 */
#include "plugins/dov_plugin/engine/inspection_engine.hpp"

#include <fmt/format.h>

using namespace vorn;

// Rows stand in ascending bit order, and the first pending row runs, so this order is the order of
// execution. The jitter bits are not set by plan; their rows run only if a step adds them to
// flags_.
const DOVInspectionFuncC::StepRow DOVInspectionFuncC::steps[] = {
    {DOVStep::FindCorrPos, &DOVInspectionFuncC::FindCorrPos},
    {DOVStep::FindCorr, &DOVInspectionFuncC::FindCorr},
    {DOVStep::CorrImg, &DOVInspectionFuncC::CorrImg},
    {DOVStep::GetLuminanceImg, &DOVInspectionFuncC::GetLuminanceImg},
    {DOVStep::AdjLuminanceImg, &DOVInspectionFuncC::AdjLuminanceImg},
    {DOVStep::SkipLuminanceImg, &DOVInspectionFuncC::SkipLuminanceImg},
    {DOVStep::LearnImg, &DOVInspectionFuncC::LearnImg},
    {DOVStep::LearnSegm, &DOVInspectionFuncC::LearnSegm},
    {DOVStep::JitterMinImg, &DOVInspectionFuncC::JitterMinImg},
    {DOVStep::JitterMaxImg, &DOVInspectionFuncC::JitterMaxImg},
    {DOVStep::DiffImg, &DOVInspectionFuncC::DiffImg},
    {DOVStep::DiffImgConv, &DOVInspectionFuncC::DiffImgConv},
    {DOVStep::DiffSegm, &DOVInspectionFuncC::DiffSegm},
    {DOVStep::LabelImgSt, &DOVInspectionFuncC::LabelImgSt},
    {DOVStep::LabelImgTo, &DOVInspectionFuncC::LabelImgTo},
    {DOVStep::LabelImgSp, &DOVInspectionFuncC::LabelImgSp},
    {DOVStep::LabelImg, &DOVInspectionFuncC::LabelImg},
    {DOVStep::RateImg, &DOVInspectionFuncC::RateImg},
};

DOVInspectionFuncC::DOVInspectionFuncC() = default;
DOVInspectionFuncC::~DOVInspectionFuncC() = default;

void DOVInspectionFuncC::SetAttributes(const DOVInspAttr& attributes) {
    attributes_ = attributes;
    if (!attributes_.m_outputImages) {
        attributes_.m_OutputFolder += "_No_Output_";
        return;
    }
    const ymddate& date = attributes_.m_DateBuf;
    const hmstime& time = attributes_.m_TimeBuf;
    // 7 March 2024, 09:05 appends "24-03-07_09-05_".
    attributes_.m_OutputFolder +=
        fmt::format("{:02}-{:02}-{:02}_{:02}-{:02}_", date.year % 100, date.month, date.day, time.hour, time.minute);
}

void DOVInspectionFuncC::Clear() {
    half_.clear();
    patch_.clear();
    difference_.clear();
    streak_.clear();
    tone_.clear();
    spot_.clear();
    label_.clear();
    working_.clear();
    uncertainty_.clear();
    candidates_.clear();
    // Left true by an abandoned search, this would make FindCorrPos skip prepareCandidates for the
    // next image.
    searching_ = false;
    missedAlignment_.reset();
    clip_ = {};
    flags_ = 0;
}

uint32_t DOVInspectionFuncC::plan(const dovreference& reference, const dovresultmeasure& measure) const {
    uint32_t flags = DOVStep::CorrImg;
    // A search without result that is accepted stores {1, 1}, so later images do not search again.
    if (reference.CorPos.x <= 0 && reference.CorPos.y <= 0)
        flags |= DOVStep::FindCorrPos;
    if (measure.Correlation == dovresultmeasure::noCorrelation)
        flags |= DOVStep::FindCorr;
    const bool complete = reference.RefActSize >= reference.RefSize;
    // A negative value means not yet measured: the image that supplies the reference luminance is
    // itself used uncorrected.
    if (reference.RefLuminance < 0)
        flags |= DOVStep::GetLuminanceImg | DOVStep::SkipLuminanceImg;
    else
        flags |= complete || attributes_.m_AdjLumLRN ? DOVStep::AdjLuminanceImg : DOVStep::SkipLuminanceImg;
    const uint32_t segments = attributes_.m_filterRegFlucs ? DOVStep::LearnSegm | DOVStep::DiffSegm : 0;
    // A fresh reference without segment filtering gets 0x6F when the offset is also unknown:
    // patch, offset, clip, luminance, uncorrected copy and learning.
    if (!complete)
        return flags | DOVStep::LearnImg | (segments & DOVStep::LearnSegm);
    flags |= segments & DOVStep::DiffSegm;
    return flags | DOVStep::DiffImg | DOVStep::DiffImgConv | DOVStep::LabelImgSt | DOVStep::LabelImgTo |
           DOVStep::LabelImgSp | DOVStep::LabelImg | DOVStep::RateImg;
}

bool DOVInspectionFuncC::ProcessImage(const image& picture, dovreference& reference, dovresultmeasure& measure) {
    // CorrImg takes m_CorrRange off every side, so more than m_CorrSize pixels must remain. The
    // defaults give 2 * 36 + 15 = 87, hence at least 88 pixels per axis.
    const int32_t least = 2 * attributes_.m_CorrRange + attributes_.m_CorrSize;
    // Only colour pictures carry the bands and patches that the steps work on.
    if (picture.kind() != ImageKind::Bgr || picture.width() <= least || picture.height() <= least ||
        reference.RefSize == 0) {
        measure.Mode = DOVMode::DOV_MOD_NUL;
        flags_ = 0;
        return false;
    }
    if (flags_ == 0)
        flags_ = plan(reference, measure);
    Job job{picture, reference, measure};
    for (const StepRow& row : steps) {
        if (!(flags_ & row.bit))
            continue;
        // A step may also change flags_ itself, as patchChosen does when it drops FindCorr; the
        // bits are read afresh at the next call.
        switch ((this->*row.run)(job)) {
        case Outcome::Done: flags_ &= ~row.bit; break;
        case Outcome::Pending: break;
        case Outcome::Failed: flags_ = 0; break;
        }
        break;
    }
    // False after a failure as well as after the last step.
    return flags_ != 0;
}
