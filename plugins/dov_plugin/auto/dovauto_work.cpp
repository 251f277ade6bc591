// The work cycle of the automatic sequencer: runs the process, presets the camera at each prepared position while it
// fetches the stored reference, learns where none is stored, inspects and sends the results. A stop never leaves a
// request unanswered: the cycle waits for the answer, and cancels a preset or an inspection that was taken, before it
// halts the process.
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/images/operator.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "plugins/dov_plugin/auto/dovauto.hpp"
#include "plugins/dov_plugin/tables.hpp"

#include <cmath>

namespace {

namespace Reference = tables::DovReference;

/// The reference columns as the store gives them back to the sequencer: without master and thumbnail.
vorn::Rcrddscr referenceLoadDescriptor() {
    return {Reference::KeyId,   Reference::CorChn,   Reference::CorImg,       Reference::CorPos,
            Reference::RefMax,  Reference::RefMin,   Reference::RefLuminance, Reference::RefActSize,
            Reference::RefSize, Reference::Timestamp};
}

/// Gives every row the key of the position.
bool setKeys(vorn::Mrcrd& rows, int32_t keyId) {
    bool all = true;
    for (size_t row = 0; row < rows.size(); ++row)
        all = rows.set(row, vorn::regionset::KeyId, keyId) && all;
    return all;
}

} // namespace

void dovauto::workTrace() const {
    diagn(".[WorkFsm]enter_%s()\n", workFsm.stateName());
}

void dovauto::action_WorkFsm_On() {
    diagn(".[WorkFsm]action_WorkFsm_On()\n");
    workOff = false;
    WorkDspIf.update();
    announceStatus();
}

void dovauto::action_WorkFsm_Off() {
    diagn(".[WorkFsm]action_WorkFsm_Off()\n");
    workOff = true;
    WorkDspIf.update();
    announceStatus();
}

void dovauto::deliver_evWorkStopped() {
    diagn(".[WorkFsm]deliver_evWorkStopped()\n");
    action_WorkFsm_Off();
    evtWorkStopped.trigger();
}

void dovauto::deliver_evWorkError() {
    diagn(".[WorkFsm]deliver_evWorkError()\n");
    action_WorkFsm_Off();
    evtWorkError.trigger();
}

void dovauto::enter_stWorkRun() {
    workTrace();
    runGranted = false;
    CopCtrl.run(autoProcess, false);
}

void dovauto::enter_stWorkHalt() {
    workTrace();
    CopCtrl.halt(autoProcess);
}

void dovauto::clearReferenceLists() {
    m_ReferenceData.clear();
    m_SegmentsData.clear();
    m_FeatureData.clear();
}

void dovauto::leave_stWorkOn() {
    clearReferenceLists();
}

void dovauto::enter_stWorkOnRunPosData() {
    workTrace();
    toPosData(evPosDataNext);
}

bool dovauto::check_rangesMissing() const {
    const Presets::Channel* channel = presetChannel();
    return !channel || channel->data.positionRanges.empty() || channel->data.flashRanges.empty();
}

bool dovauto::check_focusUnknown() const {
    const Presets::Channel* channel = presetChannel();
    return !channel || !channel->data.focusKnown;
}

void dovauto::enter_stWorkOnPresetQueryRange() {
    workTrace();
    Presets::Channel* channel = presetChannel();
    if (!channel) {
        prstStatus = -1;
        return toWork(evPrstRsp);
    }
    const auto ranges = [](const vorn::Mstr& names) {
        vorn::Mrcrd list(ipreset::rdfRangeDef());
        for (const vorn::Str& name : names)
            list.append().set(dovgeometry::Range::Dim, name);
        return list;
    };
    channel->data.positionRanges = ranges(channel->getPoslist().value_or(vorn::Mstr{}));
    channel->data.flashRanges = ranges(channel->getFlashlist().value_or(vorn::Mstr{}));
    channel->range_query(&channel->data.positionRanges, &channel->data.flashRanges);
}

void dovauto::action_ClipRange() {
    diagn(".[WorkFsm]action_ClipRange()\n");
    const Presets::Channel* channel = presetChannel();
    if (!channel)
        return;
    const auto clip = [this](vorn::Mrcrd& presets, const vorn::Mrcrd& ranges) {
        for (size_t row = 0; row < presets.size(); ++row) {
            const vorn::Str dim = presets.get(row, dovgeometry::Preset::Dim);
            const size_t range = ranges.find(dovgeometry::Range::Dim, dim);
            if (range < ranges.size())
                diagn(".->clipping %s: %lf (%lf - %lf)\n", dim, presets.get(row, dovgeometry::Preset::Pos),
                      ranges.get(range, dovgeometry::Range::Min), ranges.get(range, dovgeometry::Range::Max));
        }
        for (const vorn::Str& dim : dovgeometry::clipToRanges(presets, ranges))
            diagn(".->no range for %s!\n", dim);
    };
    clip(positions, channel->data.positionRanges);
    clip(flashes, channel->data.flashRanges);
    diagn(".dovauto_set_result_rect(): loaded rect=(%lf, %lf, %lf, %lf)\n", resultRect.x0, resultRect.y0, resultRect.y1,
          resultRect.x1);
    const std::optional<vorn::Dpnt> view = dovgeometry::viewSizeOf(*ViewSize, m_SrcKey);
    if (!view)
        diagn(".dovauto_set_result_rect: FAIL - ViewSize missing\n");
    resultRect = dovgeometry::presetResultRect(positions, dims(), dovgeometry::directionsOf(*KX, *KY, m_SrcKey),
                                               *SheetOffsX, view.value_or(vorn::Dpnt{0, 0}), *RectFact);
    diagn(".->clipped rect=(%lf, %lf, %lf, %lf)\n", resultRect.x0, resultRect.y0, resultRect.x1, resultRect.y1);
}

void dovauto::enter_stWorkOnPresetQueryFocus() {
    workTrace();
    Presets::Channel* channel = presetChannel();
    if (!channel) {
        prstStatus = -1;
        return toWork(evPrstRsp);
    }
    focusQuery.clear();
    focusQuery.append().set(dovgeometry::Preset::Dim, *DimFocus);
    noFlashQuery.clear();
    channel->query(&focusQuery, &noFlashQuery);
}

void dovauto::action_StoreFocus() {
    diagn(".[WorkFsm]action_StoreFocus()\n");
    Presets::Channel* channel = presetChannel();
    if (!channel)
        return;
    const size_t row = focusQuery.find(dovgeometry::Preset::Dim, *DimFocus);
    channel->data.focus = focusQuery.get(row, dovgeometry::Preset::Pos);
    channel->data.focusKnown = true;
    diagn(".->focus=%lf\n", channel->data.focus);
}

void dovauto::action_SetFocus() {
    const Presets::Channel* channel = presetChannel();
    const double focus = channel && channel->data.focusKnown ? channel->data.focus : 0.0;
    const size_t row = positions.find(dovgeometry::Preset::Dim, *DimFocus);
    if (row < positions.size())
        positions.set(row, dovgeometry::Preset::Pos, focus);
    diagn(".->focus=%lf\n", focus);
}

void dovauto::enter_stWorkOnPresetSet() {
    workTrace();
    Presets::Channel* channel = presetChannel();
    if (!channel || channel->start(positions, flashes) < 0) {
        prstStatus = -1;
        toWork(evPrstRsp);
    }
}

void dovauto::enter_stWorkOnPresetGetRef() {
    workTrace();
    clearReferenceLists();
    m_ReferenceData.redef(referenceLoadDescriptor());
    m_SegmentsData.redef(vorn::regionset::segmentsDescriptor());
    m_FeatureData.redef(vorn::regionset::featuresDescriptor());
    requestClock = vorn::platform_getclock();
    dataResponses = 3;
    responseFailure = false;
    const auto query = [this](idatamap::Client& port, vorn::Mrcrd& rows) {
        if (port.query(keyId, &rows) >= 0)
            return;
        --dataResponses; // no answer will come
        responseFailure = true;
    };
    query(ReferenceData, m_ReferenceData);
    query(SegmentsData, m_SegmentsData);
    query(FeatureData, m_FeatureData);
}

void dovauto::cancelPreset() {
    if (Presets::Channel* channel = presetChannel())
        channel->cancel();
}

void dovauto::enter_stWorkOnPresetWaitStop() {
    workTrace();
    cancelPreset();
}

void dovauto::enter_stWorkOnIspLRN() {
    workTrace();
    measureCopy.clear();
    measureCopy.Mode = 1;
    sendMeasure();
}

void dovauto::sendMeasure() {
    measureCopy.SheetRect = resultRect;
    measureCopy.PosId = keyId;
    measureCopy.SrcKey = m_SrcKey;
    diagn(".->Mode=%hd; Rating=%lf; Correlation=%lf,%lf\n", measureCopy.Mode, measureCopy.Rating,
          measureCopy.Correlation.x, measureCopy.Correlation.y);
    if (DovResultPort.store(measureCopy) < 0) {
        resultStatus = -1;
        toWork(evResultRsp);
    }
}

void dovauto::enter_stWorkOnIspISP() {
    workTrace();
    measureCopy.clear();
    referenceCopy.clear();
    if (!m_ReferenceData.empty()) {
        diagn(".->\t\t\t\t reading reference\n");
        if (!referenceCopy.from_mrcrd(m_ReferenceData, m_SegmentsData, m_FeatureData))
            diagn(".[WorkFsm]enter_stWorkOnIspISP(): dovreference_from_mrcrd() nok\n");
        clearReferenceLists();
    } else {
        diagn(".->\t\t\t\t clearing reference\n");
        referenceCopy.RefSize = *RefSize;
    }
    if (InspectionPort.live_inspect(m_SrcKey, referenceCopy, measureCopy) < 0) {
        inspectionStatus = -1;
        toWork(evInspectionPortRsp);
    }
}

void dovauto::cancelInspection() {
    InspectionPort.cancel();
}

bool dovauto::check_learning() const {
    return measureCopy.Mode == 1 && referenceCopy.RefActSize < referenceCopy.RefSize;
}

bool dovauto::check_learnt() const {
    return measureCopy.Mode == 1 && referenceCopy.RefActSize >= referenceCopy.RefSize;
}

bool dovauto::check_noResult() const {
    return measureCopy.Mode == 0 && tries < *MaxTrys;
}

bool dovauto::check_strange() const {
    return measureCopy.Mode == 2 && *StrangeRating >= measureCopy.Rating && tries < *MaxTrys;
}

bool dovauto::check_verify() const {
    return measureCopy.Mode == 2 && *WrnTol >= measureCopy.Rating && verifies < *VerifyCnt;
}

bool dovauto::check_repeat() const {
    return !check_ResultRsp_fail() && measureCopy.Mode == 2 && *WrnTol >= measureCopy.Rating && repeats < *ErrRep;
}

void dovauto::action_evIspReady() {
    diagn(".[WorkFsm]action_evIspReady()\n");
    clearReferenceLists();
    m_ReferenceData.redef(tables::rdfDovReference());
    m_SegmentsData.redef(vorn::regionset::segmentsDescriptor());
    m_FeatureData.redef(vorn::regionset::featuresDescriptor());
    if (!referenceCopy.to_mrcrd(m_ReferenceData, m_SegmentsData, m_FeatureData))
        diagn(".[WorkFsm]action_evIspReady(): dovreference_to_mrcrd() nok\n");
    vorn::image thumbnail(vorn::ImageKind::Bgr, *ThumbWidth, *ThumbHeight);
    vorn::rgbzoomop zoom;
    if (vorn::image_filter(zoom, referenceCopy.RefMaster, {}, thumbnail) < 0)
        diagn(".[WorkFsm]action_evIspReady(): image_filter() nok\n");
    if (!m_ReferenceData.set(0, Reference::Thumbnail, thumbnail))
        diagn(".[WorkFsm]action_evIspReady(): mrcrd_setImage() nok\n");
    if (!m_ReferenceData.set(0, Reference::KeyId, keyId))
        diagn(".[WorkFsm]action_evIspReady(): mrcrd_setInt32() in m_ReferenceData nok\n");
    if (!setKeys(m_SegmentsData, keyId))
        diagn(".[WorkFsm]action_evIspReady(): mrcrd_setInt32() in m_SegmentsData-loop nok\n");
    if (!setKeys(m_FeatureData, keyId))
        diagn(".[WorkFsm]action_evIspReady(): mrcrd_setInt32() in m_FeatureData-loop nok\n");
    referenceCopy.clear();
}

void dovauto::action_tryAgain() {
    ++tries;
    action_evIspReady();
}

void dovauto::action_verify() {
    ++verifies;
    action_evIspReady();
}

void dovauto::enter_stWorkOnIspSend() {
    workTrace();
    sendMeasure();
}

void dovauto::enter_stWorkOnIspSetRef() {
    workTrace();
    requestClock = vorn::platform_getclock();
    ReferenceData.store(m_ReferenceData);
}

void dovauto::enter_stWorkOnIspSetSegm() {
    workTrace();
    SegmentsData.store(m_SegmentsData);
}

void dovauto::enter_stWorkOnIspSetFeat() {
    workTrace();
    FeatureData.store(m_FeatureData);
}

void dovauto::action_evDataRsp() {
    diagn(".action_evDataRsp(): time=%lu\n", vorn::platform_getclock() - requestClock);
}

void dovauto::action_repeat() {
    ++repeats;
    diagn(".[WorkFsm]action_repeat(): %d\n", repeats);
}

void dovauto::action_stWorkOnIspSend() {
    diagn(".[WorkFsm]action_stWorkOnIspSend()\n");
    posDataReady = false;
    measureCopy.clear();
}

vorn::Tables dovauto::workTables() {
    using namespace vorn::rows;
    using T = dovauto;
    constexpr auto trace = [](T& object) { object.workTrace(); };
    // clang-format off
    static constexpr StateRow<T, WorkState> states[] = {
        {stWorkFsm,                 top,            initial(stWorkOff)},
        {stWorkOff,                 stWorkFsm,      leaf,                          trace},
        {stWorkRun,                 stWorkFsm,      leaf,                          &T::enter_stWorkRun},
        {stWorkStopNew,             stWorkFsm,      leaf,                          trace},
        {stWorkHalt,                stWorkFsm,      leaf,                          &T::enter_stWorkHalt},
        {stWorkRunWait,             stWorkFsm,      leaf,                          trace},
        {stWorkOn,                  stWorkFsm,      initial(stWorkOnCheckPosData), trace,                                &T::leave_stWorkOn},
        {stWorkHaltError,           stWorkFsm,      leaf,                          &T::enter_stWorkHalt},
        {stWorkOnCheckPosData,      stWorkOn,       leaf,                          trace},
        {stWorkOnRunPosData,        stWorkOn,       leaf,                          &T::enter_stWorkOnRunPosData},
        {stWorkOnWaitPosData,       stWorkOn,       leaf,                          trace},
        {stWorkOnPreset,            stWorkOn,       initial(stWorkOnPresetStart),  trace},
        {stWorkOnPresetStart,       stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetQueryRange,  stWorkOnPreset, leaf,                          &T::enter_stWorkOnPresetQueryRange},
        {stWorkOnPresetCheckFocus,  stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetQueryFocus,  stWorkOnPreset, leaf,                          &T::enter_stWorkOnPresetQueryFocus},
        {stWorkOnPresetSet,         stWorkOnPreset, leaf,                          &T::enter_stWorkOnPresetSet},
        {stWorkOnPresetWaitPrstRsp, stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetWaitReset,   stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetGetRef,      stWorkOnPreset, leaf,                          &T::enter_stWorkOnPresetGetRef},
        {stWorkOnPresetWaitStop,    stWorkOnPreset, leaf,                          &T::enter_stWorkOnPresetWaitStop},
        {stWorkOnPresetWaitStop2,   stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetGetRef2,     stWorkOnPreset, leaf,                          trace},
        {stWorkOnPresetCheckRef,    stWorkOnPreset, leaf,                          trace},
        {stWorkOnIsp,               stWorkOn,       initial(stWorkOnIspStart),     trace},
        {stWorkOnIspStart,          stWorkOnIsp,    leaf,                          trace},
        {stWorkOnIspLRN,            stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspLRN},
        {stWorkOnIspISP,            stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspISP},
        {stWorkOnIspWaitRsp,        stWorkOnIsp,    leaf,                          trace},
        {stWorkOnIspWaitReset,      stWorkOnIsp,    leaf,                          trace},
        {stWorkOnIspWait,           stWorkOnIsp,    leaf,                          trace},
        {stWorkOnIspSend,           stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspSend},
        {stWorkOnIspSetRef,         stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspSetRef},
        {stWorkOnIspSetSegm,        stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspSetSegm},
        {stWorkOnIspSetFeat,        stWorkOnIsp,    leaf,                          &T::enter_stWorkOnIspSetFeat},
    };
    static constexpr Transition<T, WorkState> transitions[] = {
        {stWorkFsm,                 evInit,              stWorkFsm,                then(&T::action_WorkFsm_Off)},
        {stWorkOff,                 evStartWork,         stWorkRun,                then(&T::action_WorkFsm_On)},
        {stWorkOff,                 evStopWork,          internal,                 then(&T::deliver_evWorkStopped)},
        {stWorkRun,                 evCopCtrlRsp,        stWorkOff,                when(failed<&T::CopCtrl>), then(&T::deliver_evWorkError)},
        {stWorkRun,                 evCopCtrlRsp,        stWorkRunWait},
        {stWorkRun,                 evStopWork,          stWorkStopNew},
        {stWorkStopNew,             evCopCtrlRsp,        stWorkHalt},
        {stWorkHalt,                evCopCtrlRsp,        stWorkOff,                when(failed<&T::CopCtrl>), then(&T::deliver_evWorkError)},
        {stWorkHalt,                evCopCtrlRsp,        stWorkOff,                then(&T::deliver_evWorkStopped)},
        // A process sent back to Idle is told by cbProcRun too; that is no grant.
        {stWorkRunWait,             evCopCtrlRun,        stWorkOn,                 when(flag<&T::runGranted>)},
        {stWorkRunWait,             evCopCtrlRun,        stWorkOff,                then(&T::deliver_evWorkError)},
        {stWorkRunWait,             evStopWork,          stWorkHalt},
        {stWorkOn,                  evPosDataFault,      stWorkHaltError},
        {stWorkHaltError,           evCopCtrlRsp,        stWorkOff,                then(&T::deliver_evWorkError)},
        {stWorkOnCheckPosData,      evTrans,             stWorkOnPreset,           when(flag<&T::posDataReady>)},
        {stWorkOnCheckPosData,      evTrans,             stWorkOnRunPosData},
        {stWorkOnRunPosData,        evPosDataReady,      stWorkOnPreset},
        {stWorkOnRunPosData,        evStopWork,          stWorkOnWaitPosData},
        {stWorkOnRunPosData,        evPosDataListEnd,    stWorkHalt},
        {stWorkOnWaitPosData,       evPosDataReady,      stWorkHalt},
        {stWorkOnWaitPosData,       evPosDataListEnd,    stWorkHalt},
        {stWorkOnPresetStart,       evTrans,             stWorkOnPresetQueryRange, when(&T::check_rangesMissing)},
        {stWorkOnPresetStart,       evTrans,             stWorkOnPresetCheckFocus, then(&T::action_ClipRange)},
        {stWorkOnPresetQueryRange,  evPrstRsp,           stWorkHaltError,          when(&T::check_PrstRsp_fail)},
        {stWorkOnPresetQueryRange,  evPrstRsp,           stWorkOnPresetCheckFocus, then(&T::action_ClipRange)},
        {stWorkOnPresetQueryRange,  evStopWork,          stWorkOnPresetWaitReset},
        {stWorkOnPresetCheckFocus,  evTrans,             stWorkOnPresetQueryFocus, when(&T::check_focusUnknown)},
        {stWorkOnPresetCheckFocus,  evTrans,             stWorkOnPresetSet,        then(&T::action_SetFocus)},
        {stWorkOnPresetQueryFocus,  evPrstRsp,           stWorkHaltError,          when(&T::check_PrstRsp_fail)},
        {stWorkOnPresetQueryFocus,  evPrstRsp,           stWorkOnPresetCheckFocus, then(&T::action_StoreFocus)},
        {stWorkOnPresetQueryFocus,  evStopWork,          stWorkOnPresetWaitReset},
        {stWorkOnPresetSet,         evPrstRsp,           stWorkHaltError,          when(&T::check_PrstRsp_fail)},
        {stWorkOnPresetSet,         evPrstRsp,           stWorkOnPresetGetRef},
        {stWorkOnPresetSet,         evStopWork,          stWorkOnPresetWaitPrstRsp},
        {stWorkOnPresetWaitPrstRsp, evPrstRsp,           stWorkOnPresetWaitReset,  then(&T::cancelPreset)},
        {stWorkOnPresetWaitReset,   evPrstRsp,           stWorkHalt},
        {stWorkOnPresetGetRef,      evPrstReady,         stWorkOnPresetGetRef2},
        {stWorkOnPresetGetRef,      evPrstFault,         stWorkOnPresetGetRef2},
        {stWorkOnPresetGetRef,      evStopWork,          stWorkOnPresetWaitStop},
        {stWorkOnPresetWaitStop,    evPrstRsp,           stWorkOnPresetWaitStop2},
        {stWorkOnPresetWaitStop2,   evTrans,             stWorkHalt,               when(&T::check_noDataOutstanding)},
        {stWorkOnPresetWaitStop2,   evDataRsp,           stWorkHalt,               when(&T::check_noDataOutstanding)},
        {stWorkOnPresetGetRef2,     evTrans,             stWorkOnPresetCheckRef,   when(&T::check_noDataOutstanding)},
        {stWorkOnPresetGetRef2,     evDataRsp,           stWorkOnPresetCheckRef,   when(&T::check_noDataOutstanding)},
        {stWorkOnPresetGetRef2,     evStopWork,          stWorkOnPresetWaitStop2},
        {stWorkOnPresetCheckRef,    evTrans,             stWorkHaltError,          when(flag<&T::responseFailure>)},
        {stWorkOnPresetCheckRef,    evTrans,             stWorkOnIsp},
        {stWorkOnIspStart,          evTrans,             stWorkOnIspLRN,           when(&T::check_noReference)},
        {stWorkOnIspStart,          evTrans,             stWorkOnIspISP},
        {stWorkOnIspLRN,            evResultRsp,         stWorkHaltError,          when(&T::check_ResultRsp_fail)},
        {stWorkOnIspLRN,            evResultRsp,         stWorkOnIspISP},
        {stWorkOnIspLRN,            evStopWork,          stWorkOnIspWaitReset},
        {stWorkOnIspISP,            evInspectionPortRsp, stWorkHaltError,          when(&T::check_InspectionRsp_fail)},
        {stWorkOnIspISP,            evInspectionPortRsp, stWorkOnIspWait},
        {stWorkOnIspISP,            evStopWork,          stWorkOnIspWaitRsp},
        {stWorkOnIspWaitRsp,        evInspectionPortRsp, stWorkOnIspWaitReset,     then(&T::cancelInspection)},
        {stWorkOnIspWaitReset,      evInspectionPortRsp, stWorkHalt},
        {stWorkOnIspWaitReset,      evResultRsp,         stWorkHalt},
        {stWorkOnIspWaitReset,      evDataRsp,           stWorkHalt},
        {stWorkOnIspWait,           evIspFault,          stWorkHaltError},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspISP,           when(&T::check_learning), then(&T::action_evIspReady)},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspSetRef,        when(&T::check_learnt), then(&T::action_evIspReady)},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspISP,           when(&T::check_noResult), then(&T::action_tryAgain)},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspISP,           when(&T::check_strange), then(&T::action_tryAgain)},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspISP,           when(&T::check_verify), then(&T::action_verify)},
        {stWorkOnIspWait,           evIspReady,          stWorkOnIspSend,          then(&T::action_evIspReady)},
        {stWorkOnIspWait,           evStopWork,          stWorkOnIspWaitReset,     then(&T::cancelInspection)},
        {stWorkOnIspSend,           evResultRsp,         stWorkHaltError,          when(&T::check_ResultRsp_fail)},
        {stWorkOnIspSend,           evResultRsp,         stWorkOnIsp,              when(&T::check_repeat), then(&T::action_repeat), leaving(stWorkOnIsp)},
        {stWorkOnIspSend,           evResultRsp,         stWorkOnRunPosData,       then(&T::action_stWorkOnIspSend)},
        {stWorkOnIspSend,           evStopWork,          stWorkOnIspWaitReset,     then(&T::action_stWorkOnIspSend)},
        {stWorkOnIspSetRef,         evDataRsp,           stWorkHaltError,          when(failed<&T::ReferenceData>)},
        {stWorkOnIspSetRef,         evDataRsp,           stWorkOnIspSetSegm,       then(&T::action_evDataRsp)},
        {stWorkOnIspSetRef,         evStopWork,          stWorkOnIspWaitReset},
        {stWorkOnIspSetSegm,        evDataRsp,           stWorkHaltError,          when(failed<&T::SegmentsData>)},
        {stWorkOnIspSetSegm,        evDataRsp,           stWorkOnIspSetFeat,       then(&T::action_evDataRsp)},
        {stWorkOnIspSetSegm,        evStopWork,          stWorkOnIspWaitReset},
        {stWorkOnIspSetFeat,        evDataRsp,           stWorkHaltError,          when(failed<&T::FeatureData>)},
        {stWorkOnIspSetFeat,        evDataRsp,           stWorkOnIspISP,           then(&T::action_evDataRsp)},
        {stWorkOnIspSetFeat,        evStopWork,          stWorkOnIspWaitReset},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}
