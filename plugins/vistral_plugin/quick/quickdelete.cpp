/*
 * Drives a state machine that erases the positions behind the selected slots one at a time, while
 * a coordinated process is at run level. Start-up goes in a fixed order: register with the
 * coordination port, begin the process, register the slot list, then enable the panel elements.
 * List replies and list changes rebuild the slot states, which both the browser callbacks and the
 * deletion loop use. A confirmed deletion requests the process to run, takes one selected slot per
 * pass, and halts the process when no selection remains.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

namespace {

using namespace vistral::list_words;
using vorn::Mstr;

namespace QuickConfDef {
// Columns of the QuickConf attribute. Inside the class, an unqualified Mode means the browser
// column declared below, so these need their namespace prefix.
constexpr vorn::Field<Str> Id{"Id"};
constexpr vorn::Field<Str> Mode{"Mode"};
} // namespace QuickConfDef

// Columns of the value rows handed to the browser. Nbr carries the item name itself, such as "Q3".
constexpr vorn::Field<Str> Nbr{"Nbr"};
constexpr vorn::Field<Str> Mode{"Mode"};

/// One quick-store slot as the operator sees it.
struct QuickState {
    Str Id; ///< "Q" and the slot's index
    // Position id held by the slot and the argument later given to erase_data; -1 marks a slot
    // without a position.
    std::int32_t PosId = -1;
    // Derived from PosId when the states are rebuilt: true for any value but -1.
    bool Stored = false;
    // Survives a rebuild of the states and is cleared when the deletion loop takes the slot.
    bool Selected = false;
};

/// Lets the operator pick quick-store slots and delete their positions, inside a coordinated process.
class quickdelete : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stDelProcReg, stListRegister, stOperational, stIdle, stPosDelBegin,
        stPosDelWaitRun, stNextPosDel, stDeletePos, stPosDelEnd
    };
    // clang-format on
    enum Event { evDeleteOk, evPosDatRsp, evLDRsp, evCopRsp, evProcRun, evProcLevel, evFlt };

    // Starts disabled and is enabled only in stOperational, the parent of stIdle, where evDeleteOk
    // has its row.
    vorn::Activator QuickDelOk{this,
                               "QuickDelOk",
                               {.onActivate = on(&quickdelete::QuickDelOk_onActivate)},
                               {.enabled = false, .role = required}};
    vorn::Activator QuickDelCancel{this,
                                   "QuickDelCancel",
                                   {.onActivate = [this] { diagn(".QuickDelCancel_onActivate\n"); }},
                                   {.enabled = false, .role = required}};
    // The state and value diffs return the whole QuickList, so a refresh covers each listed item
    // instead of tracking which ones changed. The list diff is empty. Clearing the browser is
    // handled as deselecting all slots.
    vorn::ListBrowser QuickIf{this,
                              "QuickIf",
                              {.onClear = [this] { selectAll(false); },
                               .onQryState = on(&quickdelete::QuickIf_onQryState),
                               .onQryValue = on(&quickdelete::QuickIf_onQryValue),
                               .onSelect = on(&quickdelete::QuickIf_onSelect),
                               .onSelectAll = [this](bool selected) { selectAll(selected); },
                               .onGetItemList = on(&quickdelete::QuickIf_onGetItemList),
                               .onGetListDiff = [] { return vorn::ListDiff{}; },
                               .onGetStateDiff = [this] { return *QuickList; },
                               .onGetValueDiff = [this] { return *QuickList; },
                               .onAbort = [this] { diagn(".QuickIf_onAbort\n"); }},
                              {.enabled = false, .role = required}};
    Attr<Mstr> QuickList{this, "QuickList", required};
    Attr<Mrcrd> QuickConf{this, "QuickConf", {.columns = {QuickConfDef::Id, QuickConfDef::Mode}}};
    // Replies to register_, begin, run and halt all arrive as the same evCopRsp, so the current
    // state alone tells which request was answered. A second request must therefore not be issued
    // before the first has been answered.
    CopPort scpCopCtrl{this,
                       "scpCopCtrl",
                       required,
                       {.cbRespond = traced(".scpCopCtrl_cbRespond(): %d\n", raise(evCopRsp)),
                        .cbProcLevel = on(&quickdelete::scpCopCtrl_cbProcLevel),
                        .cbProcRun = [this] {
                            diagn(".scpCopCtrl_cbProcRun\n");
                            fsm_event(evProcRun);
                        }}};
    Port<ilistdata::Client> scpQuickList{this,
                                         "scpQuickList",
                                         required,
                                         {.cbRespond = on(&quickdelete::scpQuickList_cbRespond),
                                          .cbListChange = on(&quickdelete::scpQuickList_cbListChange)}};
    // The reply status is only traced; evPosDatRsp moves the loop on whether or not the erase
    // succeeded.
    Port<iposdata::Client> scpPosData{
        this, "scpPosData", required, {.cbRespond = traced(".scpPosData_cbRespond(): %d\n", raise(evPosDatRsp))}};
    Attr<Str> SysArch{this, "SysArch"};
    Attr<Str> DefaultMode{this, "DefaultMode"};
    Attr<Str> QuickDelProc{this, "QuickDelProc", required};

    CopProcess process;
    // Last known level of the process. It is refreshed when the process has begun and on level
    // callbacks, and the transition guards read this copy.
    std::int16_t level = icopctrl::Level::lvNone;
    // Registered by address with scpQuickList, so it must stay in place while the registration
    // lives. The list callbacks carry no data; the slots are read from here.
    Mrcrd slotList = idxValList();
    std::vector<QuickState> states;
    // Carries the position id from the guard that picks a slot to the entry action of stDeletePos.
    std::int32_t deleting = -1;
    bool confirmedWaiting = false; ///< a confirmed deletion waits for its process to run

    static Mrcrd idxValList() { return Mrcrd(ilistdata::rdfIdxValList()); }

    // Returns null for an unknown item. The pointer refers into states and is invalid once
    // setQuickStored replaces that vector.
    QuickState* stateOf(const Str& item) {
        const auto found = std::ranges::find(states, item, &QuickState::Id);
        return found == states.end() ? nullptr : &*found;
    }

    void QuickDelOk_onActivate() {
        diagn(".QuickDelOk_onActivate\n");
        fsm_event(evDeleteOk);
    }

    void QuickIf_onQryState(const Mstr& items, Mrcrd& rows) {
        diagn(".QuickIf_onQryState()\n");
        for (const Str& item : items) {
            const QuickState* slot = stateOf(item);
            if (!slot)
                continue;
            // Stored is tested first, so a slot without a position reports 2 whatever its
            // selection. A stored slot reports 1 when selected and 0 when not.
            const std::int16_t state = !slot->Stored ? 2 : slot->Selected ? 1 : 0;
            diagn(".quickdelete_getQuickStates ItemName: %s=%d\n", item, state);
            rows.append().set(vorn::ItemName, item).set(vorn::ItemState, state);
        }
    }

    void QuickIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) {
        diagn(".QuickIf_onQryValue\n");
        for (const Str& item : items) {
            // Items without a row in QuickConf show DefaultMode. With a single row for "Q1", item
            // "Q1" shows that row's mode and "Q2" shows the default.
            const auto conf = (*QuickConf)[QuickConf->find(QuickConfDef::Id, item)];
            const Str mode = conf ? conf[QuickConfDef::Mode] : *DefaultMode;
            diagn(".quickdelete_getValue ItemName: %s Mode: %s\n", item, mode);
            rows.append().set(vorn::ItemName, item).set(Nbr, item).set(Mode, mode);
        }
    }

    void QuickIf_onSelect(const Str& item) {
        diagn(".QuickIf_onSelect\n");
        if (QuickState* slot = stateOf(item)) {
            slot->Selected = !slot->Selected;
            diagn(".quickdelete_toggleSelection ItemName: %s=%d\n", item, slot->Selected);
        }
        QuickIf.state();
    }

    void selectAll(bool selected) {
        diagn(".quickdelete_selectAllQuick %s\n", selected ? "true" : "false");
        for (QuickState& slot : states) {
            // Selecting all skips slots without a position; deselecting reaches every slot, since
            // the result is then false in any case.
            slot.Selected = slot.Stored && selected;
            diagn(".quickdelete_selectAllQuick ItemName: %s=%d\n", slot.Id, slot.Selected);
        }
        QuickIf.state();
    }

    Mstr QuickIf_onGetItemList() {
        diagn(".QuickIf_onGetItemList \n");
        return *QuickList;
    }

    void scpCopCtrl_cbProcLevel() {
        // The port also reports on other processes; without this filter their level would
        // overwrite the cached one.
        if (!scpCopCtrl.concerns(process))
            return;
        diagn(".scpCopCtrl_cbProcLevel: m_ProcLevel %d -> %d\n", level, process.level());
        // The level must be stored before the event is raised, because the confirmedAndRun guard
        // reads it while evProcLevel is handled.
        level = process.level();
        fsm_event(evProcLevel);
    }

    void scpQuickList_cbRespond(std::int16_t status) {
        diagn(".scpQuickList_cbRespond(): %i\n", status);
        if (status < 0)
            return fsm_event(evFlt);
        // The states are built before evLDRsp leads to stOperational, so the browser is enabled
        // with the slots already known.
        setQuickStored();
        fsm_event(evLDRsp);
    }

    // Raises no event, so a list change refreshes the slots without disturbing a running deletion.
    void scpQuickList_cbListChange() {
        diagn(".scpQuickList_cbListChange() \n");
        setQuickStored();
    }

    /// The slot states from the slot list; a slot keeps its selection.
    void setQuickStored() {
        // Built beside the old vector because stateOf still searches the old one for selections;
        // clearing states first would lose them. Slots absent from the new list are dropped.
        std::vector<QuickState> fresh;
        for (const auto element : slotList) {
            // The id joins "Q" and the index, so an element with Idx 3 and Value 120 becomes "Q3"
            // with PosId 120, stored. These ids must match the names in QuickList for the browser
            // queries to find them.
            QuickState slot{"Q" + std::to_string(element[Element::Idx]), element[Element::Value],
                            element[Element::Value] != -1};
            if (const QuickState* old = stateOf(slot.Id))
                slot.Selected = old->Selected;
            diagn(".quickdelete_setQuickStored (Idx=%d Pos=%d)  %s stored=%d\n", element[Element::Idx], slot.PosId,
                  slot.Id, slot.Stored);
            fresh.push_back(slot);
        }
        states = std::move(fresh);
        QuickIf.state();
    }

    // Serves as a transition guard with side effects: when it returns true, one slot has been
    // deselected and its position put in deleting. Calling it elsewhere would consume a selection
    // without erasing anything.
    bool quickdelete_nextDelPos() {
        diagn(".quickdelete_nextDelPos \n");
        for (QuickState& slot : states) {
            if (!slot.Selected)
                continue;
            // Cleared before the erase, so each pass uses up one selection and a failed erase is
            // not retried. Left set, the same slot would be picked again on the next pass.
            slot.Selected = false;
            deleting = slot.PosId;
            diagn(".quickdelete_nextDelPos ItemName: %s=%d\n", slot.Id, deleting);
            QuickIf.state();
            return true;
        }
        return false;
    }

    void attr_postupd() override {
        diagn(".__quickdelete_attr_postupd() \n");
        if (QuickConf.changed()) {
            diagn(".__quickdelete_attr_postupd()  new QuickConf\n");
            QuickIf.value();
        }
    }

    bool levelIsRun() const { return level == icopctrl::Level::lvRun; }
    // Covers the case where the process was not at run level when evProcRun came. The machine is
    // then back in stIdle with the confirmation still pending, and a later level change to lvRun
    // starts the deletion.
    bool confirmedAndRun() const { return confirmedWaiting && levelIsRun(); }

    void read_gotoprochndl() {
        level = process.level();
        diagn(".read_gotoprochndl(): %p level=%d\n", process.handle(), level);
    }

    void enter_stCopReg() {
        diagn(".enter_stCopReg\n");
        // A negative return is turned into evFlt here, so the machine goes to stRscFault instead
        // of waiting for a reply. The next two entry actions do the same.
        if (scpCopCtrl.register_() < 0)
            fsm_event(evFlt);
    }

    void enter_stDelProcReg() {
        diagn(".enter_stDelProcReg\n");
        if (scpCopCtrl.begin(process, {*QuickDelProc, ""}) < 0)
            fsm_event(evFlt);
    }

    void enter_stListRegister() {
        diagn(".quickdelete_enter_stListRegister\n");
        if (scpQuickList.register_(&slotList) < 0)
            fsm_event(evFlt);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
        QuickIf.enable(true);
        QuickDelOk.enable(true);
        QuickDelCancel.enable(true);
    }

    // Undoes the operational set-up on any exit from this state or its children. Dropping the
    // pending confirmation here keeps a deletion from starting by itself after the machine has
    // registered again.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        scpCopCtrl.abort();
        scpQuickList.abort();
        scpPosData.abort();
        QuickIf.enable(false);
        QuickDelOk.enable(false);
        QuickDelCancel.enable(false);
        svrp_close();
        confirmedWaiting = false;
    }

    // Two answers follow: evCopRsp for the request itself, then evProcRun in stPosDelWaitRun. The
    // flag is set first because the wait may outlast both; a refused request clears it through
    // endDeletion.
    void enter_stPosDelBegin() {
        diagn(".enter_stPosDelBegin()\n");
        confirmedWaiting = true;
        if (scpCopCtrl.run(process, false) < 0)
            fsm_event(evFlt);
    }

    void enter_stDeletePos() {
        diagn(".enter_stDeletePos() %ld\t\n", deleting);
        // A refused erase raises the reply event itself, so the loop continues with the next
        // selected slot.
        if (scpPosData.erase_data(deleting) < 0)
            fsm_event(evPosDatRsp);
    }

    void enter_stPosDelEnd() {
        diagn(".enter_stPosDelEnd()\n");
        confirmedWaiting = false;
        // If halt is refused, the reply event is raised locally; otherwise the machine would stay
        // in stPosDelEnd, whose only own row waits for evCopRsp.
        if (scpCopCtrl.halt(process) < 0)
            fsm_event(evCopRsp);
    }

    void endDeletion() { confirmedWaiting = false; }
    void abortCop() { scpCopCtrl.abort(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = quickdelete;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,      top,           leaf, [](T& self) { self.diagn(".enter_stRscFault\n"); }},
            {stRscReady,      top,           initial(stCopReg), [](T& self) { self.diagn(".enter_stRscReady\n"); }},
            {stCopReg,        stRscReady,    leaf, &T::enter_stCopReg},
            {stDelProcReg,    stRscReady,    leaf, &T::enter_stDelProcReg},
            {stListRegister,  stRscReady,    leaf, &T::enter_stListRegister},
            {stOperational,   stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,          stOperational, leaf,
                              [](T& self) { self.diagn(".enter_stIdle()\n"); self.run(); },
                              [](T& self) { self.diagn(".leave_stIdle()\n"); self.halt(); }},
            {stPosDelBegin,   stOperational, leaf, &T::enter_stPosDelBegin},
            {stPosDelWaitRun, stOperational},
            {stNextPosDel,    stOperational, leaf, [](T& self) { self.diagn(".enter_stNextPosDel\n"); }},
            {stDeletePos,     stOperational, leaf, &T::enter_stDeletePos},
            {stPosDelEnd,     stOperational, leaf, &T::enter_stPosDelEnd},
        };
        // Rows for the same state and event depend on order: the guarded row comes first and the
        // unguarded one is the fallback. With Q1 and Q4 selected, stNextPosDel takes Q1,
        // stDeletePos erases it, the reply returns to stNextPosDel, Q4 follows, and the third
        // visit finds nothing and goes to stPosDelEnd. A resource change in stRscReady targets
        // that state again, so registration restarts at stCopReg.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,      evRscChange, stRscReady,      when(&T::rsc_check)},
            {stRscReady,      evRscChange, stRscReady},
            {stCopReg,        evCopRsp,    stRscFault,      when(failed<&T::scpCopCtrl>)},
            {stCopReg,        evCopRsp,    stDelProcReg},
            {stCopReg,        evFlt,       stRscFault},
            {stDelProcReg,    evCopRsp,    stRscFault,      when(failed<&T::scpCopCtrl>), then(&T::abortCop)},
            {stDelProcReg,    evCopRsp,    stListRegister,  then(&T::read_gotoprochndl)},
            {stDelProcReg,    evFlt,       stRscFault},
            {stListRegister,  evLDRsp,     stOperational},
            {stListRegister,  evFlt,       stRscFault},
            {stIdle,          evDeleteOk,  stPosDelBegin},
            {stIdle,          evProcLevel, stNextPosDel,    when(&T::confirmedAndRun)},
            {stPosDelBegin,   evCopRsp,    stIdle,          when(failed<&T::scpCopCtrl>), then(&T::endDeletion)},
            {stPosDelBegin,   evCopRsp,    stPosDelWaitRun},
            {stPosDelBegin,   evFlt,       stIdle,          then(&T::endDeletion)},
            {stPosDelWaitRun, evProcRun,   stNextPosDel,    when(&T::levelIsRun)},
            {stPosDelWaitRun, evProcRun,   stIdle},
            {stNextPosDel,    evTrans,     stDeletePos,     when(&T::quickdelete_nextDelPos)},
            {stNextPosDel,    evTrans,     stPosDelEnd},
            {stDeletePos,     evPosDatRsp, stNextPosDel},
            {stPosDelEnd,     evCopRsp,    stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class sits in an unnamed namespace and cannot be named from other source files; this
// descriptor ties it to its class name string.
const vorn::ApplClass class_quickdelete = vorn::applclass<quickdelete>("quickdelete");
