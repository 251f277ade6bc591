/*
 * Shows whether a set of functions is enabled in the selected print unit and lets one key toggle
 * the whole set. State, enable and open callbacks go to the selection object, which holds update()
 * as its callback; update() derives the display text, the target unit and the enabling of the key
 * from the unit's tables. The toggle takes its direction from the text on display, so text and
 * target have to be set together. The state machine allows one request at a time and returns to
 * idle on an answer, a refusal or a close.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/controls/selected_unit.hpp"

#include <algorithm>

namespace {

using vorn::Mstr;
using vorn::Str;
namespace St = iciunit::StateData;
namespace En = iciunit::EnableData;

/// One switch that enables or disables a set of functions in the print unit selected on the panel, with a display of
/// "ON" (some function of the set enabled), "OFF" or "UNDEF" (the unit defines none of them).
class cienactrl : public vorn::applobjct {
    // The key's event is taken only in stIdle, so a press during stEnable starts no second toggle.
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stEnable };
    enum Event { evUnitRsp, evUnitClose, evEnable };

    using Units = MultiPort<iciunit::Client>;
    using Unit = Units::Channel;

    Attr<Mstr> FctSet{this, "FctSet"};
    // Holds update() as its callback, which is how traffic from the units reaches the display and
    // the key.
    cicontrol::SelectedUnit selected{this, [this] { update(); }};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{
                          .cbOpen = selected.traced(".mcpUnit_cbOpen(): %s\n", unit.name),
                          .cbClose =
                              [this, &unit] {
                                  diagn(".mcpUnit_cbClose(): %s\n", unit.name);
                                  // The selection is told before the event ends a pending toggle,
                                  // so that the return to stIdle follows the refresh.
                                  selected.follow(unit.name);
                                  fsm_event(evUnitClose);
                              },
                          .cbRespond =
                              [this, &unit](int16_t status) {
                                  // The status is only logged. Success and failure both end the
                                  // toggle, and the display changes only when update() reads new
                                  // tables, not because of the answer.
                                  diagn(".mcpUnit_cbRespond(): %s %d\n", unit.name, status);
                                  fsm_event(evUnitRsp);
                              },
                          .cbState = selected.traced(".mcpUnit_cbState(): %s\n", unit.name),
                          .cbEnable = selected.traced(".mcpUnit_cbEnable(): %s\n", unit.name)};
                  }};
    vorn::Activator EnableActIf{this,
                                "EnableActIf",
                                {.onActivate =
                                     [this] {
                                         diagn(".EnableActIf_onActivate()\n");
                                         // The name is empty while the selected unit defines no
                                         // function of the set, and then there is nothing to
                                         // toggle.
                                         if (!unitchn.empty())
                                             fsm_event(evEnable);
                                     }},
                                vorn::startsDisabled};
    vorn::StrDisplay EnableDspIf{this, "EnableDspIf", {.onGetValue = [this] { return enatext; }}};

    Str unitchn; ///< the selected unit while it defines a function of the set
    Str enatext;

    // Exact comparison with each entry of FctSet; with an empty set nothing matches and the
    // display stays at "UNDEF".
    bool inSet(const Str& fctId) const { return std::ranges::find(*FctSet, fctId) != FctSet->end(); }

    void update() {
        // The old text is kept for comparison because enatext is reset first. The early reset
        // gives every path without a usable unit the same result: no target and "UNDEF".
        const Str before = enatext;
        unitchn.clear();
        enatext = "UNDEF";
        const Unit* unit = selected.in(mcpUnit);
        const auto states = unit && unit->isopen() ? unit->getState() : std::nullopt;
        // State 0 counts as not defined. If two functions of the set have states 0 and 2, the
        // second is enough to make the unit a target.
        const bool defined = states && std::ranges::any_of(*states, [this](auto row) {
                                 return inSet(row[St::FctId]) && row[St::State] != 0;
                             });
        if (defined) {
            unitchn = unit->name;
            const auto enables = unit->getEnable();
            // One enabled function of the set is enough for "ON". A unit without an enable table
            // shows "OFF" rather than "UNDEF", because its functions are known to be defined.
            const bool on = enables && std::ranges::any_of(*enables, [this](auto row) {
                                return inSet(row[En::FctId]) && row[En::Enable];
                            });
            enatext = on ? "ON" : "OFF";
        }
        // The panel is notified only of a real change, not of the short reset to "UNDEF" above.
        if (enatext != before)
            EnableDspIf.update();
        EnableActIf.enable(!unitchn.empty());
    }

    /// A request that the unit refuses at once ends the toggle like an answer.
    void toggle() {
        Unit* unit = mcpUnit.find(unitchn);
        // The direction follows the text shown to the operator. With one of two functions enabled
        // the text is "ON", so the press treats the whole set alike instead of inverting each
        // function.
        const bool off = enatext == "ON";
        // One list carries the whole set and the other is empty, so a request never mixes both
        // directions. A unit that has vanished since the press is handled like a refusal; without
        // the event stEnable would wait for an answer that nobody owes.
        if (!unit || unit->enable(off ? *FctSet : Mstr{}, off ? Mstr{} : *FctSet) < 0)
            fsm_event(evUnitRsp);
    }

    void abort_units() { mcpUnit.abort(); }

    void enter_stOperational() { selected.enter(); }

    // The selection is left before the text and the target are cleared, so that a refresh caused
    // by leaving cannot fill them again.
    void leave_stOperational() {
        selected.leave();
        enatext.clear();
        unitchn.clear();
    }

    // The resource row on stOperational covers its substates too, so a change during a pending
    // toggle aborts the request and starts again in stIdle.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cienactrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stEnable,      stOperational, leaf,            &T::toggle},
        }));
        // A close of any unit ends a pending toggle.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational, evRscChange, stOperational, then(&T::abort_units)},
            {stIdle,        evEnable,    stEnable},
            {stEnable,      evUnitRsp,   stIdle},
            {stEnable,      evUnitClose, stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The quoted name is the one under which the class is registered, so it has to stay as it is even
// if the C++ type is renamed.
const vorn::ApplClass class_cienactrl = vorn::applclass<cienactrl>("cienactrl");
