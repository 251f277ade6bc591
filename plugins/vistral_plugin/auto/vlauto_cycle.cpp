// The position cycle of the automatic mode. Each pass runs the steps from the saved one until a step waits for an
// answer or an event, which brings the object back into stProcess at the step that it saved.
#include "plugins/vistral_plugin/auto/vlauto.hpp"

#include <cstdlib>

namespace {

namespace Camera = iposdata::VlCamera;
namespace Flash = iposdata::VlFlash;
namespace List = ilistdata::IdxValList;
inline constexpr vorn::Field<std::int32_t> SrcIdx{"SrcIdx"};   ///< a list element's index in the user's list
inline constexpr vorn::Field<std::int32_t> DurTime{"DurTime"}; ///< ms

} // namespace

bool vlauto::listUsable() const {
    for (const auto row : autoList)
        if (row[List::Value] != -1)
            return true;
    return false;
}

void vlauto::enter_stProcess() {
    diagn(".enter_stProcess()\n");
    procResult = Pass::wait;
    if (reqState != On)
        return;
    if (!elementValid) {
        if (step == STEP_GETID_FIRST) {
            // The list was empty from its first element: the mode switches itself off.
            curState = On;
            setRequest(Off);
            procResult = Pass::change;
            return;
        }
        endOfList();
        return;
    }
    while (step <= STEP_START && runStep()) {
    }
}

/// A circuit of the list is complete: the turn goes back to the scheduler.
void vlauto::endOfList() {
    step = STEP_WAIT_ENABLE;
    elementValid = true;
    assigned = false;
    refreshAssignment();
    sent(scpAutoCtrl.schedule(), autoCtrlCode, evAutoCtrlRsp);
    dwellTimer.disarm();
    clockCount = 0;
    procResult = Pass::schedule;
}

/// True when the next step follows in the same pass.
bool vlauto::runStep() {
    switch (step) {
    case STEP_WAIT_ENABLE: return step_waitEnable();
    case STEP_ITERATE: return step_iterate();
    case STEP_GETID_FIRST:
    case STEP_GETID: return step_getId();
    case STEP_GETDATA: return step_getData();
    case STEP_GETTIME: return step_getTime();
    case STEP_SET: return step_set();
    case STEP_MOVE: return step_move();
    case STEP_ARM: return step_arm();
    case STEP_PROCESS: return step_process();
    case STEP_WAIT_CONTINUE: return step_waitContinue();
    case STEP_START: return step_start();
    default: return false;
    }
}

bool vlauto::step_waitEnable() {
    diagn(".->STEP_WAIT_ENABLE\n");
    if (noEnabledClient())
        return false;
    step = STEP_START;
    return true;
}

bool vlauto::step_start() {
    diagn(".->STEP_START\n");
    step = STEP_GETID_FIRST;
    sent(scpAutoList.iter_first(&elementValid), autoListCode, evListRsp);
    return false;
}

bool vlauto::step_getId() {
    diagn(step == STEP_GETID_FIRST ? ".->STEP_GETID_FIRST\n" : ".->STEP_GETID\n");
    allDone = true;
    if (autoListCode != 0) {
        diagn(".->Bad AutoListRsp\n");
        step = STEP_WAIT_ENABLE;
        return true;
    }
    step = STEP_GETDATA;
    sent(scpAutoList.iter_get(&curIdx, &curPosId), autoListCode, evListRsp);
    return false;
}

bool vlauto::step_getData() {
    diagn(".->STEP_GETDATA (PosId=%ld)\n", curPosId);
    if (autoListCode != 0) {
        diagn(".->Bad AutoListRsp\n");
        step = STEP_WAIT_ENABLE;
        return true;
    }
    if (curPosId == -1) {
        diagn(".->Ignoring PosId -1\n");
        step = STEP_ITERATE;
        return true;
    }
    pendingPosIdText = std::to_string(curPosId);
    diagn(".vlauto_query_data(): PosId=%ld\n", curPosId);
    step = STEP_GETTIME;
    PositionStores::Channel* store = positionStore();
    posCamData.clear();
    posFlashData.clear();
    posViewData.clear();
    posImgData.clear();
    sent(store ? store->query_data(curPosId, &posCamData, &posFlashData, &posViewData, &posImgData, {}, {}) : -1,
         posCode, evPosRsp);
    return false;
}

/// The stores are named by the first position number above their range; ids above the last go to the first.
vlauto::PositionStores::Channel* vlauto::positionStore() {
    for (auto& store : mcpPosPort) {
        const long number = std::strtol(store.name.c_str(), nullptr, 0);
        diagn(".->'%s' %d\n", store.name, number);
        if (number > curPosId)
            return &store;
    }
    return mcpPosPort.size() ? &mcpPosPort[0] : nullptr;
}

bool vlauto::step_getTime() {
    diagn(".->STEP_GETTIME (Idx=%ld)\n", curIdx);
    if (const auto row = autoList[autoList.find(List::Idx, curIdx)])
        curIdx = row.tryGet(SrcIdx).value_or(curIdx);
    diagn(".->STEP_GETTIME (SrcIdx=%ld)\n", curIdx);
    if (posCode != 0) {
        diagn(".->Bad PosPortRsp\n");
        step = STEP_ARM;
        return true;
    }
    if (!clients.empty() && !positionConcernsClient()) {
        step = STEP_ITERATE;
        return true;
    }
    autoData.clear();
    step = STEP_SET;
    if (!scpAutoData.isopen()) {
        diagn(".->no scpAutoData connection\n");
        return true;
    }
    sent(scpAutoData.query(curIdx, &autoData), dataCode, evDataRsp);
    return false;
}

bool vlauto::step_set() {
    diagn(".->STEP_SET\n");
    if (dataCode != 0)
        diagn(".->Bad AutoDataRsp\n");
    const std::int32_t dwell = autoData.empty() ? *StdDuration : autoData.tryGet(0, DurTime).value_or(*StdDuration);
    if (!dwellTimer.armed())
        dwellPeriod = dwell;
    diagn(".->DurTime = %ld\n", dwell);
    presetChannel = choosePresetChannel();
    storeToTool();
    overrideStoredValues();
    if (!presetChannel) {
        diagn(".->Bad Channel\n");
        step = STEP_ARM;
        return true;
    }
    stoppedCamData = posCamData;
    step = STEP_MOVE;
    sent(presetChannel->set(posCamData, posFlashData, posViewData, posImgData), presetCode, evPrstRsp);
    QuickPosDspIf.update();
    return false;
}

/// A refused move counts as a failed preset, so that the clients are not told that the cameras stand at the position.
bool vlauto::step_move() {
    diagn(".->STEP_MOVE\n");
    step = STEP_PROCESS;
    if (presetCode != 0) {
        diagn(".->Bad PresetPortRsp\n");
        presetFault = true;
        return true;
    }
    autoState = asMoving;
    spProcessCtrl.cbState();
    return false;
}

bool vlauto::step_process() {
    diagn(".->STEP_PROCESS\n");
    autoState = presetFault ? asFailed : asAtPosition;
    posIdText = presetFault ? vorn::Str() : pendingPosIdText;
    spProcessCtrl.cbState();
    spProcessCtrl.cbPosId();
    if (notifyStopped()) {
        step = STEP_WAIT_CONTINUE;
        return false;
    }
    step = STEP_ARM;
    return true;
}

bool vlauto::step_waitContinue() {
    diagn(".->STEP_WAIT_CONTINUE\n");
    if (waitingList.empty()) {
        step = STEP_ARM;
        return true;
    }
    diagn(".->STEP_WAIT_CONTINUE - NOT READY\n");
    return false;
}

/// The dwell: without a web drive the dwell time alone ends the stop.
bool vlauto::step_arm() {
    diagn(".->STEP_ARM\n");
    step = allDone ? STEP_ITERATE : STEP_GETID;
    if (*NoRemain) {
        dwellTimer.disarm();
        clockCount = 0;
        return true;
    }
    clockCount = scpWeb.isopen() ? 2 : 0;
    dwellTimer.arm(dwellPeriod);
    return false;
}

bool vlauto::step_iterate() {
    diagn(".->STEP_ITERATE\n");
    step = STEP_GETID;
    sent(scpAutoList.iter_next(&elementValid), autoListCode, evListRsp);
    return false;
}

/// The preset of the last camera of the position that `CamPrstAss` assigns to a connected preset.
vlauto::Presets::Channel* vlauto::choosePresetChannel() const {
    Presets::Channel* chosen = nullptr;
    for (const auto camera : posCamData) {
        const vorn::Str key = camera[Camera::SrcKey];
        const auto assigned = std::ranges::find(*CamPrstAss, key, &vorn::Strpair::first);
        if (assigned == CamPrstAss->end())
            continue;
        if (Presets::Channel* channel = mcpPreset.find(assigned->second))
            chosen = channel;
    }
    return chosen;
}

/// From stored to tool coordinates; a camera without both signs gets the empty rectangle.
void vlauto::storeToTool() {
    diagn(".vlauto_store_to_tool_CamData()\n");
    for (auto camera : posCamData) {
        const vorn::Str key = camera[Camera::SrcKey];
        bool fault = false;
        const auto sign = [&](const vorn::Mrcrd& table, const char* name) {
            const Direction direction = directionOf(table, key);
            if (direction.fault != Direction::Fault::none) {
                diagn(".store_to_tool FAULT - parameter %s %s\n", name,
                      direction.fault == Direction::Fault::missing ? "missing" : "range");
                fault = true;
            }
            return direction.sign;
        };
        const std::int16_t kx = sign(*KX, "KX");
        const std::int16_t ky = sign(*KY, "KY");
        camera.set(Camera::CamRect,
                   fault ? vorn::Drect{0, 0, 0, 0} : productToMachine(camera[Camera::CamRect], kx, ky, *SheetOffsX));
    }
}

void vlauto::overrideStoredValues() {
    diagn(".vlauto_override_CamData()\n");
    for (auto camera : posCamData) {
        const vorn::Str key = camera[Camera::SrcKey];
        if (const auto stored = storedIris[storedIris.find(Camera::SrcKey, key)]) {
            camera.set(Camera::Iris, stored[Camera::Iris]);
            diagn(".->SrcKey %s, Iris %f\n", key, stored[Camera::Iris]);
        }
    }
    diagn(".vlauto_override_FlashData()\n");
    for (auto flash : posFlashData)
        for (const auto stored : storedFlash)
            if (stored[Flash::SrcKey] == flash[Flash::SrcKey] && stored[Flash::Name] == flash[Flash::Name]) {
                flash.set(Flash::Intensity, stored[Flash::Intensity]);
                diagn(".->SrcKey %s, Name %s, Intensity %f\n", stored[Flash::SrcKey], stored[Flash::Name],
                      stored[Flash::Intensity]);
            }
}
