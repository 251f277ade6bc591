/*
 * Carries measurement requests from digital inputs to the print units and shows whether there are
 * any. In `cimreqctrl` a set input marks a side of its unit as pending and raises `evUndefine`;
 * the state machine then runs passes that send `undefine` and waits until the units in `oplist`
 * have answered. The marks outlive the answers and end with the measuring state, a closing unit or
 * the loss of a side's working functions. Callbacks that may add or drop a mark call `recompute`
 * afterwards to keep `request` in step. `cimreqview` works on its own inputs and has no part in
 * the sending.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <algorithm>

namespace {

using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

/// What the control keeps of one unit: whether functions of either side work, and each side's request.
struct cimreqchn {
    // A set input turns a side to `pending`, and a pass turns it to `sent`. A further input report
    // can make a `sent` side `pending` again, which sends it once more.
    enum Request : int16_t { none = 0, pending = 1, sent = 2 };
    bool sWorking = false, lWorking = false;
    int16_t sRequest = none, lRequest = none;
    // False until `enter_stOperational` has read the unit, so that callbacks before then leave the
    // record alone.
    bool inView = false;
};

/// Turns the measurement-request inputs of the print units (an S and an L input per unit) into `undefine` requests
/// to the units, so that they measure those functions anew. The requests of all units go out one pass at a time;
/// whether any is outstanding is served as a digital input and shown, and the operator may switch the inputs off.
class cimreqctrl : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stStartup, stOperational, stIdle, stUndefineStart, stUndefine, stUndefineDecr,
        stFailure
    };
    // clang-format on
    enum Event { evUnitRsp, evUndefine };
    enum class Side { S, L };

    using Units = MultiPort<iciunit::Client, cimreqchn>;
    using Unit = Units::Channel;
    using Inputs = MultiPort<idigin::Client>;

    Attr<vorn::Mstrpair> FctSet{this, "FctSet", restarts}; ///< the S function, the L function; either may be empty
    Port<ipmauto::Client> scpAuto{this, "scpAuto", required, {.cbState = on(&cimreqctrl::scpAuto_cbState)}};
    Inputs mcpReqS = inputs("mcpReqS", Side::S);
    Inputs mcpReqL = inputs("mcpReqL", Side::L);
    Units mcpUnit{this, "mcpUnit", plain | restarts, [this](Unit& unit) {
                      return iciunit::Client::Handlers{
                          .cbOpen = [this, &unit] { unitState(".mcpUnit_cbOpen(): %s\n", unit); },
                          .cbClose = on(&cimreqctrl::mcpUnit_cbClose, unit),
                          .cbRespond =
                              [this, &unit](int16_t status) {
                                  diagn(".mcpUnit_cbRespond(): %s %d\n", unit.name, status);
                                  oplist.answered(unit, status);
                              },
                          .cbState = [this, &unit](const Mrcrd&) { unitState(".mcpUnit_cbState(): %s\n", unit); }};
                  }};
    Port<idigin::Server> spRequest{this, "spRequest", {.getState = [this] { return request; }}};
    vorn::StrDisplay RequestDspIf{this, "RequestDspIf", {.onGetValue = [this] { return onOff(request); }}};
    vorn::StrDisplay EnableDspIf{this, "EnableDspIf", {.onGetValue = [this] { return onOff(enabled); }}};
    // Switching off does not withdraw requests already raised: `enabled` is consulted only when an
    // input reports.
    vorn::Activator EnableActIf{this, "EnableActIf", {.onActivate = [this] {
                                    enabled = !enabled;
                                    EnableDspIf.update();
                                }}};

    /// The units whose undefine is outstanding; a unit that closes counts as having answered.
    OpList<Unit> oplist{[this](Unit&, int16_t) { fsm_event(evUnitRsp); }};
    Mstr sList, lList, allList; ///< the S functions, the L functions, both alternating pair by pair
    bool enabled = true;
    bool request = false; ///< some unit has a request
    // The last known state of `scpAuto`; `scpAuto_cbState` needs the previous value to notice that
    // `Running` has ended.
    int16_t autostate = 0;

    static Str onOff(bool on) { return on ? "ON" : "OFF"; }

    Inputs inputs(const char* name, Side side) {
        return Inputs{this, name, plain, [this, side](Inputs::Channel& input) {
                          return idigin::Client::Handlers{
                              .cbState = [this, side, &input](bool) { requestInput(side, input); }};
                      }};
    }

    // Only a set input of a unit in view raises a request, and only while the measuring state is
    // neither `Inactive` nor `Failed`. An input that goes back to false withdraws nothing.
    void requestInput(Side side, const Inputs::Channel& input) {
        const char* port = side == Side::S ? "mcpReqS" : "mcpReqL";
        const bool state = input.getState().value_or(false);
        diagn(".%s_cbState(): pu %s, state %d\n", port, input.name, int(state));
        if (autostate == ipmauto::State::Inactive || autostate == ipmauto::State::Failed)
            return;
        Unit* unit = mcpUnit.find(input.name);
        if (!unit || !unit->data.inView || !state || !enabled)
            return;
        diagn(".%s_cbState(): raise\n", port);
        if (side == Side::S && unit->data.sWorking)
            unit->data.sRequest = cimreqchn::pending;
        if (side == Side::L && unit->data.lWorking)
            unit->data.lRequest = cimreqchn::pending;
        recompute();
        // Raised even if neither side took a mark; a pass that finds nothing pending leads
        // straight back to `stIdle`. Only `stIdle` has a transition for this event, so during a
        // pass the pending mark itself carries the request over.
        fsm_event(evUndefine);
    }

    /// A side without working functions loses its request.
    void workingFlags(Unit& unit) {
        namespace St = iciunit::StateData;
        cimreqchn& d = unit.data;
        // Both flags are built up from nothing, so a unit that delivers no states ends with both
        // false and loses its requests.
        d.sWorking = d.lWorking = false;
        if (const auto states = unit.getState()) {
            for (auto row : *states) {
                // Only states 3 and 4 count as working.
                if (row[St::State] != 3 && row[St::State] != 4)
                    continue;
                const Str fct = row[St::FctId];
                for (const vorn::Strpair& pair : *FctSet) {
                    // An empty name means that the pair has no function on that side, hence the
                    // test before the comparison. With the pairs (`ciuSPos`, `ciuLPos`) and
                    // (`ciuSDef`, empty), and only `ciuSDef` at state 3, `sWorking` becomes true
                    // and `lWorking` stays false.
                    d.sWorking = d.sWorking || (!pair.first.empty() && pair.first == fct);
                    d.lWorking = d.lWorking || (!pair.second.empty() && pair.second == fct);
                }
            }
        }
        if (!d.sWorking)
            d.sRequest = cimreqchn::none;
        if (!d.lWorking)
            d.lRequest = cimreqchn::none;
    }

    // Clients are told only when the overall value flips: a second unit's request changes nothing
    // while the first is outstanding. A `sent` mark counts like a `pending` one, so `request`
    // stays true after the units have answered.
    void recompute() {
        bool now = false;
        for (const Unit& unit : mcpUnit)
            now = now || unit.data.sRequest != cimreqchn::none || unit.data.lRequest != cimreqchn::none;
        if (now == request)
            return;
        // Must be set before the two notifications, since the port's `getState` and the display
        // both read it.
        request = now;
        spRequest.cbState();
        RequestDspIf.update();
    }

    void unitState(const char* line, Unit& unit) {
        diagn(line, unit.name);
        if (!unit.data.inView)
            return;
        workingFlags(unit);
        recompute();
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        if (unit.data.inView) {
            // Drops flags and requests but keeps the unit in view, so that `unitState` takes it up
            // again when it reopens.
            unit.data = {.inView = true};
            recompute();
        }
        // Without this, a pass would stay in `stUndefine`, waiting for the answer of a unit that
        // has closed.
        oplist.answered(unit, -1);
    }

    /// A sent request stays until the measuring cycle after it ends; a suspension keeps it.
    void scpAuto_cbState(int16_t state) {
        diagn(".scpAuto_cbState(): %d\n", state);
        const int16_t before = std::exchange(autostate, state);
        // Requests end when the state becomes `Inactive`, or when a report following `Running` is
        // anything but `Suspended`, a repeated `Running` included. `Running` to `Suspended` and
        // back to `Running` keeps them, because at the second step `before` is `Suspended`.
        if (state != ipmauto::State::Inactive &&
            !(before == ipmauto::State::Running && state != ipmauto::State::Suspended))
            return;
        for (Unit& unit : mcpUnit)
            unit.data.sRequest = unit.data.lRequest = cimreqchn::none;
        recompute();
    }

    /// Both sides of a unit pending at once go out as one request. A unit that refuses is not waited for.
    void undefine_pass() {
        oplist.clear();
        for (Unit& unit : mcpUnit) {
            cimreqchn& d = unit.data;
            const bool s = d.sRequest == cimreqchn::pending, l = d.lRequest == cimreqchn::pending;
            if (!s && !l)
                continue;
            // Marked before the call, so an input that reports later can set the side pending
            // again for the next pass.
            if (s)
                d.sRequest = cimreqchn::sent;
            if (l)
                d.lRequest = cimreqchn::sent;
            // Added before `undefine` is called, so that an answer arriving during the call would
            // find the unit on the list. After a refusal the mark stays `sent`, so the next pass
            // does not repeat the request by itself.
            oplist.add(unit);
            if (unit.undefine(s && l ? allList : s ? sList : lList) < 0)
                oplist.remove(unit);
        }
    }

    // Runs on entering `stUndefineDecr`, once per answer; the transitions from there then test
    // `oplist_empty`.
    void decrement() { oplist.leave(); }
    // Right after a pass, true means that there is no unit to wait for and the machine goes idle.
    // After an answer it means that the pass is complete, and another one looks for requests
    // raised meanwhile.
    bool oplist_empty() const { return oplist.empty(); }

    void startup() {
        diagn(".startup()\n");
        sList.clear();
        lList.clear();
        allList.clear();
        // With the pairs (`ciuSPos`, `ciuLPos`) and (`ciuSDef`, `ciuLDef`), `sList` holds
        // `ciuSPos`, `ciuSDef`, `lList` holds `ciuLPos`, `ciuLDef`, and `allList` holds `ciuSPos`,
        // `ciuLPos`, `ciuSDef`, `ciuLDef`.
        for (const vorn::Strpair& pair : *FctSet) {
            if (!pair.first.empty()) {
                sList.push_back(pair.first);
                allList.push_back(pair.first);
            }
            if (!pair.second.empty()) {
                lList.push_back(pair.second);
                allList.push_back(pair.second);
            }
        }
    }

    // If `FctSet` names no function there is nothing to request; `stFailure` then holds until a
    // resource change leads back to `stStartup`.
    bool startupFailed() const { return allList.empty(); }

    void abort_units() {
        // Emptied before the abort, so that an answer brought about by it finds no unit waiting.
        oplist.clear();
        mcpUnit.abort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // A missing state counts as `Inactive`, which makes `requestInput` ignore the inputs.
        autostate = scpAuto.getState().value_or(ipmauto::State::Inactive);
        for (Unit& unit : mcpUnit) {
            if (unit.isopen())
                workingFlags(unit);
            // Set for closed units too, so that their later open callback is not ignored.
            unit.data.inView = true;
        }
        recompute();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        for (Unit& unit : mcpUnit)
            unit.data = {};
        oplist.clear();
        sList.clear();
        lList.clear();
        allList.clear();
        // An operator's switch-off lasts only until here; the next entry starts with the inputs
        // enabled.
        enabled = true;
        request = false;
        autostate = 0;
    }

    // Where a state has two `evTrans` rows, the guarded one stands first and the other is the
    // fallback. With two units asked, the first answer leads through `stUndefineDecr` back to
    // `stUndefine`, the second to `stUndefineStart`, whose new pass ends in `stIdle` if nothing is
    // pending.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cimreqctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stStartup}), rowsOf<S>({
            {stStartup,       stRscReady,    leaf,            &T::startup},
            {stOperational,   stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,          stOperational, leaf,            &T::run,                 &T::halt},
            {stUndefineStart, stOperational, leaf,            &T::undefine_pass},
            {stUndefine,      stOperational},
            {stUndefineDecr,  stOperational, leaf,            &T::decrement},
            {stFailure,       stRscReady},
        }));
        // A request that became pending during a pass goes out in the next one.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stStartup,       evTrans,     stFailure,       when(&T::startupFailed)},
            {stStartup,       evTrans,     stOperational},
            {stOperational,   evRscChange, stStartup,       then(&T::abort_units)},
            {stIdle,          evUndefine,  stUndefineStart},
            {stUndefineStart, evTrans,     stIdle,          when(&T::oplist_empty)},
            {stUndefineStart, evTrans,     stUndefine},
            {stUndefine,      evUnitRsp,   stUndefineDecr},
            {stUndefineDecr,  evTrans,     stUndefineStart, when(&T::oplist_empty)},
            {stUndefineDecr,  evTrans,     stUndefine},
            {stFailure,       evRscChange, stStartup},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

/// Whether any measurement-request input of any unit is set.
class cimreqview : public vorn::applobjct {
    enum State { stRscReady };

    using Inputs = MultiPort<idigin::Client>;

    Inputs mcpRequest{this, "mcpRequest", plain | restarts, [this](Inputs::Channel& input) {
                          return idigin::Client::Handlers{
                              .cbOpen = [this, &input] { changed(".mcpRequest_cbOpen(): pu %s\n", input); },
                              .cbClose = [this, &input] { changed(".mcpRequest_cbClose(): pu %s\n", input); },
                              .cbState =
                                  [this, &input](bool state) {
                                      diagn(".mcpRequest_cbState(): pu %s, state %d\n", input.name, int(state));
                                      compute();
                                  }};
                      }};
    vorn::StrDisplay RequestDspIf{this, "RequestDspIf", {.onGetValue = [this] { return Str(any ? "ON" : "OFF"); }}};

    bool any = false;

    void changed(const char* line, const Inputs::Channel& input) {
        diagn(line, input.name);
        compute();
    }

    // Looks at all inputs each time, so one input that clears or closes turns the display off only
    // if no other open input is set. An input without a state counts as not set.
    void compute() {
        bool now = false;
        for (const Inputs::Channel& input : mcpRequest)
            now = now || (input.isopen() && input.getState().value_or(false));
        if (now == any)
            return;
        any = now;
        RequestDspIf.update();
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        compute();
        svrp_open();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        svrp_close();
        // The next entry then compares against false, so an input that is still set counts as a
        // change and updates the display.
        any = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cimreqview;
        static constexpr StateRow<T, State> states[] = {
            {stRscReady, top, leaf, &T::enter_stRscReady, &T::leave_stRscReady},
        };
        // A resource change leaves and re-enters the only state, which computes `any` again from
        // the inputs then present.
        static constexpr Transition<T, State> transitions[] = {
            {stRscReady, evRscChange, stRscReady},
        };
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cimreqctrl = vorn::applclass<cimreqctrl>("cimreqctrl");
const vorn::ApplClass class_cimreqview = vorn::applclass<cimreqview>("cimreqview");
