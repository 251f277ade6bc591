#include "plugins/vistral_plugin/quick/vlquickstore.hpp"

#include "plugins/common/monitor/storable.hpp"

#include <algorithm>

namespace quick {

namespace {

namespace Element = ilistdata::IdxValList;
constexpr vorn::Field<std::int32_t> Value{"Value"};

} // namespace

Str vlquickstore::iconText(int slot) {
    if (!*MasterMode)
        return iconTexts[slot] = *QuickPos;
    if (const auto row = (*ActiConfig)[ActiConfig->find(ActiConfig::Id, slotKey(slot))])
        iconTexts[slot] = row[ActiConfig::Mode];
    return iconTexts[slot];
}

Str vlquickstore::storeMode(int slot) const {
    if (const auto row = (*ActiConfig)[ActiConfig->find(ActiConfig::Id, slotKey(slot))])
        return row[ActiConfig::Mode];
    diagn(".vlquickstore_getMode() Error no Mode for Nbr: %i found default:\n", slot);
    return *QuickPos;
}

bool vlquickstore::isMasterMode(const Str& mode) const {
    return mode == *MasterLeft || mode == *MasterTop || mode == *MasterRight || mode == *MasterBot;
}

bool vlquickstore::PosIsMaster() {
    slotMode = storeMode(workingSlot);
    return *MasterMode && isMasterMode(slotMode);
}

void vlquickstore::Quick_storeIf_onActivate(int slot) {
    selectedSlot = std::int16_t(slot);
    auto* display = channelOf(mcpDisplay, *CamMonAss, selectedCamera);
    auto* preset = channelOf(mcpPosPrst, *CamPrstAss, selectedCamera);
    if (!display || !preset) {
        diagn(".store() channel fail\n");
        return;
    }
    displayInUse = display;
    presetInUse = preset;
    fsm_event(evStore);
}

void vlquickstore::Quick_gotoIf_onActivate(int slot) {
    selectedSlot = std::int16_t(slot);
    // Without a mode of its own the slot keeps the mode of the previous goto.
    if (!*MasterMode)
        slotMode = *QuickPos;
    else if (const auto row = (*ActiConfig)[ActiConfig->find(ActiConfig::Id, slotKey(slot))])
        slotMode = row[ActiConfig::Mode];
    if (slotFlags[slot] != 0)
        fsm_event(evGoto);
}

/// Whether the selected camera's monitor shows only cameras whose pictures may be stored, and its split mode.
void vlquickstore::set_Srclist() {
    const auto shown = monitor::shownBy(channelOf(mcpDisplay, *CamMonAss, selectedCamera));
    if (!shown) {
        storeAllowed = false;
        return;
    }
    storeAllowed = true;
    Str last;
    for (const auto& [arrangement, source] : shown->sources) {
        diagn(".mcpMix_cbSrclist first: %s second: %s\n", arrangement, source);
        last = arrangement;
        if (shown->barred(source, *AllowStoreSrc)) {
            storeAllowed = false;
            break;
        }
    }
    m_splitmode = last;
}

void vlquickstore::applyToolEnabling() {
    for (int slot = 1; slot <= slotCount; ++slot)
        tools[slot]->gotoIf.enable(storeAllowed);
    for (int slot = 1; slot <= slotCount; ++slot)
        tools[slot]->storeIf.enable(storeAllowed);
}

void vlquickstore::disableTools() {
    for (int slot = 1; slot <= slotCount; ++slot) {
        tools[slot]->gotoIf.enable(false);
        tools[slot]->storeIf.enable(false);
    }
}

void vlquickstore::set_Actis() {
    for (int slot = 1; slot <= slotCount; ++slot) {
        tools[slot]->dspIf.update();
        tools[slot]->iconIf.update();
    }
}

void vlquickstore::scpCopCtrl_cbProcLevel() {
    if (!scpCopCtrl.concerns(process))
        return;
    procLevel = process.level();
    diagn(".scpCopCtrl_cbProcLevel(): %d\n", procLevel);
    if (operational)
        applyToolEnabling();
}

void vlquickstore::scpCopCtrl_cbNotify() {
    const auto& notice = scpCopCtrl.notice();
    diagn(".scpCopCtrl_cbNotify() m_cbbuf.m_data=%s\n", notice.Text);
    if (notice.Handle == camSelHandle) {
        selectedCamera = notice.Text;
        set_Srclist();
        if (operational)
            applyToolEnabling();
        diagn(".scpCopCtrl_cbNotify() selcam=%s\n", selectedCamera);
    } else if (notice.Handle == splitSelHandle) {
        m_splitmode = notice.Text;
    }
}

bool vlquickstore::attr_check() {
    if (!vistral::namesChannels(mcpDisplay.pairs().next(), CamMonAss.next())) {
        diagn(".check_cfg() monport failed\n");
        return false;
    }
    if (!vistral::namesChannels(mcpPosPrst.pairs().next(), CamPrstAss.next())) {
        diagn(".check_cfg() prstport failed\n");
        return false;
    }
    return true;
}

/// An update destroys the channels that are no longer listed; a sequence that used one of them then fails.
void vlquickstore::attr_preupd() {
    if (mcpPosPrst.pairs().changed())
        presetInUse = nullptr;
    if (mcpDisplay.pairs().changed())
        displayInUse = nullptr;
    if (mcpGrab.pairs().changed())
        grabInUse = nullptr;
}

void vlquickstore::attr_postupd() {
    const Mrcrd& now = *ActiConfig;
    const Mrcrd& before = ActiConfig.previous();
    if (ActiConfig.changed() && now.size() == before.size()) {
        for (std::size_t i = 0; i < now.size(); ++i) {
            const Str oldMode = before.get(i, ActiConfig::Mode);
            const Str newMode = now.get(i, ActiConfig::Mode);
            diagn(".vlquickstore_checkConfiguration() Mode old: %s Mode new: %s\n", oldMode, newMode);
            if (oldMode == newMode)
                continue;
            int slot = 0;
            for (int n = 1; n <= slotCount; ++n)
                if (now.get(i, ActiConfig::Id) == slotKey(n))
                    slot = n;
            const std::int32_t position = slot == 0 ? -1 : slotPositions[slot];
            if (position == -1)
                continue;
            if (isMasterMode(newMode) || isMasterMode(oldMode)) {
                deleteList.push_back(position);
                diagn("._checkConfiguration() dellist(%ld)=%ld\n", i, position);
            } else if (oldMode == *QuickPos) {
                checkList.push_back(position);
                diagn("._checkConfiguration() chklist(%ld)=%ld\n", i, position);
            }
        }
    }
    if (!deleteList.empty() || !checkList.empty()) {
        configChanged = true;
        diagn(".__vlquickstore_attr_postupd() evConfDel thrown\n");
        fsm_event(evConfDel);
    } else {
        diagn(".__vlquickstore_attr_postupd() vlquicksore_set_Actis called\n");
    }
    set_Actis();
}

void vlquickstore::enter_stRegisterWait() {
    quickListChanged = false;
    slotFlags.fill(0);
    slotPositions.fill(-1);
    // Entries beyond the twelfth have no slot.
    for (std::size_t slot = 1; slot <= slotCount && slot <= quickList.size(); ++slot) {
        const std::int32_t posId = quickList.get(slot - 1, Element::Value);
        diagn(".vlquickstore_check_List poslist posid: %i\n", posId);
        if (posId < 0)
            continue;
        slotFlags[slot] = 1;
        slotPositions[slot] = posId;
    }
    operational = true;
    applyToolEnabling();
    set_Actis();
}

void vlquickstore::enter_stChkMainList() {
    mainListChanged = false;
    diagn(".enter_stChkMainList() size of m_mainlist: %i\n", mainList.size());
    bool missing = false;
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (slotPositions[slot] < 0)
            continue;
        if (mainList.contains(Element::Value, slotPositions[slot])) {
            diagn(".enter_stChkMainList() posid: %i found\n", slotPositions[slot]);
            continue;
        }
        diagn(".enter_stChkMainList() posid: %i not found\n", slotPositions[slot]);
        slotFlags[slot] = 0;
        slotPositions[slot] = -1;
        missing = true;
    }
    for (int slot = 1; slot <= slotCount; ++slot) {
        if (!quickList.contains(Element::Value, slotPositions[slot])) {
            diagn(".enter_stChkMainList() posid: %i not found in QuickList\n", slotPositions[slot]);
            diagn(".enter_stChkMainList() vlquickstore_storeList(self) called\n");
            quickListChanged = true;
            return;
        }
    }
    quickListChanged = missing;
    if (!missing)
        diagn(".enter_stChkMainList() vlquickstore_storeList(self) not called\n");
}

void vlquickstore::enter_stStoreNewList() {
    quickListChanged = false;
    for (int slot = 1; slot <= slotCount; ++slot)
        quickListToWrite.set(std::size_t(slot - 1), Value, slotPositions[slot]);
    if (scpListData.list_store(quickListToWrite) < 0)
        fsm_event(evFlt);
}

void vlquickstore::enter_stConfDel() {
    configChanged = false;
    const std::int32_t position = deleteList.back();
    deleteList.pop_back();
    if (scpPosData.erase_data(position) < 0)
        fsm_event(evFlt);
}

void vlquickstore::enter_stChkSplitScr() {
    newPosition = checkList.back();
    checkList.pop_back();
    viewData.clear();
    if (scpPosData.query_data(newPosition, &camData, &flashData, &viewData, {}, {}, &dscrData) < 0)
        fsm_event(evFlt);
}

void vlquickstore::leave_stChkSplitScr() {
    configChanged = false;
    Str name;
    if (!viewData.empty()) {
        name = viewData.get(0, iposdata::ViewBuf::ViewName);
        diagn(".leave_stChkSplitScr ViewName: %s\n", name);
    }
    if (name != "winFull" && name != "splFull") {
        deleteList.push_back(newPosition);
        diagn(".leave_stChkSplitScr() dellist(%ld)=%ld\n", deleteList.size() - 1, newPosition);
    }
}

} // namespace quick
