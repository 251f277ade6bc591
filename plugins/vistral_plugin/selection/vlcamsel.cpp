/*
 * Lets an operator pick one camera from CamList and keeps the choice in step with other clients of
 * the selection event. After the registrations, a pick runs through three answered requests: begin
 * a process, notify the event, end the process. The last answer makes the pick the selection. A
 * notice from another client, handled in stIdle, needs no requests and is taken over at once.
 * CopCtrl holds the selection, and both the text server and the list browser read it from there.
 */
#include "platform/vorn/interfaces/istrin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <algorithm>

namespace {

using vistral::refused;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

constexpr vorn::Field<Str> Camera{"Camera"};

/// The operator's choice of the camera to work with, from a list on the panel. A choice is announced as the value
/// of the selection event, under a process of its own; the selection is also served as a text input.
class vlcamsel : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stCopReg,
        stCopRegEvt,
        stOperational,
        stIdle,
        stSelectBeg,
        stSelect,
        stSelectEnd
    };
    // evCopRsp is the answer event given to CopCtrl; the state it arrives in tells which request
    // was answered.
    enum Event { evCopRsp, evNotify, evCamSelect };

    Attr<Mstr> CamList{this, "CamList", required};
    Attr<Str> SelectProc{this, "SelectProc"};
    Attr<Str> SelectEvt{this, "SelectEvt"};
    vistral::SelectionPort CopCtrl{this,
                                   "CopCtrl",
                                   required,
                                   evCopRsp,
                                   ".CopCtrl_cbRespond(): %d\n",
                                   {.cbNotify = on(&vlcamsel::CopCtrl_cbNotify)}};
    // Read on demand from CopCtrl, so no second copy of the selection has to be kept in step.
    Port<istrin::Server> spSelect{this, "spSelect", {.getValue = [this] { return CopCtrl.selected(); }}};
    vorn::ListBrowser SelectIf{this,
                               "SelectIf",
                               {.onQryState = on(&vlcamsel::SelectIf_onQryState),
                                .onQryValue = on(&vlcamsel::SelectIf_onQryValue),
                                .onSelect = on(&vlcamsel::SelectIf_onSelect),
                                .onSelectAll = [](bool) { return -1; },
                                .onGetItemList = [this] { return *CamList; },
                                .onGetStateDiff = [this] { return stateChange; }}};

    // The same process goes to begin() and later to end(), so it has to last through the whole
    // announcement.
    CopProcess process;
    Str requested; ///< the operator's choice
    Str notified;  ///< the selection that another client announced
    // The items whose state changed last, old selection first; SelectIf fetches it through
    // onGetStateDiff.
    Mstr stateChange;

    // With an empty CamList this is false for any name, so the guards in stIdle let no choice or
    // notice through.
    bool listed(const Str& camera) const { return std::ranges::find(*CamList, camera) != CamList->end(); }

    void SelectIf_onQryState(const Mstr& items, Mrcrd& rows) {
        vorn::fillItemStates(items, rows, [this](const Str& item) { return item == CopCtrl.selected(); });
    }

    void SelectIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) {
        for (const Str& item : items)
            rows.append().set(vorn::ItemName, item).set(Camera, item);
    }

    // Stores the choice before raising the event, because the guard in stIdle reads `requested` to
    // check it against CamList.
    void SelectIf_onSelect(const Str& item) {
        diagn(".SelectIf_onSelect(): %s\n", item);
        requested = item;
        fsm_event(evCamSelect);
    }

    void CopCtrl_cbNotify() {
        notified = CopCtrl.notice().Text;
        fsm_event(evNotify);
    }

    /// The first camera of a new list is the selection, which the next event registration announces.
    void attr_postupd() override {
        if (!CamList.changed())
            return;
        // front() needs a non-empty list, hence the test; an empty list leaves an empty selection.
        CopCtrl.select(CamList->empty() ? Str{} : CamList->front());
        // Asks for a new event registration with the new first camera, through the evRscChange row
        // of stOperational. A change from or to an empty list does not take this path.
        if (!CamList.previous().empty() && !CamList->empty())
            rsc_change();
    }

    void take_over(const Str& camera) {
        // Has to come before select(), which replaces the old name: going from A to B gives {A,
        // B}, so both items are reported as changed.
        stateChange = {CopCtrl.selected(), camera};
        CopCtrl.select(camera);
        // Clients are told after the change, because spSelect and SelectIf answer from
        // CopCtrl.selected().
        spSelect.cbValue();
        SelectIf.state();
    }

    void proc_begin() { CopCtrl.send(CopCtrl.begin(process, {*SelectProc, requested}, {.run = true, .wait = true})); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlcamsel;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stCopReg), none,                  [](T& self) { self.CopCtrl.abort(); }},
            {stCopReg,      stReady,       leaf,              [](T& self) { self.CopCtrl.sendRegister(); }},
            {stCopRegEvt,   stReady,       leaf,
                            [](T& self) { self.CopCtrl.sendEventRegister(*self.SelectEvt, self.CopCtrl.selected()); }},
            {stOperational, stReady,       initial(stIdle),   openServers,             &T::svrp_close},
            {stIdle,        stOperational, leaf,              &T::run,                 &T::halt},
            {stSelectBeg,   stOperational, leaf,              &T::proc_begin},
            {stSelect,      stOperational, leaf,
                            [](T& self) { self.CopCtrl.send(self.CopCtrl.notify(*self.SelectEvt, self.requested)); }},
            {stSelectEnd,   stOperational, leaf,              [](T& self) { self.CopCtrl.send(self.CopCtrl.end(self.process)); }},
        };
        // A guarded row stands before the unguarded one for the same state and event, which is the
        // fallback: in stCopRegEvt a refused answer leads to stFault, another one to
        // stOperational. stSelect has no row for a refusal, so a process that has begun is ended
        // even when the notification is refused.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stCopReg,      evCopRsp,    stCopRegEvt},
            {stCopRegEvt,   evCopRsp,    stFault,     when(refused<&T::CopCtrl>)},
            {stCopRegEvt,   evCopRsp,    stOperational, then([](T& self) { self.CopCtrl.readSelection(self.CopCtrl.selected()); })},
            {stOperational, evRscChange, stCopRegEvt, then([](T& self) { self.CopCtrl.abort(); })},
            {stIdle,        evCamSelect, stSelectBeg, when([](T& self) { return self.listed(self.requested); })},
            {stIdle,        evNotify,    internal,    when([](T& self) { return self.listed(self.notified); }),
                                                      then([](T& self) { self.take_over(self.notified); })},
            {stSelectBeg,   evCopRsp,    stIdle,      when(refused<&T::CopCtrl>)},
            {stSelectBeg,   evCopRsp,    stSelect},
            {stSelect,      evCopRsp,    stSelectEnd},
            {stSelectEnd,   evCopRsp,    stIdle,      then([](T& self) { self.take_over(self.requested); })},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlcamsel = vorn::applclass<vlcamsel>("vlcamsel");
