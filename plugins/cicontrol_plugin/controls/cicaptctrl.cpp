/*
 * Runs a two-stage sequence from one key press: capture requests go to the ready print units, and
 * once none of their answers is outstanding the automatic measurement is triggered. Unit callbacks
 * keep a readiness flag per unit and enable the key from the flags. The operation list links the
 * callbacks to the state machine: each answer it takes raises an event, and the machine loops
 * until the list is empty. A close is fed in as an answer, so that a lost unit cannot hold up the
 * trigger.
 */
#include "ifaces/cicontrol_ifc/ciufct.hpp"
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <algorithm>

namespace {

using cicontrol::cicaptchn;
using vorn::Mrcrd;
using vorn::Str;

/// One key that makes every print unit ready for it capture its function set and then triggers the automatic
/// measurement, so that new measurements follow at once. The key is enabled while some unit is ready.
class cicaptctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        // stCapture waits for answers, and stCaptureDecr takes each one off the list and decides
        // whether to wait again or go on to stTrigger.
        stIni, stRscFault, stRscReady, stOperational, stIdle, stCaptureStart, stCapture, stCaptureDecr, stTrigger
    };
    // clang-format on
    enum Event { evAutoRsp, evUnitRsp, evCapture };

    using Units = MultiPort<iciunit::Client, cicaptchn>;
    using Unit = Units::Channel;

    // Serves two purposes: candidate() tests the functions in this set, and capture_start() sends
    // the whole set to the units found ready.
    Attr<vorn::Mstr> FctSet{this, "FctSet"};
    Port<ipmauto::Client> scpAuto{
        this, "scpAuto", required, {.cbRespond = traced(".scpAuto_cbRespond(): %d\n", raise(evAutoRsp))}};
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      auto readiness = [this, &unit](const char* line) {
                          // The generic parameter pack lets one lambda serve callbacks with
                          // different parameter lists. The arguments are ignored because readiness
                          // is read afresh from the units.
                          return [this, &unit, line](const auto&...) {
                              diagn(line, unit.name);
                              readinessUpdate();
                          };
                      };
                      return iciunit::Client::Handlers{.cbOpen = readiness(".mcpUnit_cbOpen(): %s\n"),
                                                       .cbClose =
                                                           [this, &unit] {
                                                               diagn(".mcpUnit_cbClose(): %s\n", unit.name);
                                                               // Readiness is renewed before the close is passed on
                                                               // as an answer, so that the state machine, when it
                                                               // reacts, finds the closed unit no longer ready.
                                                               readinessUpdate();
                                                               oplist.answered(unit, -1);
                                                           },
                                                       .cbRespond =
                                                           [this, &unit](int16_t status) {
                                                               diagn(".mcpUnit_cbRespond(): %s %d\n", unit.name,
                                                                     status);
                                                               // The status goes into the list, but the list's
                                                               // callback ignores its value. A failed capture
                                                               // therefore counts towards the end of the wait just
                                                               // like a successful one.
                                                               oplist.answered(unit, status);
                                                           },
                                                       .cbState = readiness(".mcpUnit_cbState(): %s\n"),
                                                       .cbFctState = readiness(".mcpUnit_cbFctState(): %s\n")};
                  }};
    vorn::Activator CaptActIf{this, "CaptActIf", {.onActivate = [this] {
                                  diagn(".CaptActIf_onActivate()\n");
                                  // Before the first readiness check nocandidate is still false,
                                  // so a press can pass here with no unit ready. capture_start()
                                  // then asks nobody, and the empty list leads straight back to
                                  // stIdle.
                                  if (!nocandidate)
                                      fsm_event(evCapture);
                              }}};

    /// The units whose capture answer is outstanding; a unit that closes counts as having answered.
    OpList<Unit> oplist{[this](Unit&, int16_t) { fsm_event(evUnitRsp); }};
    bool nocandidate = false; ///< no unit is ready

    /// Working register functions make a unit ready, an impression function only once it has settled; any other
    /// working function of the set keeps the unit out.
    bool candidate(const Unit& unit) const {
        namespace St = iciunit::StateData;
        namespace Fs = iciunit::FctStateData;
        // An empty function set makes no unit ready, as there would be nothing to capture.
        if (!unit.isopen() || FctSet->empty())
            return false;
        const auto states = unit.getState();
        const auto fctstates = unit.getFctState();
        if (!states || !fctstates)
            return false;
        // Stays false if no function of the set is working, so a unit whose functions are all in
        // states other than 3 is not ready.
        bool marked = false;
        for (const Str& fct : *FctSet) {
            const auto state = (*states)[states->find(St::FctId, fct)];
            const auto fctstate = (*fctstates)[fctstates->find(Fs::FctId, fct)];
            // A function that the unit does not report, or that is not in state 3, neither
            // qualifies the unit nor rules it out.
            if (!state || !fctstate || state[St::State] != 3)
                continue;
            // One unsettled function outweighs those that qualify. With a register function and an
            // impression function both in state 3, the unit is ready if the impression function's
            // own state is 2; if that is 1, the last branch returns false although marked is
            // already true.
            if (ciufct_regfct(fct) >= 0)
                marked = true;
            else if (ciufct_impfct(fct) >= 0 && fctstate[Fs::State] == 2)
                marked = true;
            else
                return false;
        }
        return marked;
    }

    void readinessUpdate() {
        bool any = false;
        for (Unit& unit : mcpUnit) {
            // The flag is stored for every unit before the results are combined. Stopping at the
            // first ready unit would leave old flags in the others, and capture_start() relies on
            // them.
            unit.data.ready = candidate(unit);
            any = any || unit.data.ready;
        }
        nocandidate = !any;
        CaptActIf.enable(any);
    }

    /// The requests' own results are not looked at: a refusal comes back as a failed answer.
    void capture_start() {
        // Emptying the list first keeps units from an earlier run out of the wait. The flags are
        // used as last computed by the callbacks, without another check here.
        oplist.clear();
        for (Unit& unit : mcpUnit)
            if (unit.data.ready)
                oplist.ask(unit, [this](Unit& u) { return u.capture(*FctSet); });
    }

    void decrement() { oplist.leave(); }

    /// A trigger that the automatic measurement refuses at once ends the wait like an answer.
    void trigger() {
        // Without this event the machine would stay in stTrigger, since a refused request may
        // bring no answer of its own.
        if (scpAuto.trigger() < 0)
            fsm_event(evAutoRsp);
    }

    bool oplist_empty() const { return oplist.empty(); }

    // The list is cleared before the requests are aborted, so that it no longer waits for units
    // whose requests are being given up.
    void abort_units() {
        oplist.clear();
        mcpUnit.abort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        oplist.clear();
        // Resets the readiness flags, so that a capture after the next entry depends on callbacks
        // that have come in since.
        for (Unit& unit : mcpUnit)
            unit.data = {};
        nocandidate = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cicaptctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational,  stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,            &T::run,                 &T::halt},
            {stCaptureStart, stOperational, leaf,            &T::capture_start},
            {stCapture,      stOperational},
            {stCaptureDecr,  stOperational, leaf,            &T::decrement},
            {stTrigger,      stOperational, leaf,            &T::trigger},
        }));
        // The guarded rows stand before the plain ones with the same event, so the empty list is
        // tested first. With two units asked, the first answer leads from stCapture through
        // stCaptureDecr back to stCapture, and the second leads on to stTrigger. A resource change
        // at any point aborts the requests and enters stOperational afresh.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational,  evRscChange, stOperational, then(&T::abort_units)},
            {stIdle,         evCapture,   stCaptureStart},
            {stCaptureStart, evTrans,     stIdle,        when(&T::oplist_empty)},
            {stCaptureStart, evTrans,     stCapture},
            {stCapture,      evUnitRsp,   stCaptureDecr},
            {stCaptureDecr,  evTrans,     stTrigger,     when(&T::oplist_empty)},
            {stCaptureDecr,  evTrans,     stCapture},
            {stTrigger,      evAutoRsp,   stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cicaptctrl = vorn::applclass<cicaptctrl>("cicaptctrl");
