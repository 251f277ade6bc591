// The position data of the automatic sequencer: walks the automatic list, reads each position's data from the
// position-data server whose channel covers its number, and prepares the preset of the position's camera.
#include "platform/vorn/fsm/tables.hpp"
#include "plugins/dov_plugin/auto/dovauto.hpp"

void dovauto::posDataTrace() const {
    diagn(".[PosDataFsm]enter_%s()\n", posDataFsm.stateName());
}

void dovauto::resetCounters() {
    repeats = 0;
    tries = 1;
    verifies = 0;
}

void dovauto::enter_stPosDataFirst() {
    posDataTrace();
    posDataReady = false;
}

void dovauto::enter_stPosDataBegin() {
    posDataTrace();
    resetCounters();
    AutoList.iter_first(&iterValid);
}

void dovauto::enter_stPosDataGetId() {
    posDataTrace();
    AutoList.iter_get(&listIndex, &keyId);
}

void dovauto::enter_stPosDataGetData() {
    diagn(".[PosDataFsm]enter_stPosDataGetData(): PosId=%ld\n", keyId);
    std::vector<vorn::Str> names;
    for (const auto& channel : PosPort) {
        names.push_back(channel.name);
        diagn(".->'%s' %d\n", channel.name, dovgeometry::channelNumber(channel.name));
    }
    const std::optional<size_t> chosen = dovgeometry::positionDataChannel(names, keyId);
    diagn(".dovauto_query_data(): PosId=%ld\n", keyId);
    cameras.clear();
    flashData.clear();
    views.clear();
    pictures.clear();
    if (!chosen || PosPort[*chosen].query_data(keyId, &cameras, &flashData, &views, &pictures, nullptr, nullptr) < 0) {
        posStatus = -1;
        toPosData(evPosRsp);
    }
}

void dovauto::enter_stPosDataIterate() {
    posDataTrace();
    resetCounters();
    AutoList.iter_next(&iterValid);
}

void dovauto::action_convert_deliver() {
    diagn(".[PosDataFsm]action_convert_deliver()\n");
    using namespace dovgeometry;
    m_SrcKey = views.get(0, iposdata::ViewBuf::SrcKey);
    resultRect = cameras.get(0, CameraDef::CamRect);
    diagn(".->m_SrcKey=%s\n", m_SrcKey);
    for (size_t row = 0; row < cameras.size(); ++row) {
        const vorn::Str srcKey = cameras.get(row, CameraDef::SrcKey);
        const Directions directions = directionsOf(*KX, *KY, srcKey);
        if (directions.x == 0)
            diagn(".dovauto_xstore_to_xtool FAULT - dir_e = %i\n", 0);
        if (directions.y == 0)
            diagn(".dovauto_ystore_to_ytool FAULT - dir_e = %i\n", 0);
        cameras.set(row, CameraDef::CamRect,
                    storeToTool(cameras.get(row, CameraDef::CamRect), directions, *SheetOffsX));
    }
    // Test noise and drift, each centre traced as it moves.
    const auto traceMoves = [this](const vorn::Mrcrd& before, const char* name) {
        for (size_t row = 0; row < cameras.size(); ++row) {
            const vorn::Drect from = before.get(row, CameraDef::CamRect), to = cameras.get(row, CameraDef::CamRect);
            diagn(".dovauto_add_%s(): x %lf -> %lf\n", name, (from.x0 + from.x1) / 2, (to.x0 + to.x1) / 2);
            diagn(".dovauto_add_%s(): y %lf -> %lf\n", name, (from.y0 + from.y1) / 2, (to.y0 + to.y1) / 2);
        }
    };
    if (*NoiseX > noiseThreshold || *NoiseY > noiseThreshold) {
        const vorn::Mrcrd before = cameras;
        addNoise(cameras, *NoiseX, *NoiseY, noise);
        traceMoves(before, "noise");
    }
    if (*Drift) {
        const vorn::Mrcrd before = cameras;
        addDrift(cameras, driftOffset);
        traceMoves(before, "drift");
    }
    for (const IrisChoice& choice : setIris(cameras, flashData, *DovCamera)) {
        if (!choice.found) {
            diagn(".dovauto_set_iris(): FAILED for key %s!\n", choice.srcKey);
            continue;
        }
        diagn(".dovauto_set_iris(): found key %s!\n", *choice.found);
        diagn(".dovauto_set_iris(): iris=%lf\n", choice.iris);
    }
    if (!viewSizeOf(*ViewSize, m_SrcKey))
        diagn(".dovauto_build_PresetPos: FAIL - ViewSize missing\n");
    positions = presetPositions(cameras, m_SrcKey, dims(), *ViewSize);
    // Without a record of the camera neither list belongs to this position.
    flashes = positions.empty() ? vorn::Mrcrd(ipreset::rdfPresetDef()) : presetFlashes(flashData, m_SrcKey);
    for (size_t row = 0; row < flashes.size(); ++row)
        diagn(".->%s = %lf\n", flashes.get(row, Preset::Dim), flashes.get(row, Preset::Pos));
    const Presets::Channel* channel = presetChannel();
    if (!channel || !channel->data.ready)
        return deliver_evPosDataFault();
    posDataReady = true;
    diagn(".deliver_evPosDataReady()\n");
    toWork(evPosDataReady);
}

void dovauto::deliver_evPosDataFault() {
    diagn(".deliver_evPosDataFault()\n");
    toWork(evPosDataFault);
}

void dovauto::deliver_evPosDataListEnd() {
    diagn(".deliver_evPosDataListEnd()\n");
    toWork(evPosDataListEnd);
}

void dovauto::deliver_evResetAck() {
    diagn(".deliver_evResetAck()\n");
    clearReferenceLists();
    evtResetAck.trigger();
    toWork(evPosDataListEnd);
}

vorn::Tables dovauto::posDataTables() {
    using namespace vorn::rows;
    using T = dovauto;
    constexpr auto trace = [](T& object) { object.posDataTrace(); };
    // clang-format off
    static constexpr StateRow<T, PosDataState> states[] = {
        {stPosDataFsm,       top,          initial(stPosDataFirst)},
        {stPosDataFirst,     stPosDataFsm, leaf,                    &T::enter_stPosDataFirst},
        {stPosDataBegin,     stPosDataFsm, leaf,                    &T::enter_stPosDataBegin},
        {stPosDataGetId,     stPosDataFsm, leaf,                    &T::enter_stPosDataGetId},
        {stPosDataGetData,   stPosDataFsm, leaf,                    &T::enter_stPosDataGetData},
        {stPosDataReady,     stPosDataFsm, leaf,                    trace},
        {stPosDataIterate,   stPosDataFsm, leaf,                    &T::enter_stPosDataIterate},
        {stPosDataResetWait, stPosDataFsm, leaf,                    trace},
    };
    static constexpr Transition<T, PosDataState> transitions[] = {
        {stPosDataFsm,       evInit,         stPosDataFsm,       then(&T::deliver_evResetAck)},
        {stPosDataFirst,     evPosDataNext,  stPosDataBegin},
        {stPosDataFirst,     evReset,        internal,           then(&T::deliver_evResetAck)},
        {stPosDataBegin,     evListRsp,      stPosDataReady,     when(&T::check_ListRsp_fail), then(&T::deliver_evPosDataFault)},
        {stPosDataBegin,     evListRsp,      stPosDataReady,     when(&T::check_noElement), then(&T::deliver_evPosDataFault)},
        {stPosDataBegin,     evListRsp,      stPosDataGetId},
        {stPosDataBegin,     evReset,        stPosDataResetWait},
        {stPosDataGetId,     evListRsp,      stPosDataReady,     when(&T::check_ListRsp_fail), then(&T::deliver_evPosDataFault)},
        {stPosDataGetId,     evListRsp,      stPosDataGetData},
        {stPosDataGetId,     evReset,        stPosDataResetWait},
        {stPosDataGetData,   evPosRsp,       stPosDataReady,     when(&T::check_PosRsp_fail), then(&T::deliver_evPosDataFault)},
        {stPosDataGetData,   evPosRsp,       stPosDataReady,     then(&T::action_convert_deliver)},
        {stPosDataGetData,   evReset,        stPosDataResetWait},
        {stPosDataReady,     evPosDataNext,  stPosDataIterate},
        {stPosDataReady,     evReset,        stPosDataFirst,     then(&T::deliver_evResetAck)},
        {stPosDataIterate,   evListRsp,      stPosDataReady,     when(&T::check_ListRsp_fail), then(&T::deliver_evPosDataFault)},
        {stPosDataIterate,   evListRsp,      stPosDataFirst,     when(&T::check_noElement), then(&T::deliver_evPosDataListEnd)},
        {stPosDataIterate,   evListRsp,      stPosDataGetId},
        {stPosDataIterate,   evReset,        stPosDataResetWait},
        {stPosDataResetWait, evListRsp,      stPosDataFirst,     then(&T::deliver_evResetAck)},
        {stPosDataResetWait, evPosRsp,       stPosDataFirst,     then(&T::deliver_evResetAck)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}
