/*
 * Runs a position tool as a hierarchical state machine that merges a quick list, the stored
 * positions and an automatic list with dwell times. Port callbacks copy delivered data into
 * working members, set a change flag and post an event; the transition table then decides what
 * happens. Registration comes first, one port after another, and only then does the operational
 * part load quick entries, stored positions and the automatic list in that order before it rests
 * in stIdle. User actions start from stIdle too, so loading, storing and deleting do not overlap.
 * Changes that arrive meanwhile stay in flags until the machine is idle again.
 */
#include "plugins/vistral_plugin/postool/vlpostool.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace postools {

namespace {

namespace Element = ilistdata::IdxValList;

} // namespace

// The callbacks do no work of their own beyond storing a result and posting an event, so the
// sequence stays in the state table. The three ports are optional, and code that depends on them
// asks isopen() first. AutoOrderIf and RemainTimeIf start disabled and stay so until UpdateIacts()
// finds scpAutoList open.
vlpostool::vlpostool()
    : scpQuickList(this, "scpQuickList", optional,
                   {.cbRespond =
                        [this](std::int16_t status) {
                            diagn(".scpQuickList_cbRespond() %d\n", status);
                            // Stored before the event is posted, so that a guard evaluated for
                            // evQuickListRsp sees this status and not the one of an earlier
                            // response.
                            quickStatus = status;
                            fsm_event(evQuickListRsp);
                        },
                    .cbListChange =
                        [this] {
                            // The port was registered with quickDelivered as its buffer, while the
                            // loading steps read quickList. Copying here means they see a delivery
                            // only after the port has reported it.
                            quickList = quickDelivered;
                            // evListChange has a row only in stIdle. When the event arrives during
                            // another sequence, this flag is what remains of the change until
                            // enter_stLoadQuickBegin() clears it.
                            quickChanged = true;
                            fsm_event(evListChange);
                        }}),
      scpAutoList(this, "scpAutoList", optional,
                  {.cbRespond =
                       [this](std::int16_t status) {
                           diagn(".scpAutoList_cbRespond() %d\n", status);
                           // enter_stAutoListReg() sets the same member to -1 when registration is
                           // refused, so the response rows handle both cases alike.
                           autoStatus = status;
                           fsm_event(evAutoListRsp);
                       },
                   .cbListChange =
                       [this] {
                           // Must come before the event: stIdle answers evAutoListChange by
                           // loading the automatic list, which has to find the new content.
                           autoList = autoDelivered;
                           autoChanged = true;
                           // The event has two meanings. In stIdle it starts a load of the
                           // automatic list; in stAddNewQuick and stAutoInsertWaitList it is the
                           // sign that an insert has reached the list, and the sequence goes on to
                           // the dwell time.
                           fsm_event(evAutoListChange);
                       }}),
      scpAutoData(this, "scpAutoData", optional,
                  {.cbRespond =
                       [this](std::int16_t status) {
                           diagn(".scpAutoData_cbRespond() %d\n", status);
                           autoDataStatus = status;
                           // Reads and writes of the automatic data share this one response event,
                           // so its meaning depends on the state that is waiting: stLoadAuto takes
                           // it as loaded data, stAutoInsertRemainTime has no row for it.
                           fsm_event(evAutoDataRsp);
                       }}),
      AutoOrderIf(this, "AutoOrderIf",
                  automatic.handlers({.onClear =
                                          [this] {
                                              // The selections go first because UpdateIacts()
                                              // derives the delete, goto and impression tools from
                                              // them; the other way round those tools would stay
                                              // enabled for a selection that no longer exists.
                                              clearSelections();
                                              UpdateIacts();
                                          },
                                      .onQryState = on(&T::AutoOrderIf_onQryState),
                                      .onQryValue = on(&T::AutoOrderIf_onQryValue),
                                      .onSelect = on(&T::AutoOrderIf_onSelect),
                                      .onSelectAll = on(&T::AutoOrderIf_onSelectAll),
                                      // every value counts as changed: the texts carry the dwell times
                                      .onGetValueDiff = [this] { return automatic.GetElementsString(); },
                                      .onSetCursor = on(&T::AutoOrderIf_onSetCursor),
                                      .onGetCursor = [this] { return cursor; }}),
                  {.enabled = false, .answersExplicitly = true}),
      RemainTimeIf(this, "RemainTimeIf",
                   {.onGetInfo = [this] { return vorn::toText(*AutoTimeRange); },
                    .onGetValue = on(&T::RemainTimeIf_onGetValue),
                    .onSetValue = on(&T::RemainTimeIf_onSetValue)},
                   vorn::startsDisabled) {}

/// Each of the two dwell times lies between 0 and 99 s.
bool vlpostool::attr_check() {
    // Checks the pending value from next(), not the one in force, so a bad range is refused before
    // it takes effect. Both limits are inclusive: (0, 99) passes, (5, 100) fails on y. Nothing
    // requires x to be smaller than y. The base class check runs only when the range is good, and
    // its result then decides.
    const vorn::Lpnt range = AutoTimeRange.next();
    if (range.x < 0 || range.x > 99 || range.y < 0 || range.y > 99) {
        diagn(".check_cfg() AutoTimeRange failed\n");
        return false;
    }
    return position_tool::attr_check();
}

// Asks for a reload when one filled quick configuration replaces another. Going from empty to
// filled, as on first assignment, or from filled to empty, does not count as a change here.
void vlpostool::attr_postupd() {
    const Mrcrd& now = *QuickConfig;
    const Mrcrd& before = QuickConfig.previous();
    if (!now.empty() && !before.empty() && QuickConfig.changed()) {
        diagn("._attr_postupd(): new QuickConfig\n");
        // The flag backs up the event, which only stIdle handles. If the tool is busy, the flag
        // survives until enter_stClear() resets it at the start of a reload.
        quickConfigChanged = true;
        fsm_event(evNewQuickCfg);
    }
}

// Marks both the quick list and the stored positions as changed but posts a single event, since
// one pass through stClear loads both lists again.
void vlpostool::mainListChanged() {
    quickChanged = true;
    posChanged = true;
    fsm_event(evListChange);
}

// Works out the enabled state of the tools from the current selections and open ports. It keeps no
// state of its own, so it has to be called again whenever one of those inputs changes, as the
// onClear handler does after clearing the selections.
void vlpostool::UpdateIacts() {
    BrowseIf.enable(true);
    StorePosIf.enable(storeAllowed);
    const bool selected = positions.hasSelection();
    DeletePosIf.enable(selected);
    // Two conditions must hold: there is a position to go to, and the goto process may run at this
    // moment.
    GotoPosIf.enable(selected && gotoProcess.mayRun());
    DeleteAllPosIf.enable(true);
    // Without the automatic list its tools have nothing to act on, so they are switched off
    // together and the selection in that list is not examined.
    if (!scpAutoList.isopen()) {
        for (vorn::PanelElement* tool : std::initializer_list<vorn::PanelElement*>{
                 &AutoOrderIf, &RemainTimeIf, &AutoInsertIf, &AutoDeleteIf, &ImpressionIf})
            tool->enable(false);
        return;
    }
    AutoOrderIf.enable(true);
    RemainTimeIf.enable(true);
    AutoInsertIf.enable(true);
    UpdateRepeatIacts();
    // Deleting and the impression tool both act on selected automatic rows, so an empty selection
    // turns them off. Inserting stays enabled, because it takes its input from the positions list.
    if (!automatic.hasSelection()) {
        AutoDeleteIf.enable(false);
        ImpressionIf.enable(false);
        return;
    }
    AutoDeleteIf.enable(true);
    if (!scpAutoData.isopen())
        return;
    const Mstr items = automatic.GetSelectedRef();
    // One matching row is enough: with two items selected, one showing a named view and one
    // showing fullWindow, the tool is enabled. An item for which autoRowByItem() returns null
    // counts as no match, and the null test must stay in front of the member access.
    ImpressionIf.enable(std::ranges::any_of(items, [&](const Str& item) {
        const AutoRow* row = autoRowByItem(item);
        return row && row->viewName == fullWindow;
    }));
}

// Counterpart of UpdateIacts(): the base class switches off its own tools, then the automatic-list
// tools follow. Calling UpdateIacts() afterwards restores them according to the selection and the
// open ports.
void vlpostool::disableTools() {
    position_tool::disableTools();
    for (vorn::PanelElement* tool :
         std::initializer_list<vorn::PanelElement*>{&AutoOrderIf, &RemainTimeIf, &AutoInsertIf, &AutoDeleteIf})
        tool->enable(false);
}

// Empties the selection in both lists, even when the request came from only one of them, and then
// calls state() on both browsers. The order matters, as state() should find the selections already
// cleared.
void vlpostool::clearSelections() {
    positions.SelectAll(false);
    automatic.SelectAll(false);
    BrowseIf.state();
    AutoOrderIf.state();
}

// Only the side decides; the first argument is ignored. The comparison is exact and
// case-sensitive.
bool vlpostool::isFrontCamera(const Str&, const Str& side) const {
    return side == "sideFront";
}

void vlpostool::enter_stOperational() {
    openOperation();
    // The parent entry runs before its initial child stClear, so this copy holds the quick list as
    // it was before the first load. Reloads started from stIdle stay inside stOperational and do
    // not pass through here.
    lastQuickList = quickList;
}

// Ends what the operational part has open, whether it is left for a resource change or a fault.
// The list ports were registered before stOperational was entered, so returning to work means
// going through the registration states again.
void vlpostool::leave_stOperational() {
    scpQuickList.abort();
    scpAutoList.abort();
    scpAutoData.abort();
    closeOperation();
    // The exchange empties the member before respond() runs, so a waiting thumbnail request gets
    // its -1 once and a call back into this object finds no session left to answer.
    if (autoThumbs.session)
        std::exchange(autoThumbs.session, std::nullopt)->respond(-1);
}

// A negative return means the request was not accepted, so the method posts the response event
// itself with status -1. Otherwise the machine would wait in stQuickListReg for an answer. An
// accepted request is answered later through cbRespond.
void vlpostool::enter_stQuickListReg() {
    if (scpQuickList.register_(&quickDelivered) < 0) {
        quickStatus = -1;
        fsm_event(evQuickListRsp);
    }
}

void vlpostool::enter_stAutoListReg() {
    if (scpAutoList.register_(&autoDelivered) < 0) {
        autoStatus = -1;
        fsm_event(evAutoListRsp);
    }
}

void vlpostool::enter_stClear() {
    position_tool::enter_stClear();
    // Reset at the start of the reload, not at its end: a configuration that changes while the
    // lists are loading sets the flag again and is not lost.
    quickConfigChanged = false;
}

// Prepares the walk over the quick list. With a closed port or an empty list quickValid becomes
// false, and the table goes by way of stLoadQuickNext to the stored positions without querying
// anything.
void vlpostool::enter_stLoadQuickBegin() {
    // Cleared before the first entry is read, so that a delivery during the walk sets it anew and
    // leads to another load once the machine is idle.
    quickChanged = false;
    firstInsert = true;
    quickIndex = 0;
    quickValid = scpQuickList.isopen() && !quickList.empty();
    if (scpQuickList.isopen())
        diagn(".enter_stLoadQuickBegin(): list length %ld\n", quickList.size());
}

void vlpostool::enter_stLoadQuick() {
    // Only starts the query, using the reference held in the Value column. The result arrives as
    // evPosRsp, or evSkip passes over the entry; either way the walk continues with the next one.
    queryPosition("enter_stLoadQuick", quickList.get(quickIndex, Element::Value));
}

void vlpostool::action_stLoadQuick() {
    // Quick entries are labelled by their list index, not by their place in the walk: an entry
    // with Idx 7 is added as "#7" even when it is the first one read. The view name is filled in
    // on the row that addEntry() returns.
    setViewName(addEntry("action_stLoadQuick", "#" + std::to_string(quickList.get(quickIndex, Element::Idx))));
}

// Advances the walk only if another entry exists. With three entries the index goes 0, 1, 2; at 2
// the test 3 < 3 fails, quickValid turns false and the index stays on the last entry. If the port
// was closed at the start, quickValid keeps the false set by enter_stLoadQuickBegin().
void vlpostool::enter_stLoadQuickNext() {
    if (!scpQuickList.isopen())
        return;
    quickValid = quickIndex + 1 < quickList.size();
    if (quickValid)
        ++quickIndex;
}

void vlpostool::action_stLoadPos() {
    setViewName(addEntry("action_stLoadPos", posId));
}

// Expects viewData to belong to the position just read, so it has to run before the next query. A
// position without view data is treated as fullWindow; otherwise the first view entry supplies the
// name.
void vlpostool::setViewName(BrowserRow& row) const {
    row.viewName = viewData.empty() ? Str(fullWindow) : viewData.get(0, iposdata::ViewBuf::ViewName);
    diagn(".action_stLoadPos(): ViewName %s\n", row.viewName);
}

// Each state row gives the state, its parent, its kind and its entry and exit hooks. stOperational
// and the delete, store and automatic sequences are composite and name the child they start in.
// States without an entry hook, such as stStorePosDataWait, only wait for an event. The exit hook
// of the ready state, copctrl_abort, covers the registration states as well as normal operation.
vorn::Tables vlpostool::tables() {
    using namespace vorn::rows;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::copctrl_abort}), rowsOf<S>({
        {stCopReg,               stRscReady,    leaf,                      &T::enter_stCopReg},
        {stCopRegEvt,            stRscReady,    leaf,                      &T::enter_stCopRegEvt},
        {stGotoProcReg,          stRscReady,    leaf,                      &T::enter_stGotoProcReg},
        {stQuickListReg,         stRscReady,    leaf,                      &T::enter_stQuickListReg},
        {stPosListReg,           stRscReady,    leaf,                      &T::enter_stPosListReg},
        {stAutoListReg,          stRscReady,    leaf,                      &T::enter_stAutoListReg},
        {stOperational,          stRscReady,    initial(stClear),          &T::enter_stOperational,
                                                                           &T::leave_stOperational},
        {stIdle,                 stOperational, leaf,                      &T::enter_stIdle,     &T::leave_stIdle},
        {stClear,                stOperational, leaf,                      &T::enter_stClear},
        {stLoadQuickBegin,       stOperational, leaf,                      &T::enter_stLoadQuickBegin},
        {stLoadQuick,            stOperational, leaf,                      &T::enter_stLoadQuick},
        {stLoadQuickNext,        stOperational, leaf,                      &T::enter_stLoadQuickNext},
        {stLoadPosBegin,         stOperational, leaf,                      &T::startPosList},
        {stLoadPos,              stOperational, leaf,                      &T::enter_stLoadPos},
        {stLoadPosNext,          stOperational, leaf,                      &T::enter_stLoadPosNext},
        {stLoadThumbBegin,       stOperational, leaf,                      &T::enter_stLoadThumbBegin},
        {stLoadThumb,            stOperational, leaf,                      &T::enter_stLoadThumb},
        {stDeletePos,            stOperational, initial(stErasePosData)},
        {stErasePosData,         stDeletePos,   leaf,                      &T::enter_stErasePosData},
        {stErasePosList,         stDeletePos,   leaf,                      &T::enter_stErasePosList},
        {stStorePos,             stOperational, initial(stQueryPos)},
        {stQueryPos,             stStorePos,    leaf,                      &T::enter_stQueryPos},
        {stQueryThumb,           stStorePos,    leaf,                      &T::enter_stQueryThumb},
        {stStorePosData,         stStorePos,    leaf,                      &T::enter_stStorePosData},
        {stStorePosDataWait,     stStorePos},
        {stStorePosList,         stStorePos,    leaf,                      &T::enter_stStorePosList},
        {stLoadAutoBegin,        stOperational, leaf,                      &T::enter_stLoadAutoBegin},
        {stCheckAuto,            stOperational, leaf,                      &T::enter_stCheckAuto},
        {stLoadAuto,             stOperational, leaf,                      &T::enter_stLoadAuto},
        {stLoadAutoNext,         stOperational, leaf,                      &T::enter_stLoadAutoNext},
        {stCheckAutoDelete,      stOperational, leaf,                      &T::enter_stCheckAutoDelete},
        {stCheckAutoDeleteRemain, stOperational, leaf,                     &T::enter_stCheckAutoDeleteRemain},
        {stUpdDataMap,           stOperational, leaf,                      &T::enter_stUpdDataMap},
        {stSearchNewQuick,       stOperational, leaf,                      &T::enter_stSearchNewQuick},
        {stAddNewQuick,          stOperational, leaf,                      &T::enter_stAddNewQuick},
        {stAddNewQuickRemain,    stOperational, leaf,                      &T::enter_stAddNewQuickRemain},
        {stAutoInsert,           stOperational, initial(stAutoInsertSend)},
        {stAutoInsertSend,       stAutoInsert,  leaf,                      &T::enter_stAutoInsertSend},
        {stAutoInsertWaitList,   stAutoInsert},
        {stAutoInsertRemainTime, stAutoInsert,  leaf,                      &T::enter_stAutoInsertRemainTime},
        {stAutoDelete,           stOperational, initial(stAutoDeleteBegin)},
        {stAutoDeleteBegin,      stAutoDelete,  leaf,                      &T::enter_stAutoDeleteBegin},
        {stAutoDeleteRemainTime, stAutoDelete,  leaf,                      &T::enter_stAutoDeleteRemainTime},
        {stAutoDeleteBrowser,    stAutoDelete,  leaf,                      &T::enter_stAutoDeleteBrowser},
        {stAutoDeleteNext,       stAutoDelete,  leaf,                      &T::enter_stAutoDeleteNext},
        {stLoadThumbAutoBegin,   stOperational, leaf,                      &T::enter_stLoadThumbAutoBegin},
        {stLoadThumbAuto,        stOperational, leaf,                      &T::enter_stLoadThumbAuto},
    }));
    // Rows for the same state and event depend on their order: guarded rows come first and the
    // unguarded one is the fallback, so moving it up would hide the others. In stIdle a list
    // change is tested before an automatic-list change, because the full reload ends with the
    // automatic list anyway. Inserting loops per selected position: send, wait for
    // evAutoListChange, set the dwell time, send again while something is selected. A row with
    // leaving() names the composite state that is left, which matters when an error exits from a
    // nested child.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stRscFault,             evRscChange,      stRscReady,             when(&T::rsc_check)},
        {stCopReg,               evCopRsp,         stRscFault,             when(&T::check_CopCtrl_fail)},
        {stCopReg,               evCopRsp,         stCopRegEvt},
        {stCopRegEvt,            evCopRsp,         stRscFault,             when(&T::check_CopCtrl_fail)},
        {stCopRegEvt,            evCopRsp,         stGotoProcReg,          then(&T::action_read_evthndl)},
        {stGotoProcReg,          evCopRsp,         stRscFault,             when(&T::check_CopCtrl_fail), then(&T::copctrl_abort), leaving(stRscReady)},
        {stGotoProcReg,          evCopRsp,         stQuickListReg,         when(&T::check_QuickListOpen),
                                                                           then(&T::read_gotoprochndl)},
        {stGotoProcReg,          evCopRsp,         stPosListReg,           then(&T::read_gotoprochndl)},
        {stQuickListReg,         evQuickListRsp,   stRscFault,             when(&T::check_QuickListPort_fail),
                                                                           then(&T::copctrl_abort), leaving(stRscReady)},
        {stQuickListReg,         evQuickListRsp,   stPosListReg,           then(&T::action_stQuickListReg)},
        {stPosListReg,           evPosListRsp,     stRscFault,             when(&T::check_PosListPort_fail),
                                                                           then(&T::copctrl_abort), leaving(stRscReady)},
        {stPosListReg,           evPosListRsp,     stAutoListReg,          when(&T::check_AutoListOpen),
                                                                           then(&T::action_stPosListReg)},
        {stPosListReg,           evPosListRsp,     stOperational,          then(&T::action_stPosListReg)},
        {stAutoListReg,          evAutoListRsp,    stRscFault,             when(&T::check_AutoListPort_fail),
                                                                           then(&T::copctrl_abort), leaving(stRscReady)},
        {stAutoListReg,          evAutoListRsp,    stOperational,          then(&T::action_stAutoListReg)},
        {stOperational,          evRscChange,      stCopReg,               then(&T::copctrl_abort)},
        {stIdle,                 evProcLevel,      stIdle},
        {stIdle,                 evStorePosAct,    stStorePos},
        {stIdle,                 evDeletePosAct,   stDeletePos},
        {stIdle,                 evAutoInsertAct,  stAutoInsert},
        {stIdle,                 evAutoDeleteAct,  stAutoDelete},
        {stIdle,                 evThumb,          stLoadThumbBegin},
        {stIdle,                 evThumbAuto,      stLoadThumbAutoBegin},
        {stIdle,                 evListChange,     stClear},
        {stIdle,                 evAutoListChange, stLoadAutoBegin},
        {stIdle,                 evNewQuickCfg,    stClear},
        {stIdle,                 evUpdDataMap,     stUpdDataMap,           when(&T::check_AutoData_isopen)},
        {stIdle,                 evTrans,          stClear,                when(&T::check_ListChanged)},
        {stIdle,                 evTrans,          stLoadAutoBegin,        when(&T::check_AutoListChanged)},
        {stIdle,                 evTrans,          stClear,                when(&T::check_QuickConfig)},
        {stClear,                evTrans,          stLoadQuickBegin},
        {stLoadQuickBegin,       evTrans,          stLoadQuick,            when(&T::check_QuickListItOk)},
        {stLoadQuickBegin,       evTrans,          stLoadQuickNext},
        {stLoadQuick,            evPosRsp,         stLoadQuickNext,        when(&T::check_PosPort_fail),
                                                                           then(&T::action_stLoadQuickFailed)},
        {stLoadQuick,            evPosRsp,         stLoadQuickNext,        then(&T::action_stLoadQuick)},
        {stLoadQuick,            evSkip,           stLoadQuickNext},
        {stLoadQuickNext,        evTrans,          stLoadQuick,            when(&T::check_QuickListItOk)},
        {stLoadQuickNext,        evTrans,          stLoadPosBegin},
        {stLoadPosBegin,         evTrans,          stLoadPos,              when(&T::check_PosListItOk)},
        {stLoadPosBegin,         evTrans,          stLoadPosNext},
        {stLoadPos,              evPosRsp,         stLoadPosNext,          when(&T::check_PosPort_fail),
                                                                           then(&T::action_stLoadPosFailed)},
        {stLoadPos,              evPosRsp,         stLoadPosNext,          then(&T::action_stLoadPos)},
        {stLoadPos,              evSkip,           stLoadPosNext},
        {stLoadPosNext,          evTrans,          stLoadPos,              when(&T::check_PosListItOk)},
        {stLoadPosNext,          evTrans,          stSearchNewQuick,       when(&T::check_AddNewQuick),
                                                                           then(&T::PosBrowser_UpdateList)},
        {stLoadPosNext,          evTrans,          stLoadAutoBegin,        then(&T::PosBrowser_UpdateList)},
        {stLoadThumbBegin,       evTrans,          stLoadThumb,            when(&T::check_ThumbListItOk)},
        {stLoadThumbBegin,       evTrans,          stIdle,                 then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,            evPosRsp,         stIdle,                 when(&T::check_PosPort_fail), then(&T::action_stLoadThumbFailed)},
        {stLoadThumb,            evPosRsp,         stLoadThumb,            then(&T::action_stLoadThumb)},
        {stLoadThumb,            evSkip,           stLoadThumb,            when(&T::check_ThumbListItOk), then(&T::action_stLoadThumb)},
        {stLoadThumb,            evSkip,           stIdle,                 then(&T::action_stLoadThumbEnd)},
        {stErasePosData,         evPosRsp,         stErasePosList},
        {stErasePosData,         evSkip,           stIdle,                 leaving(stDeletePos)},
        {stErasePosList,         evPosListRsp,     stErasePosData,         when(&T::check_PosBrowser_selected)},
        {stErasePosList,         evPosListRsp,     stIdle,                 leaving(stDeletePos)},
        {stQueryPos,             evPrstRsp,        stIdle,                 when(&T::check_PresetPort_fail), leaving(stStorePos)},
        {stQueryPos,             evPrstRsp,        stQueryThumb},
        {stQueryThumb,           evPixRsp,         stIdle,                 when(&T::check_Display_fail), leaving(stStorePos)},
        {stQueryThumb,           evPixRsp,         stStorePosData},
        {stStorePosData,         evPosRsp,         stIdle,                 when(&T::check_PosPort_fail), leaving(stStorePos)},
        {stStorePosData,         evPosRsp,         stStorePosDataWait},
        {stStorePosDataWait,     evPosStoreOk,     stStorePosList},
        {stStorePosDataWait,     evPosStoreFault,  stIdle,                 leaving(stStorePos)},
        {stStorePosList,         evPosListRsp,     stIdle,                 leaving(stStorePos)},
        {stLoadAutoBegin,        evTrans,          stCheckAuto,            when(&T::check_AutoListItOk)},
        {stLoadAutoBegin,        evTrans,          stLoadAutoNext},
        {stCheckAuto,            evTrans,          stCheckAutoDelete,      when(&T::check_CheckAutoOk_false)},
        {stCheckAuto,            evTrans,          stLoadAuto},
        {stLoadAuto,             evAutoDataRsp,    stLoadAutoNext,         then(&T::action_stLoadAuto)},
        {stLoadAutoNext,         evTrans,          stCheckAuto,            when(&T::check_AutoListItOk)},
        {stLoadAutoNext,         evTrans,          stUpdDataMap,           when(&T::check_AutoData_isopen),
                                                                           then(&T::action_stLoadAutoNext_end)},
        {stLoadAutoNext,         evTrans,          stIdle,                 then(&T::action_stLoadAutoNext_end)},
        {stCheckAutoDelete,      evAutoListRsp,    stCheckAutoDeleteRemain},
        {stCheckAutoDeleteRemain, evAutoDataRsp,   stLoadAutoNext},
        {stUpdDataMap,           evAutoDataRsp,    stIdle},
        {stSearchNewQuick,       evTrans,          stAddNewQuick,          when(&T::check_NewQuick)},
        {stSearchNewQuick,       evTrans,          stLoadAutoBegin},
        // A refused insert brings no list change: the automatic list is loaded again at once.
        {stAddNewQuick,          evAutoListRsp,    stLoadAutoBegin,        when(&T::check_AutoListRsp_fail)},
        {stAddNewQuick,          evAutoListChange, stAddNewQuickRemain},
        {stAddNewQuickRemain,    evAutoDataRsp,    stLoadAutoBegin},
        {stAutoInsertSend,       evAutoListRsp,    stIdle,                 when(&T::check_AutoListRsp_fail),
                                                                           leaving(stAutoInsert)},
        {stAutoInsertSend,       evAutoListRsp,    stAutoInsertWaitList},
        {stAutoInsertSend,       evSkip,           stIdle,                 leaving(stAutoInsert)},
        {stAutoInsertWaitList,   evAutoListChange, stAutoInsertRemainTime},
        {stAutoInsertRemainTime, evTrans,          stAutoInsertSend,       when(&T::check_PosBrowser_selected)},
        {stAutoInsertRemainTime, evTrans,          stUpdDataMap,           when(&T::check_AutoData_isopen),
                                                                           leaving(stAutoInsert)},
        {stAutoInsertRemainTime, evTrans,          stIdle,                 leaving(stAutoInsert)},
        {stAutoDeleteBegin,      evAutoListRsp,    stAutoDeleteRemainTime},
        {stAutoDeleteBegin,      evSkip,           stIdle,                 leaving(stAutoDelete)},
        {stAutoDeleteRemainTime, evAutoDataRsp,    stAutoDeleteNext,       when(&T::check_AutoBrowser_selected)},
        {stAutoDeleteRemainTime, evAutoDataRsp,    stAutoDeleteBrowser},
        {stAutoDeleteBrowser,    evTrans,          stIdle,                 leaving(stAutoDelete)},
        {stAutoDeleteNext,       evAutoListRsp,    stAutoDeleteRemainTime},
        {stAutoDeleteNext,       evSkip,           stIdle,                 leaving(stAutoDelete)},
        {stLoadThumbAutoBegin,   evTrans,          stLoadThumbAuto,        when(&T::check_ThumbAutoListItOk)},
        {stLoadThumbAutoBegin,   evTrans,          stIdle,                 then(&T::action_stLoadThumbAutoFailed)},
        {stLoadThumbAuto,        evPosRsp,         stIdle,                 when(&T::check_PosPort_fail),
                                                                           then(&T::action_stLoadThumbAutoFailed)},
        {stLoadThumbAuto,        evPosRsp,         stLoadThumbAuto,        then(&T::action_stLoadThumbAuto)},
        {stLoadThumbAuto,        evSkip,           stLoadThumbAuto,        when(&T::check_ThumbAutoListItOk),
                                                                           then(&T::action_stLoadThumbAuto)},
        {stLoadThumbAuto,        evSkip,           stIdle,                 then(&T::action_stLoadThumbAutoEnd)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace postools

// A const object at namespace scope has internal linkage by default, so other source files can
// refer to this one only if an extern declaration of it comes before this line.
const vorn::ApplClass class_vlpostool = vorn::applclass<postools::vlpostool>("vlpostool");
