/*
 * Connects the operator panel, the process control notices and the registered listeners with the
 * state machine of the tool. Handlers check whether an action is possible now, record it in flags
 * such as storeInProgress and gotoRequested, and then raise an event; the flags come first because
 * the states read them. Process levels decide what the operator may do, and a lost level cancels a
 * running store or goto and drops the selection. UpdateIacts derives the enabled state of the
 * buttons from these flags, the levels and the selection, so it follows a change to them.
 * Listeners hold a mirror of the reference list, which is refreshed before they are notified.
 */
#include "plugins/colmeas_plugin/reference/cmreferencetool.hpp"
#include "plugins/colmeas_plugin/tables.hpp"
#include "plugins/common/monitor/storable.hpp"

#include <algorithm>

namespace colmeas {

// Reads storeAllowed, gotoLevel and the browser selection as they stand, so callers change those
// first.
void cmreferencetool::UpdateIacts() {
    // With a RefLimit of 10, the tenth reference can still be stored at a size of 9; at 10 the
    // buttons are disabled.
    const bool store = storeAllowed && std::int64_t(refs.size()) < *RefLimit;
    CmStorePosIf.enable(store);
    CmStorePosCancelIf.enable(store);
    updateRepeatDisplays();
    const bool selection = browser.client.hasSelection();
    const bool mayMove = selection && gotoLevel == icopctrl::Level::lvRun;
    DeletePosIf.enable(selection);
    ImpressionIf.enable(selection && scpDataMap.isopen());
    GotoPosIf.enable(mayMove);
    UpdatePosIf.enable(mayMove);
    BrowseIf.enable(!storeInProgress && !gotoRequested);
}

void cmreferencetool::updateRepeatDisplays() {
    for (RepeatMode& mode : repeats)
        mode.display->update();
}

void cmreferencetool::disableAll() {
    for (vorn::PanelElement* element : std::initializer_list<vorn::PanelElement*>{
             &BrowseIf, &CmStorePosIf, &CmStorePosCancelIf, &UpdatePosIf, &GotoPosIf, &DeletePosIf, &ImpressionIf})
        element->enable(false);
    for (RepeatMode& mode : repeats)
        mode.activator->enable(false);
}

// Raises no event itself; a caller that wants the state machine to react raises evCancel
// afterwards. The flag stays set until set_AttFalse.
void cmreferencetool::cancelStore() {
    cancelRequested = true;
    storeInProgress = false;
    refreshStoreState();
}

void cmreferencetool::action_runFailed() {
    diagn(".action_runFailed()\n");
    storeInProgress = false;
    gotoRequested = false;
    refreshStoreState();
}

// The result is kept in storeAllowed, which UpdateIacts reads, so this has to run again when the
// selected camera or its sources change.
void cmreferencetool::check_Srclist() {
    storeAllowed = monitor::storable(channelOf(mcpDisplay, *CamMonAss, camSel.camera()), *AllowStoreSrc);
}

// The coordination

void cmreferencetool::scpCopCtrl_cbNotify() {
    if (!camSel.notified(scpCopCtrl))
        return;
    diagn(".scpCopCtrl_cbNotify() selcam=%s\n", camSel.camera());
    sourcesChanged();
}

// storeAllowed is refreshed even while the tool is not operational, so the next UpdateIacts finds
// a current value.
void cmreferencetool::sourcesChanged() {
    check_Srclist();
    if (operational)
        UpdateIacts();
}

void cmreferencetool::levelCancel() {
    cancelStore();
    // Deselecting comes before UpdateIacts, which would otherwise leave the buttons for a selected
    // reference enabled.
    browser.client.SelectAll(false);
    BrowseIf.state();
    UpdateIacts();
    fsm_event(evCancel);
}

// Handles a changed level of the goto process or of a monitor process; notices about other
// processes end at the monitor test. A lost goto level cancels only a requested goto, a lost
// monitor level cancels in any case.
void cmreferencetool::scpCopCtrl_cbProcLevel() {
    const std::int16_t level = scpCopCtrl.notice().Level;
    const bool isGoto = scpCopCtrl.concerns(gotoProcess);
    if (isGoto) {
        diagn(".scpCopCtrl_cbProcLevel: m_GotoProc_Level %d -> %d\n", gotoLevel, level);
        gotoLevel = level;
        if (level == icopctrl::Level::lvNone && gotoRequested)
            levelCancel();
    } else {
        bool monitor = false;
        // Start value and upper bound in one: levels 2 and 1 give 1, and with no channel below 2
        // the result stays 2.
        std::int16_t lowest = 2;
        for (Display& channel : mcpDisplay) {
            monitor = monitor || scpCopCtrl.concerns(channel.data.process);
            lowest = std::min(lowest, channel.data.process.level());
        }
        if (!monitor)
            return;
        // Taken over all channels, not just the one in the notice; the browser handlers ignore
        // selections while it is lvNone.
        lowestLevel = lowest;
        if (level == icopctrl::Level::lvNone) {
            diagn(".scpCopCtrl_cbProcLevel: lvNone\n");
            levelCancel();
        }
    }
    // During a delete a monitor notice only updates lowestLevel and, at lvNone, cancels.
    if (!isGoto && deleteStarted)
        return;
    // The event makes sense only with a picture to show, hence the test for a selection; after
    // levelCancel there is none left.
    if (browser.client.hasSelection() && !deleteStarted) {
        levelChanged = true;
        fsm_event(evProcLevel);
    }
    if (operational)
        UpdateIacts();
}

void cmreferencetool::scpCopCtrl_cbProcRun() {
    const std::int16_t level = scpCopCtrl.notice().Level;
    // Recorded before the level is tested, so a refused run is also reflected in gotoLevel.
    if (scpCopCtrl.concerns(gotoProcess))
        gotoLevel = level;
    if (level != icopctrl::Level::lvRun) {
        levelCancel();
        return;
    }
    // A channel that has meanwhile left chnWait, for instance because it is no longer wanted, is
    // not pulled back into the query.
    for (Display& channel : mcpDisplay)
        if (scpCopCtrl.concerns(channel.data.process) && channel.data.state == MonitorChannel::chnWait) {
            diagn(".->Channel %s ProcRun\n", channel.name);
            moveChannel(channel, MonitorChannel::chnQuery);
        }
    // Set before the event, so that the state machine already sees the grant while it handles
    // evCopRun.
    runGranted = true;
    fsm_event(evCopRun);
}

void cmreferencetool::scpCopCtrl_cbRespond(std::int16_t status) {
    diagn(".scpCopCtrl_cbRespond() %d\n", status);
    copStatus = status;
    for (Display& channel : mcpDisplay) {
        // Compared by address. When the request was for gotoProcess, no channel matches and no
        // monitor state changes.
        if (currentProcess != &channel.data.process)
            continue;
        // Only a failure ends the wait here; after a success the channel stays in chnWait until
        // scpCopCtrl_cbProcRun reports the run. A halt leads to idle whatever its status.
        if (channel.data.state == MonitorChannel::chnWait && status < 0)
            moveChannel(channel, MonitorChannel::chnIdle);
        else if (channel.data.state == MonitorChannel::chnHalt)
            moveChannel(channel, MonitorChannel::chnIdle);
    }
    if (status < 0)
        monitorProcess = false;
    fsm_event(evCopRsp);
}

// Panel handlers

void cmreferencetool::CmStorePosIf_onActivate() {
    diagn(".CmStorePosIf_onActivate()\n");
    if (storeInProgress || gotoLevel != icopctrl::Level::lvRun)
        return;
    storeDisplay = channelOf(mcpDisplay, *CamMonAss, camSel.camera());
    storePreset = channelOf(mcpPreset, *CamPrstAss, camSel.camera());
    // The camera needs both a display and a preset channel. storeInProgress is still false here,
    // so returning leaves nothing to undo.
    if (!storeDisplay || !storePreset) {
        diagn(".CmStorePosIf_onActivate()- chn fail\n");
        return;
    }
    // Must be set before evSavePos, because enter_stQueryPos refuses to query without it.
    storeInProgress = true;
    refreshStoreState();
    fsm_event(evSavePos);
}

void cmreferencetool::CmStorePosCancelIf_onActivate() {
    diagn(".CmStorePosCancelIf_onActivate()\n");
    if (!storeInProgress)
        return;
    cancelStore();
    fsm_event(evCancel);
}

void cmreferencetool::GotoPosIf_onActivate() {
    diagn(".GotoPosIf_onActivate()\n");
    gotoRequested = true;
    // Taken before the selection is cleared, since enter_stGetPosData later finds the reference
    // through currentItem.
    currentItem = browser.client.GetLastSelected().value_or(Str{});
    browser.client.SelectAll(false);
    BrowseIf.state();
    fsm_event(evSelect);
}

// Applies the mode to the selected entries in memory; evUpdDataMap then has them stored. Choosing
// the mode that is already active does nothing.
void cmreferencetool::RepeatIf_onActivate(RepeatMode& mode) {
    diagn(".%sIf_onActivate()\n", mode.name);
    if (**mode.text == activeRepeat)
        return;
    activeRepeat = **mode.text;
    updateRepeatDisplays();
    const Mstr selected = browser.client.GetSelectedRef();
    for (BrowserEntry& entry : browser.entries)
        if (std::ranges::find(selected, entry.itemName) != selected.end()) {
            entry.repeat = activeRepeat;
            diagn(".setRepeat(): Repeat(%s)=%s\n", entry.itemName, activeRepeat);
        }
    BrowseIf.value();
    fsm_event(evUpdDataMap);
}

// Shows the repeat mode shared by the selected entries: "A" and "A" give "A", while "A" and "B",
// or no selection, give an empty text.
void cmreferencetool::set_selRepeat() {
    Mstr found;
    for (auto id = browser.client.GetFirstSelected(); id; id = browser.client.GetNextSelected())
        for (const BrowserEntry& entry : browser.entries)
            if (entry.sheetText == *id)
                found.push_back(entry.repeat);
    // With nothing found the predicate is not called, so front() is not evaluated on an empty
    // list.
    const bool differ = std::ranges::any_of(found, [&](const Str& repeat) { return repeat != found.front(); });
    activeRepeat = found.empty() || differ ? Str{} : found.front();
    diagn(".set_selRepeat(): %s\n", activeRepeat);
    updateRepeatDisplays();
}

// Answers a query for one of three tables. Item and rectangle rows are answered at once, pictures
// only after their thumbnails have been loaded.
void cmreferencetool::BrowseIf_onQryValue(const PanelSession& panel, const Mstr& items, const Str& table,
                                          Mrcrd& answer) {
    diagn(".BrowseIf_onQryValue() %s\n", table);
    if (table == *ItemTbl) {
        browser.itemRows(
            items, {*SheetW, *SheetH}, true,
            [this](const BrowserEntry& entry) {
                // The position id is kept as text in the entry; strtol yields 0 if it holds no
                // number.
                return refs.atPosition(std::int32_t(std::strtol(entry.posId.c_str(), nullptr, 10)));
            },
            [this](const Str& name) { diagn(".Das Objekt nicht gefunden: %s\n", name); }, answer);
        return panel.respond(answer);
    }
    if (table == *RectTbl) {
        static constexpr vorn::Field<vorn::Drect> Rect{"Rect"};
        static constexpr vorn::Field<Str> Side{"Side"}, Type{"Type"};
        answer.resize(items.size() * 4);
        // Counts written rows, not items, so an unknown item leaves no gap. Three known items fill
        // rows 0 to 5 of the 12.
        std::size_t filled = 0;
        for (const Str& item : items) {
            const BrowserEntry* entry = browser.byItem(item);
            if (!entry)
                continue;
            for (const auto& [rect, side] :
                 {std::pair{entry->rect1, entry->side1}, std::pair{entry->rect2, entry->side2}}) {
                answer.set(filled, vorn::ItemName, item);
                answer.set(filled, Rect, rect);
                answer.set(filled, Side, side);
                answer.set(filled, Type, Str("typelive"));
                ++filled;
            }
        }
        return panel.respond(answer);
    }
    if (table == *ImageTbl) {
        // Kept parallel to items: an unknown item gets an empty id instead of being left out,
        // which would shift the ids after it.
        Mstr posIds;
        for (const Str& item : items) {
            const BrowserEntry* entry = browser.byItem(item);
            posIds.push_back(entry ? entry->posId : Str{});
        }
        thumbs.keep(panel, items, posIds);
        return fsm_event(evThumb);
    }
    panel.respond(-1); // a table that this browser does not know
}

// A click that is ignored, because a level is missing or a store is running, is still answered
// with 0.
void cmreferencetool::BrowseIf_onSelect(const PanelSession& panel, const Str& item) {
    diagn(".BrowseIf_onSelect() %s\n", item);
    if (lowestLevel != icopctrl::Level::lvNone && !storeInProgress) {
        browser.client.ToggleSelection(item);
        set_selRepeat();
        BrowseIf.state();
        UpdateIacts();
    }
    panel.respond(0);
}

void cmreferencetool::BrowseIf_onSelectAll(const PanelSession& panel, bool selected) {
    diagn(".BrowseIf_onSelectAll() %d\n", selected);
    if (lowestLevel != icopctrl::Level::lvNone) {
        browser.client.SelectAll(selected);
        set_selRepeat();
        BrowseIf.state();
        UpdateIacts();
    }
    panel.respond(0);
}

void cmreferencetool::BrowseIf_onClear() {
    diagn(".BrowseIf_onClear()\n");
    browser.client.SelectAll(false);
    BrowseIf.state();
    UpdateIacts();
    // Clearing the selection is always possible; only a running store also has to be cancelled.
    if (!storeInProgress)
        return;
    cancelStore();
    fsm_event(evCancel);
}

// The list of the references

Mrcrd cmreferencetool::protocolList() const {
    namespace Row = tables::ProtocolData;
    Mrcrd list(tables::rdfProtocolData());
    for (const ColourReference& ref : refs)
        list.append()
            .set(Row::RefId, ref.refId)
            .set(Row::Date, ref.date)
            .set(Row::Time, ref.time)
            .set(Row::AlignQuality, ref.alignQuality)
            .set(Row::ModelDefined, ref.modelDefined);
    return list;
}

// Registering again replaces the client's earlier buffer. The mirror is filled before the
// response, so the client can read the list as soon as it is answered.
void cmreferencetool::spControl_register(const vorn::cltpctxt& client, const vorn::Buffer<Mrcrd>& buffer) {
    Mrcrd* mirror = buffer.get();
    if (!mirror)
        return client.respond(-1);
    listeners.insert_or_assign(client, buffer);
    *mirror = protocolList();
    client.respond(0);
}

// The list is built once and copied to each listener before its notification. A listener whose
// buffer yields no pointer is passed over but stays registered.
void cmreferencetool::send_cbChange() {
    const Mrcrd list = protocolList();
    for (auto& [client, buffer] : listeners)
        if (Mrcrd* mirror = buffer.get()) {
            *mirror = list;
            spControl.cbChg(client);
        }
}

} // namespace colmeas
