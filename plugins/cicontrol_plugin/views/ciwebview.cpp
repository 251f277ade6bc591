/*
 * Combines what a web monitor reports for one sensor's place with the function states of the print
 * unit of the same name, and shows the result per unit and as one aggregated text. The state
 * machine first takes the monitors through a register, an attach and a query pass, waiting in each
 * for the outstanding answers. It then reads the open units and becomes operational, which opens
 * the server ports. From there the callbacks of units and monitors update the channel data, tell
 * the list browser and recompute the aggregate. A resource change aborts the monitors and repeats
 * the sequence.
 */
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/viewchn.hpp"
#include "plugins/cicontrol_plugin/core/webpuchn.hpp"
#include "plugins/cicontrol_plugin/views/unit_browser.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <algorithm>

namespace {

using cicontrol::ciwebmonchn;
using cicontrol::ciwebpuchn;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace ArrayInst {
constexpr Field<Str> PiId{"PiId"};
constexpr Field<Str> SensId{"SensId"};
} // namespace ArrayInst

Str webstateText(int16_t state) {
    static const char* const texts[] = {"STABLE", "TRANS", "TRAVEL"};
    return state >= 0 && state <= 2 ? texts[state] : "";
}

/// 1 (disturbed) wins over 2 (a disturbance travelling), which wins over 0 (stable).
void aggregateInto(int16_t& aggregate, int16_t state) {
    // State 0 changes nothing, so the caller must start the aggregate at 0. The order of the units
    // does not matter: 2, 0, 1 gives 2, 2, 1, and a later 2 leaves the 1 in place.
    if (state == 1)
        aggregate = 1;
    else if (state == 2 && aggregate != 1)
        aggregate = 2;
}

/// The web state at the place of one mark sensor, as each print unit's web monitor reports it, for the units with
/// an enabled function measured there, and aggregated over them: the units whose functions have not settled decide,
/// without any the others with an enabled function.
class ciwebview : public vorn::applobjct {
    // clang-format off
    enum State {
        // Each pass has three states: the Start state sends the requests, the middle one waits for
        // evWmonRsp, and the Decr state takes the monitor that answered off the oplist before the
        // next step is chosen.
        stIni, stRscFault, stRscReady, stStartup, stWmonRegStart, stWmonReg, stWmonRegDecr, stWmonAttchStart,
        stWmonAttch, stWmonAttchDecr, stWmonQryStart, stWmonQry, stWmonQryDecr, stPrepare, stOperational, stFailure
    };
    // clang-format on
    enum Event { evWmonRsp };

    using Monitors = MultiPort<iwebmon2::Client, ciwebmonchn>;
    using Monitor = Monitors::Channel;
    using Units = MultiPort<iciunit::Client, ciwebpuchn>;
    using Unit = Units::Channel;

    Attr<Mstr> LaneSet{this, "LaneSet", restarts};
    // Used twice: it is the location attached and queried at the monitors, and it selects the
    // measuring locations of the units through PmArrayInst.
    Attr<Str> Sensor{this, "Sensor", restarts};
    // The two usage kinds are compared with the first part of a location's usage pairs and sort
    // the locations into those for register and those for impression functions.
    Attr<Str> UsageReg{this, "UsageReg", restarts};
    Attr<Str> UsageImp{this, "UsageImp", restarts};
    // Maps a measuring location (PiId) to the sensor that measures it (SensId).
    Attr<Mrcrd> PmArrayInst{
        this, "PmArrayInst", {.columns = vorn::Rcrddscr{ArrayInst::PiId, ArrayInst::SensId}}, restarts};
    // An answer is only noted in the oplist, whose callback raises evWmonRsp; the state machine
    // decides what follows.
    Monitors mcpWebmon{this, "mcpWebmon", required | restarts, [this](Monitor& monitor) {
                           return iwebmon2::Client::Handlers{
                               .cbRespond =
                                   [this, &monitor](int16_t status) {
                                       diagn(".mcpWebmon_cbRespond(): pu %s,  %d\n", monitor.name, status);
                                       oplist.answered(monitor, status);
                                   },
                               .cbState = [this, &monitor] { mcpWebmon_cbState(monitor); }};
                       }};
    Units mcpUnit{
        this, "mcpUnit", plain | restarts, [this](Unit& unit) {
            return iciunit::Client::Handlers{
                .cbOpen = on(&ciwebview::mcpUnit_cbOpen, unit),
                .cbClose = on(&ciwebview::mcpUnit_cbClose, unit),
                .cbState = record(".mcpUnit_cbState(): %s\n", unit, &Unit::getState, &ciwebpuchn::onState),
                .cbFctState = record(".mcpUnit_cbFctState(): %s\n", unit, &Unit::getFctState, &ciwebpuchn::onFctState),
                .cbEnable = record(".mcpUnit_cbEnable(): %s\n", unit, &Unit::getEnable, &ciwebpuchn::onEnable)};
        }};
    vorn::StrDisplay WebstateDspIf{this, "WebstateDspIf", {.onGetValue = [this] { return webstate; }}};
    cicontrol::UnitBrowser WebstateBrwsIf{this, "WebstateBrwsIf", on(&ciwebview::WebstateBrwsIf_onQryValue)};

    /// The monitors whose answer is outstanding in the current pass.
    OpList<Monitor> oplist{[this](Monitor&, int16_t) { fsm_event(evWmonRsp); }};
    Mstr locations; ///< the sensor's place, the one location attached at every monitor
    Str webstate;   ///< the aggregated text

    // Units

    struct Locations {
        Mstr reg, imp;
    };

    /// A location counts when the view's sensor measures it in one of its lanes.
    Locations find_locations(const Mrcrd& measloc) const {
        namespace M = iciunit::MeaslocData;
        Locations found;
        for (auto row : measloc) {
            const Str mloc = row[M::MlocId];
            // A location without a row in PmArrayInst is skipped just like one that belongs to
            // another sensor.
            const auto inst = (*PmArrayInst)[PmArrayInst->find(ArrayInst::PiId, mloc)];
            if (!inst || Str(inst[ArrayInst::SensId]) != *Sensor)
                continue;
            if (std::ranges::find(*LaneSet, Str(row[M::LaneId])) == LaneSet->end())
                continue;
            const vorn::Mstrpair usage = row[M::Usage];
            auto used = [&usage](const Str& kind) {
                return std::ranges::any_of(usage, [&kind](const vorn::Strpair& pair) { return pair.first == kind; });
            };
            // The two tests are independent, so a location with both usages goes into both lists.
            if (used(*UsageReg))
                found.reg.push_back(mloc);
            if (used(*UsageImp))
                found.imp.push_back(mloc);
        }
        return found;
    }

    void open(Unit& unit) {
        // A record the unit cannot deliver is replaced by an empty one with the right columns, so
        // onopen() gets a full set of arguments.
        const auto [reg, imp] = find_locations(unit.getMeasloc().value_or(Mrcrd(iciunit::rdfMeaslocData())));
        unit.data.onopen(unit.getState().value_or(Mrcrd(iciunit::rdfStateData())),
                         unit.getFctState().value_or(Mrcrd(iciunit::rdfFctStateData())),
                         unit.getEnable().value_or(Mrcrd(iciunit::rdfEnableData())), reg, imp);
    }

    void mcpUnit_cbOpen(Unit& unit) {
        diagn(".mcpUnit_cbOpen(): %s\n", unit.name);
        // Until stOperational is entered nothing is read here; prepare() reads the units that are
        // open by then.
        if (!unit.data.prepared)
            return;
        open(unit);
        WebstateBrwsIf.changed(unit.name);
        global_update();
    }

    void mcpUnit_cbClose(Unit& unit) {
        diagn(".mcpUnit_cbClose(): %s\n", unit.name);
        if (!unit.data.prepared)
            return;
        // The web state is not reset here, since it comes from the monitor and not from the unit;
        // webstate_reset() is called in query_result() and leave_stOperational().
        unit.data.clear();
        WebstateBrwsIf.changed(unit.name);
        global_update();
    }

    // Makes the handler for one kind of record. It ignores the record passed in and fetches it
    // again through `get`; the result of `store` decides whether the list is told, while the
    // aggregate is recomputed in either case.
    vorn::Handler<const Mrcrd&> record(const char* line, Unit& unit, std::optional<Mrcrd> (Unit::*get)() const,
                                       bool (ciwebpuchn::*store)(const Mrcrd&)) {
        return [this, line, &unit, get, store](const Mrcrd&) {
            diagn(line, unit.name);
            if (!unit.data.prepared)
                return;
            const auto rows = (unit.*get)();
            if (rows && (unit.data.*store)(*rows))
                WebstateBrwsIf.changed(unit.name);
            global_update();
        };
    }

    void WebstateBrwsIf_onQryValue(const Mstr& items, const Str&, Mrcrd& rows) const {
        for (const Unit& unit : mcpUnit) {
            if (std::ranges::find(items, unit.name) == items.end())
                continue;
            cicontrol::unitRow(rows, unit.name)
                .set(Field<Str>{"State"}, unit.data.anyenabled ? webstateText(unit.data.webstate) : Str("UNDEF"));
        }
    }

    // Unsettled units are counted first and shut out the rest. With one unsettled unit in state 0
    // and a settled, enabled one in state 1, the text is "STABLE"; once the first settles and
    // stays enabled, both are relevant and it becomes "TRANS". With neither kind of unit it is
    // "UNDEF".
    void global_update() {
        int relevant = 0, active = 0;
        int16_t relevantState = 0, activeState = 0;
        for (const Unit& unit : mcpUnit) {
            if (unit.data.unsettled) {
                ++active;
                aggregateInto(activeState, unit.data.webstate);
            } else if (unit.data.anyenabled) {
                ++relevant;
                aggregateInto(relevantState, unit.data.webstate);
            }
        }
        const Str now = active ? webstateText(activeState) : relevant ? webstateText(relevantState) : "UNDEF";
        diagn(".global_update(): old %s, new %s, relevant %d, active %d\n", webstate, now, relevant, active);
        // Callbacks may call this freely, as the display is updated only when the text differs.
        if (now == webstate)
            return;
        webstate = now;
        WebstateDspIf.update();
    }

    // Web monitors

    /// A state counts only once the monitor's query has been answered.
    void mcpWebmon_cbState(Monitor& monitor) {
        // This is the buffer that register_pass() handed to the monitor.
        const iwebmon2::Status& status = monitor.data.status;
        diagn(".mcpWebmon_cbState(): pu %s, loc %s, state %d\n", monitor.name, status.Location, status.State);
        if (monitor.data.queryBuf.empty())
            return;
        // Monitor and unit belong together by channel name; a monitor without a unit of its name
        // has no effect.
        Unit* unit = mcpUnit.find(monitor.name);
        if (!unit)
            return;
        if (unit->data.onWebstate(int16_t(status.State)))
            WebstateBrwsIf.changed(unit->name);
        global_update();
    }

    /// A monitor that refuses a request at once is not waited for.
    template <class Request>
    void pass(Request request) {
        // Each monitor is listed before its request is made, so an answer that came during the
        // call would already find it there. If one of three monitors returns a negative value, two
        // are waited for; if all do, the oplist is empty and the Start state moves straight on.
        oplist.clear();
        for (Monitor& monitor : mcpWebmon) {
            oplist.add(monitor);
            if (request(monitor) < 0)
                oplist.remove(monitor);
        }
    }

    void register_pass() {
        pass([](Monitor& m) { return m.register_(&m.data.status); });
    }
    void attach_pass() {
        pass([this](Monitor& m) { return m.attach({}, locations); });
    }
    void query_pass() {
        // The rows arrive in the channel's own queryBuf, where query_result() reads them after the
        // answer.
        pass([this](Monitor& m) { return m.query(locations, &m.data.queryBuf); });
    }

    // Runs on entry to the Decr states, so failed() and oplist_empty() are evaluated after the
    // answering monitor has left the list.
    void decrement() { oplist.leave(); }

    /// The register answers' results do not matter.
    bool failed() const { return oplist.failed(); }
    // Decides between the next pass and further waiting. In the Decr states that also check
    // failed(), that row stands first, so a refusal in the last answer leads to stFailure and not
    // onwards.
    bool oplist_empty() const { return oplist.empty(); }

    // Runs once for each query answer, on the way back to waiting as well as on the way to
    // stPrepare. It relies on the oplist still naming the answering monitor after decrement().
    void query_result() {
        const Monitor* monitor = oplist.answering();
        Unit* unit = monitor ? mcpUnit.find(monitor->name) : nullptr;
        if (!unit)
            return;
        const Mrcrd& rows = monitor->data.queryBuf;
        // Only the first row is read because a single location was queried; an empty answer counts
        // as state 0.
        const int16_t state = rows.empty() ? 0 : int16_t(std::as_const(rows)[0][iwebmon2::LocState::State]);
        // The reset comes first so that the queried state does not build on one from an earlier
        // run.
        unit->data.webstate_reset();
        unit->data.onWebstate(state);
        diagn(".webmon_qryres_process(): pu %s, state %d\n", unit->name, state);
    }

    void abort_monitors() {
        // The oplist is emptied and each request aborted before the buffers given to the monitor
        // are cleared.
        oplist.clear();
        for (Monitor& monitor : mcpWebmon) {
            monitor.Cltp::abort();
            monitor.data.clear();
        }
    }

    void startup() {
        WebstateBrwsIf.rebuild(mcpUnit, [](const Unit&) { return true; });
        // Must be set before the attach and query passes, which both send it. It is read anew on
        // each start, since leave_stOperational() clears it.
        locations = {*Sensor};
    }

    // Comes after the query pass, so the web states are already stored when the functions are
    // read. Units that open later are read by mcpUnit_cbOpen().
    void prepare() {
        for (Unit& unit : mcpUnit)
            if (unit.isopen())
                open(unit);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        // From here on the unit callbacks take effect. The aggregate is computed before the server
        // ports open, so that panels find a current text.
        for (Unit& unit : mcpUnit)
            unit.data.prepared = true;
        global_update();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        // The ports are closed before the data behind the displays is emptied.
        svrp_close();
        for (Unit& unit : mcpUnit) {
            unit.data.prepared = false;
            unit.data.webstate_reset();
            unit.data.clear();
        }
        for (Monitor& monitor : mcpWebmon)
            monitor.data.clear();
        oplist.clear();
        locations.clear();
        WebstateBrwsIf.clear();
        // The texts that global_update() produces are not empty, so its next call after this sees
        // a difference and updates the display.
        webstate.clear();
    }

    // Traced for two monitors of which one refuses the attach at once: stWmonAttchStart leaves one
    // on the oplist and goes to stWmonAttch, its answer leads to stWmonAttchDecr, which empties
    // the list, and stWmonQryStart follows. The conditional rows must stay ahead of the
    // unconditional one for the same state. No row here starts from stFailure itself; the
    // evRscChange row of its parent stRscReady leads out of it.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciwebview;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stStartup}), rowsOf<S>({
            {stStartup,        stRscReady, leaf, &T::startup},
            {stWmonRegStart,   stRscReady, leaf, &T::register_pass},
            {stWmonReg,        stRscReady},
            {stWmonRegDecr,    stRscReady, leaf, &T::decrement},
            {stWmonAttchStart, stRscReady, leaf, &T::attach_pass},
            {stWmonAttch,      stRscReady},
            {stWmonAttchDecr,  stRscReady, leaf, &T::decrement},
            {stWmonQryStart,   stRscReady, leaf, &T::query_pass},
            {stWmonQry,        stRscReady},
            {stWmonQryDecr,    stRscReady, leaf, &T::decrement},
            {stPrepare,        stRscReady, leaf, &T::prepare},
            {stOperational,    stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
            {stFailure,        stRscReady},
        }));
        // Register, attach and query every monitor in turn; a resource change starts over with the register pass.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,       evRscChange, stStartup,        then(&T::abort_monitors)},
            {stStartup,        evTrans,     stWmonRegStart},
            {stWmonRegStart,   evTrans,     stWmonAttchStart, when(&T::oplist_empty)},
            {stWmonRegStart,   evTrans,     stWmonReg},
            {stWmonReg,        evWmonRsp,   stWmonRegDecr},
            {stWmonRegDecr,    evTrans,     stWmonAttchStart, when(&T::oplist_empty)},
            {stWmonRegDecr,    evTrans,     stWmonReg},
            {stWmonAttchStart, evTrans,     stWmonQryStart,   when(&T::oplist_empty)},
            {stWmonAttchStart, evTrans,     stWmonAttch},
            {stWmonAttch,      evWmonRsp,   stWmonAttchDecr},
            {stWmonAttchDecr,  evTrans,     stFailure,        when(&T::failed), then(&T::abort_monitors)},
            {stWmonAttchDecr,  evTrans,     stWmonQryStart,   when(&T::oplist_empty)},
            {stWmonAttchDecr,  evTrans,     stWmonAttch},
            {stWmonQryStart,   evTrans,     stPrepare,        when(&T::oplist_empty)},
            {stWmonQryStart,   evTrans,     stWmonQry},
            {stWmonQry,        evWmonRsp,   stWmonQryDecr},
            {stWmonQryDecr,    evTrans,     stFailure,        when(&T::failed), then(&T::abort_monitors)},
            {stWmonQryDecr,    evTrans,     stPrepare,        when(&T::oplist_empty), then(&T::query_result)},
            {stWmonQryDecr,    evTrans,     stWmonQry,        then(&T::query_result)},
            {stPrepare,        evTrans,     stOperational},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_ciwebview = vorn::applclass<ciwebview>("ciwebview");
