// The automatic measurement's configuration, its start-up, the coordination, the web and its states.
#include "plugins/pmmeas_plugin/automatic/pmauto.hpp"
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/pmmeas_plugin/classes.hpp"

namespace pmmeas {

using namespace icopctrl::Level;
using vorn::Str;
using vorn::Strpair;

// Judges the values about to take effect, not those in force, and returns false to refuse them.
// The sample limit must cover both sample counts: a SamplesMax of 10 with a SamplesReg of 12 is
// refused.
bool pmauto::attr_check() {
    if (SamplesMax.next() < SamplesImp.next() || SamplesMax.next() < SamplesReg.next())
        return false;
    const Str* roles[] = {&RoleAlignment.next(), &RoleRegister.next(), &RoleImpression.next(), &RoleSubstrat.next()};
    // Each role is compared with those before it, so every pair is met once. Unset roles may
    // repeat, but two roles with the same name are refused.
    for (size_t i = 0; i < 4; ++i)
        for (size_t j = 0; j < i; ++j)
            if (!roles[i]->empty() && *roles[i] == *roles[j])
                return false;
    return true;
}

void pmauto::attr_preupd() {
    // Channels that the update removes must not stay listed.
    if (mcpSensor.pairs().changed() || mcpWebmonL.pairs().changed() || mcpWebmonR.pairs().changed()) {
        // Both operation lists and curSensor refer to channels by address, so they are emptied
        // before the update takes effect and not after it.
        sensorOps.clear();
        monitorOps.clear();
        curSensor = nullptr;
        // The arrays belong to the model and outlive the channels here, so their pointers to the
        // sensor data are taken back while that data still exists.
        for (SensorChannel& sensor : mcpSensor)
            sensor.data.arryinst_abandon_all();
        rsc_change();
    }
}

void pmauto::attr_postupd() {
    widthSet.report(*SheetW > 0);
    heightSet.report(*SheetH > 0);
    // A change counts here when both the old and the new size are valid, as from 620 to 700. A
    // first size, from 0 to 620, does not meet the condition and goes through the reports above
    // alone.
    if ((SheetW.changed() && SheetW.previous() > 0 && *SheetW > 0) ||
        (SheetH.changed() && SheetH.previous() > 0 && *SheetH > 0))
        rsc_change();
    // These are the job's tables and tracks, most of which startup() hands to the model. The
    // sensor table is not among them: configureSensors() takes over its mounting values at once,
    // without this condition.
    const bool jobChanged = PrintFormCfg.changed() || PmgrpPformCfg.changed() || PmArrayInstCfg.changed() ||
                            PmUsageCfg.changed() || PmPatternCfg.changed() || PmMarkCfg.changed() ||
                            PmTypeCfg.changed() || xTrack.changed() || yTrack.changed();
    configureSensors();
    adsprot::setFormat(*SheetH);
    if (jobChanged)
        rsc_change();
}

// Runs after each attribute update and at each start-up, because the channels may be new by then.
// A row whose sensor has no channel is skipped, and a channel without a row keeps the mounting it
// has.
void pmauto::configureSensors() {
    namespace Def = tables::PmSensorDef;
    for (auto row : *PmSensorCfg)
        if (SensorChannel* sensor = mcpSensor.find(Str(row[Def::SensId])))
            sensor->data.mounting = {row[Def::Revers], row[Def::xDir], row[Def::yDir]};
}

std::vector<pmasenschn*> pmauto::sensorData() {
    std::vector<pmasenschn*> data;
    for (SensorChannel& sensor : mcpSensor)
        data.push_back(&sensor.data);
    return data;
}

// The left monitors come first, then the right ones. A view points at the channel's own data, so
// the list is built for each use and must not be kept across an update that may remove channels.
std::vector<MonitorChannel> pmauto::monitorViews() {
    std::vector<MonitorChannel> views;
    for (Monitors* port : {&mcpWebmonL, &mcpWebmonR})
        for (MonitorChan& monitor : *port)
            views.push_back({monitor.name, &monitor.data, monitor.getLoclist()});
    return views;
}

void pmauto::webstate_update(int side) {
    const auto sensors = sensorData();
    model.webstate_update(side, sensors, monitorViews(), *SheetH);
}

void pmauto::webstates_update() {
    webstate_update(-1);
    webstate_update(1);
}

// The new state is stored before the callback, so whoever reads it from there finds the new value.
// Setting the state that already holds reports nothing.
void pmauto::setAutoState(int16_t state) {
    if (std::exchange(autoState, state) != state)
        spAuto.cbState();
}

void pmauto::setMeasState(int16_t state) {
    if (std::exchange(measState, state) != state)
        spMeas.cbState();
}

// A continuous request may be counted at any time. A once-per-cycle request needs cyclic operation
// and a cycle timer that is not running, so after a cycle has armed the timer the request waits
// until it has run out or is disarmed.
bool pmauto::countable(const pmameasreq& request) const {
    return request.mode == pmameasreq::Continuous ||
           (request.mode == pmameasreq::OncePerCycle && cyclic && !cycleTimer.armed());
}

// One request adds one to three counters: its value's, its print unit's and the total. An unknown
// value or unit is passed over, but the total rises all the same. uncount() must mirror each step;
// the caller checks that the request is not counted yet.
void pmauto::count(pmautoclt& client, const Strpair& id, pmameasreq& request) {
    request.counted = true;
    if (pmameasval* value = client.values.find(id.first))
        ++value->count;
    if (pmapunit* unit = model.unit(id.second))
        ++unit->pending;
    ++pending;
}

// The counted flag makes a second call harmless to the counters, so callers may run over all
// requests without checking. The unit's share goes through measreq_decr(), which also excludes the
// unit when its last request goes.
void pmauto::uncount(pmautoclt& client, const Strpair& id, pmameasreq& request) {
    if (!request.counted)
        return;
    request.counted = false;
    if (pmameasval* value = client.values.find(id.first))
        --value->count;
    if (pmapunit* unit = model.unit(id.second))
        unit->measreq_decr();
    --pending;
}

// Requests counted earlier are passed over, so repeated calls do not count twice. The web states
// are worked out again even if nothing could be counted.
void pmauto::measreq_setall() {
    if (mayCount())
        for (auto& [_, client] : clients)
            for (auto& [id, request] : client.requests)
                if (!request.counted && countable(request))
                    count(client, id, request);
    webstates_update();
}

void pmauto::client_clearreq(pmautoclt& client) {
    for (auto& [id, request] : client.requests)
        uncount(client, id, request);
}

void pmauto::clients_finishall() {
    // While a client is active and the web moves, the requests stay counted for the next cycle. If
    // either is missing, all of them are uncounted.
    if (!(activeClient && webMoving))
        for (auto& [_, client] : clients)
            client_clearreq(client);
    webstates_update();
}

// Takes the first sensor, in channel order, that has an array to measure; the sensors after it are
// not asked. A success moves that sensor's ring and sets curSensor, so this is a choice and not a
// mere test. Without a success curSensor keeps its value.
bool pmauto::sensors_schedule() {
    const auto units = model.lookup();
    for (SensorChannel& sensor : mcpSensor) {
        if (sensor.data.scheduler_next(units)) {
            curSensor = &sensor;
            return true;
        }
    }
    return false;
}

// The scheduling stands last in the condition because it changes the sensors' rings and curSensor;
// it must not run unless the other conditions for a cycle hold. The event then leads from stIdle
// to stProcRun.
void pmauto::cycle_try() {
    if (autoState == Waiting && procLevel == lvRun && webMoving && sensors_schedule())
        fsm_event(evCycleTrigger);
}

void pmauto::schedules_reset() {
    for (SensorChannel& sensor : mcpSensor)
        sensor.data.scheduler_reset();
    // The sensors reset just the arrays joined to them. An array without a sensor would keep its
    // started mark, so the model's whole list is cleared too.
    for (auto& [_, array] : model.arrays)
        array.started = false;
    curSensor = nullptr;
}

// The searching flag selects which of the array's patterns is meant, so the result can change
// within one array when a search begins or ends. Null without a current array.
pmapttninst* pmauto::curPattern() const {
    pmaarryinst* array = curArray();
    return array ? array->pattern(searching) : nullptr;
}

// Takes the result of sending a request. A negative one means that no answer will come, so a
// failed answer is posted in its place; otherwise the state machine would stay in a state that
// waits for evCopRsp.
void pmauto::sendCop(int sent) {
    if (sent >= 0)
        return;
    copStatus = -1;
    refused.post([this] { fsm_event(evCopRsp); });
}

void pmauto::scpCopctrl_cbRespond(int16_t status) {
    diagn(".CopCtrl_cbRespond() %d\n", status);
    copStatus = status;
    fsm_event(evCopRsp);
}

void pmauto::scpCopctrl_cbProcLevel() {
    if (!scpCopctrl.concerns(process))
        return;
    procLevel = scpCopctrl.notice().Level;
    diagn(".CopCtrl_cbProcLevel() %d\n", procLevel);
    if (procLevel == lvRun) {
        // The order matters: a print unit takes part only with counted requests, so they are
        // counted before a cycle is tried.
        measreq_setall();
        cycle_try();
    } else if (procLevel == lvNone) {
        fsm_event(evProcRmv);
    }
}

// Handles the answer to a run request once; notices that come unasked or concern another process
// are dropped. A suspended process parks the automatic, a running one goes on to acquire the
// sensor by evProcRun, and any other level gives the cycle up and returns to waiting.
void pmauto::scpCopctrl_cbProcRun() {
    if (!runRequested || !scpCopctrl.concerns(process))
        return;
    runRequested = false;
    procLevel = scpCopctrl.notice().Level;
    diagn(".scpCopctrl_cbProcRun(): level %d\n", procLevel);
    if (procLevel == lvSusp) {
        setMeasState(readyState());
        setAutoState(Suspended);
    } else if (procLevel == lvRun) {
        fsm_event(evProcRun);
    } else {
        // The cycle will not take place, so its requests and the arrays' started marks are
        // withdrawn before the state returns to Waiting, from which cycle_try() may begin anew.
        clients_finishall();
        schedules_reset();
        setMeasState(readyState());
        setAutoState(Waiting);
    }
}

// Sorts a failed request by the process level. In suspension the automatic stays ready and
// suspended; at run level it becomes Failed, and cycle_try() starts nothing from there. Other
// levels leave both states as they are.
void pmauto::procfail() {
    diagn(".procfail()\n");
    if (procLevel == lvSusp) {
        setMeasState(readyState());
        setAutoState(Suspended);
    } else if (procLevel == lvRun) {
        cycleTimer.disarm();
        setMeasState(ipmmeas::State::NotReady);
        setAutoState(Failed);
    }
}

void pmauto::scpWebdrive_cbMove(bool moving) {
    // The drive's own reading goes before the reported value, which serves only when the drive
    // gives none.
    webMoving = scpWebdrive.getMove().value_or(moving);
    diagn(".scpWebdrive_cbMove(): %d\n", webMoving);
    if (!webMoving) {
        // With the timer disarmed, once-per-cycle requests of a cyclic measurement can be counted
        // as soon as the web moves again, without waiting for the rest of the cycle time.
        cycleTimer.disarm();
        setMeasState(ipmmeas::State::NotReady);
        fsm_event(evStandstill);
        return;
    }
    // In the other automatic states a moving web alone does not make the measurement ready, so the
    // state is left to the code that runs the cycle.
    if (autoState == Waiting || autoState == Suspended)
        setMeasState(ipmmeas::State::Ready);
    measreq_setall();
    cycle_try();
}

// Counts one format clock off everything that waits. A unit starts at 0 and runs below it, so -3
// means three clocks waited; a sensor's count runs down from the clocks that the travel to it
// spans. Both must move on the same clock to stay comparable.
void pmauto::scpWebdrive_cbClock(uint32_t) {
    for (auto& [_, unit] : model.units)
        for (int side : {-1, 1})
            if (unit.webstate(side).state == WebState::Waiting)
                --unit.webstate(side).count;
    for (SensorChannel& sensor : mcpSensor)
        for (int side : {-1, 1})
            if (sensor.data.webstate(side).state == WebState::Waiting)
                --sensor.data.webstate(side).count;
    adsprot::fmtClock();
}

void pmauto::mcpWebmon_cbRespond(MonitorChan& monitor, int16_t status) {
    diagn(monitor.data.side < 0 ? ".mcpWebmonL_cbRespond(): pu %s,  %d\n" : ".mcpWebmonR_cbRespond(): pu %s,  %d\n",
          monitor.name, status);
    monitorOps.answered(monitor, status);
}

void pmauto::mcpWebmon_cbState(MonitorChan& monitor) {
    const int side = monitor.data.side;
    const iwebmon2::Status& status = monitor.data.status;
    diagn(side < 0 ? ".mcpWebmonL_cbState(): pu %s, loc %s, state %d\n"
                   : ".mcpWebmonR_cbState(): pu %s, loc %s, state %d\n",
          monitor.name, status.Location, status.State);
    pmapunit* unit = model.unit(monitor.name);
    // Reports are ignored until the monitor's query has brought rows, and also when the model has
    // no unit of the monitor's name. A monitor without locations is not queried and so stays
    // ignored.
    if (monitor.data.queryRows.empty() || !unit)
        return;
    // Both readings are taken before the new state is applied; afterwards the change to ready
    // could no longer be told.
    const bool wasReady = unit->webstate(side).state == WebState::Ready;
    const bool sensorWasReady = sideReady(side);
    unit->webstate_modify(int16_t(status.State), side);
    webstate_update(side);
    // A unit with counted requests that has just become ready may be what a waiting cycle lacked,
    // so a start is tried here.
    if (unit->pending > 0 && !wasReady && unit->webstate(side).state == WebState::Ready)
        cycle_try();
    // In stIdle this event starts a measurement that is prepared. With a current sensor it is
    // raised only on the change to ready, so repeated ready reports do not trigger it again.
    if (!curSensor || (!sensorWasReady && sideReady(side)))
        fsm_event(evWebStable);
}

// Entered again after each resource change, when channels may have been added, so names and sides
// are written every time. They are set before the model is built, because the model is handed the
// same channel data.
void pmauto::startup() {
    for (SensorChannel& sensor : mcpSensor)
        sensor.data.name = sensor.name;
    for (MonitorChan& monitor : mcpWebmonL)
        monitor.data.side = -1;
    for (MonitorChan& monitor : mcpWebmonR)
        monitor.data.side = 1;
    ModelConfig config{
        {*PmTypeCfg, *PmMarkCfg, *PmPatternCfg, *PmUsageCfg, *PmArrayInstCfg, *PmgrpPformCfg, *PrintFormCfg},
        *PmSensorCfg,
        *LanePart,
        *SheetW,
        *SheetH,
        {*RoleAlignment, *RoleRegister, *RoleImpression, *RoleSubstrat}};
    const auto sensors = sensorData();
    auto monitors = monitorViews();
    model.startup(config, sensors, monitors);
    configureSensors();
}

// Each sensor is given the address of its result record, which lies in the channel data and must
// stay there until the registration is aborted. If the list is still empty afterwards, the
// transitions skip the wait and go on to the monitors.
void pmauto::sensor_registerstart() {
    sensorOps.clear();
    for (SensorChannel& sensor : mcpSensor)
        sensorOps.ask(sensor, [](SensorChannel& s) { return s.register_(&s.data.result); });
}

void pmauto::sensor_cltpabort() {
    sensorOps.clear();
    mcpSensor.abort();
}

void pmauto::webmon_registerstart() {
    monitorsAsk([](MonitorChan&) { return true; }, [](MonitorChan& m) { return m.register_(&m.data.status); });
}

// Only monitors whose wanted locations differ from the attached ones are asked, and they get both
// lists. Two empty lists are equal, so a monitor with no sensors downstream causes no request.
void pmauto::webmon_attachstart() {
    monitorsAsk([](MonitorChan& m) { return m.data.locations != m.data.attached; },
                [](MonitorChan& m) { return m.attach(m.data.attached, m.data.locations); });
}

void pmauto::webmon_querystart() {
    monitorsAsk([](MonitorChan& m) { return !m.data.locations.empty(); },
                [](MonitorChan& m) { return m.query(m.data.locations, &m.data.queryRows); });
}

// The attached list is brought up to date only by the monitor's answer, and the transitions test
// for a failed answer first. It thus holds what was confirmed, not what was merely asked for.
void pmauto::webmon_dtchlist_update() {
    if (MonitorChan* monitor = monitorOps.answering())
        monitor->data.attached = monitor->data.locations;
}

// Brings the first states in by webstate_modify(), the same way as later reports, so a unit that
// is not ready is excluded from that side. The sensors' states depend on the units' and are
// therefore worked out last.
void pmauto::webmon_qryres_process() {
    MonitorChan* monitor = monitorOps.answering();
    if (!monitor)
        return;
    if (pmapunit* unit = model.unit(monitor->name))
        for (auto row : monitor->data.queryRows)
            unit->webstate_modify(row[iwebmon2::LocState::State], monitor->data.side);
    webstate_update(monitor->data.side);
}

void pmauto::webmon_cltpabort() {
    monitorOps.clear();
    for (Monitors* port : {&mcpWebmonL, &mcpWebmonR}) {
        // The abort comes before the clearing, since a query still under way has the address of
        // queryRows. Clearing also forgets the attached lists, so a later start-up attaches anew.
        port->abort();
        for (MonitorChan& monitor : *port)
            monitor.data.clear();
    }
}

// Used from the query stage on, when units and sensors may already carry reported states. They
// return to ready with a count of 0, because no report would correct them once the monitors are
// aborted.
void pmauto::webmon_queryabort() {
    webmon_cltpabort();
    for (auto& [_, unit] : model.units)
        unit.webstate(-1) = unit.webstate(1) = {};
    for (SensorChannel& sensor : mcpSensor)
        sensor.data.left = sensor.data.right = {};
}

// Takes back everything start-up has built up. The posted refusals are dropped too, or one of them
// could arrive as an answer after the restart.
void pmauto::cltpabort() {
    scpCopctrl.abort();
    refused.drop();
    sensor_cltpabort();
    webmon_queryabort();
}

void pmauto::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    // The web may already be moving on entry, so its state is read here; without a reading it is
    // taken to stand. This comes before the server ports open, so clients find it set.
    webMoving = scpWebdrive.getMove().value_or(false);
    svrp_open();
}

// Returns the object to what it was before operation, so that a later start-up begins without
// counts, schedules or results of the last run. The server ports close first, before the data
// behind them is taken away.
void pmauto::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    svrp_close();
    meas_cancel();
    // The requests are uncounted before the clients are cleared and before the total is set to 0.
    // In another order the counted flags would be lost or the total would fall below 0.
    for (auto& [_, client] : clients) {
        client_clearreq(client);
        client.clear();
    }
    for (SensorChannel& sensor : mcpSensor) {
        sensor.data.operation = pmasenschn::Idle;
        sensor.data.scheduler_reset();
        sensor.data.deviation.clear();
    }
    procLevel = lvNone;
    sensorOps.clear();
    refused.drop();
    activeClient.reset();
    offRequest.reset();
    curSensor = nullptr;
    cycleTimer.disarm();
    webMoving = false;
    pending = hold = 0;
    runRequested = searching = evalHeld = restoreActive = sensorFailed = false;
    model.pulist.clear();
    cyclic = false;
    // Assigned directly and not through setAutoState() and setMeasState(), so no callback goes out
    // after the ports are closed.
    autoState = Inactive;
    measState = ipmmeas::State::NotReady;
    acquireRows.clear();
    model.measloc.clear();
    measure = {};
}

// A state row gives the state, its parent, its kind or first child, and the actions on entry and
// exit. The states of a measurement lie under stOperational, so its rows for evRscChange and
// evFail serve all of them, and its exit action clears up wherever the cycle stood. Many entry
// actions send a request whose answer is the event the state waits for.
vorn::Tables pmauto::tables() {
    using namespace vorn::rows;
    using T = pmauto;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .exit = &T::cltpabort}), rowsOf<S>({
        {stCopReg,          stRscReady,    leaf,              &T::copctrl_register},
        {stStartup,         stRscReady,    leaf,              &T::startup},
        {stSensRegStart,    stRscReady,    leaf,              &T::sensor_registerstart},
        {stSensReg,         stRscReady},
        {stSensRegDecr,     stRscReady,    leaf,              &T::sensor_oplistdecr},
        {stWmonRegStart,    stRscReady,    leaf,              &T::webmon_registerstart},
        {stWmonReg,         stRscReady},
        {stWmonRegDecr,     stRscReady,    leaf,              &T::webmon_oplistdecr},
        {stWmonAttchStart,  stRscReady,    leaf,              &T::webmon_attachstart},
        {stWmonAttch,       stRscReady},
        {stWmonAttchDecr,   stRscReady,    leaf,              &T::webmon_oplistdecr},
        {stWmonQryStart,    stRscReady,    leaf,              &T::webmon_querystart},
        {stWmonQry,         stRscReady},
        {stWmonQryDecr,     stRscReady,    leaf,              &T::webmon_oplistdecr},
        {stProcBegin,       stRscReady,    leaf,              &T::copctrl_procbegin},
        {stOperational,     stRscReady,    initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,            stOperational, leaf,              &T::run,                 &T::halt},
        {stMeasStop,        stOperational, leaf,              &T::sensor_measoff},
        {stMeasEval,        stOperational, leaf,              &T::meas_evaluate},
        {stNextPttn,        stOperational, leaf,              &T::pttninst_next},
        {stPtdefine,        stOperational, leaf,              &T::sensor_ptdefine},
        {stPrstStart,       stOperational, leaf,              &T::sensor_preset},
        {stPromote,         stOperational, leaf,              &T::promote},
        {stNextArry,        stOperational, leaf,              &T::arryinst_next},
        {stRstrStart,       stOperational, leaf,              &T::sensor_restore},
        {stMeasStart,       stOperational, leaf,              &T::sensor_meason},
        {stRelease,         stOperational, leaf,              &T::sensor_release},
        {stProcHalt,        stOperational, leaf,              &T::copctrl_prochalt},
        {stCheck,           stOperational},
        {stMeasCancelStart, stOperational, leaf,              &T::sensor_meascancelstart},
        {stMeasCancel,      stOperational},
        {stMeasCancelDecr,  stOperational, leaf,              &T::sensor_oplistdecr},
        {stPrstCancelStart, stOperational, leaf,              &T::sensor_prstcancelstart},
        {stPrstCancel,      stOperational},
        {stPrstCancelDecr,  stOperational, leaf,              &T::sensor_oplistdecr},
        {stAcquire,         stOperational, leaf,              &T::sensor_acquire},
        {stProcRun,         stOperational, leaf,              &T::copctrl_procrun},
        {stFailure,         stRscReady},
    }));
    // Rows of one state and event are tried from the top, so a guarded row must stand above the
    // unguarded one that takes the rest. A plain cycle leaves stIdle for stProcRun, then acquires,
    // defines, presets and measures, returning to stIdle through stCheck at each wait. evMeasure
    // leads to the next pattern, then to evaluation, promotion and the next array; when none is
    // left, the sensor is restored and released and the process halted. stCheck is also where
    // faults and standstill arrive, so cancelling is decided in one place.
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
        {stCopReg,          evCopRsp,       stStartup},
        {stStartup,         evTrans,        stFailure,         when(&T::startup_fail)},
        {stStartup,         evTrans,        stSensRegStart},
        {stSensRegStart,    evTrans,        stWmonRegStart,    when(&T::sensor_oplist_empty)},
        {stSensRegStart,    evTrans,        stSensReg},
        {stSensReg,         evRscChange,    stStartup,         then(&T::sensor_cltpabort)},
        {stSensReg,         evSensRsp,      stSensRegDecr},
        {stSensRegDecr,     evTrans,        stWmonRegStart,    when(&T::sensor_oplist_empty)},
        {stSensRegDecr,     evTrans,        stSensReg},
        {stWmonRegStart,    evTrans,        stWmonAttchStart,  when(&T::webmon_oplist_empty)},
        {stWmonRegStart,    evTrans,        stWmonReg},
        {stWmonReg,         evRscChange,    stStartup,         then(&T::webmon_cltpabort)},
        {stWmonReg,         evWmonRsp,      stWmonRegDecr},
        {stWmonRegDecr,     evTrans,        stWmonAttchStart,  when(&T::webmon_oplist_empty)},
        {stWmonRegDecr,     evTrans,        stWmonReg},
        {stWmonAttchStart,  evTrans,        stWmonQryStart,    when(&T::webmon_oplist_empty)},
        {stWmonAttchStart,  evTrans,        stWmonAttch},
        {stWmonAttch,       evRscChange,    stStartup,         then(&T::webmon_cltpabort)},
        {stWmonAttch,       evWmonRsp,      stWmonAttchDecr},
        {stWmonAttchDecr,   evTrans,        stFailure,         when(&T::webmon_rspfail), then(&T::webmon_cltpabort)},
        {stWmonAttchDecr,   evTrans,        stWmonQryStart,    when(&T::webmon_oplist_empty), then(&T::webmon_dtchlist_update)},
        {stWmonAttchDecr,   evTrans,        stWmonAttch,       then(&T::webmon_dtchlist_update)},
        {stWmonQryStart,    evTrans,        stProcBegin,       when(&T::webmon_oplist_empty)},
        {stWmonQryStart,    evTrans,        stWmonQry},
        {stWmonQry,         evRscChange,    stStartup,         then(&T::webmon_queryabort)},
        {stWmonQry,         evWmonRsp,      stWmonQryDecr},
        {stWmonQryDecr,     evTrans,        stFailure,         when(&T::webmon_rspfail), then(&T::webmon_queryabort)},
        {stWmonQryDecr,     evTrans,        stProcBegin,       when(&T::webmon_oplist_empty), then(&T::webmon_qryres_process)},
        {stWmonQryDecr,     evTrans,        stWmonQry,         then(&T::webmon_qryres_process)},
        {stProcBegin,       evRscChange,    stStartup,         then(&T::cltpabort)},
        {stProcBegin,       evCopRsp,       stFailure,         when(&T::copctrl_rspfail), then(&T::cltpabort)},
        {stProcBegin,       evCopRsp,       stOperational,     then(&T::procinfo_read)},
        {stOperational,     evRscChange,    stStartup,         then(&T::cltpabort)},
        {stOperational,     evFail,         stFailure,         then(&T::cltpabort)},
        {stIdle,            evCycleTrigger, stProcRun,         then(&T::cycle_start)},
        {stIdle,            evProcRun,      stAcquire,         then(&T::meas_prepare)},
        {stIdle,            evProcRmv,      stCheck},
        {stIdle,            evPrstDone,     stRelease,         when(&T::restore_isactive), then(&T::clear_rstractive)},
        {stIdle,            evPrstDone,     stMeasStart,       when(&T::meas_isprepared), then(&T::meas_start)},
        {stIdle,            evPromote,      stPromote,         when(&T::eval_isactive), then(&T::clear_evalactive)},
        {stIdle,            evPromote,      stMeasStart,       when(&T::meas_isprepared), then(&T::meas_start)},
        {stIdle,            evWebStable,    stMeasStart,       when(&T::meas_isprepared), then(&T::meas_start)},
        {stIdle,            evMeasure,      stMeasStop},
        {stIdle,            evStandstill,   stCheck},
        {stIdle,            evAutoOff,      stCheck},
        {stIdle,            evCltDisable,   stCheck},
        {stIdle,            evAbort,        stCheck},
        {stIdle,            evDetach,       stCheck},
        {stIdle,            evSensFault,    stCheck},
        {stMeasStop,        evSensRsp,      stNextPttn,        when(&T::search_isinactive)},
        {stMeasStop,        evSensRsp,      stNextPttn,        when(&T::search_issucc), then(&T::search_finish)},
        {stMeasStop,        evSensRsp,      stMeasEval,        then(&T::search_fail)},
        {stMeasEval,        evTrans,        stCheck,           when(&T::meas_ishold), then(&T::set_evalactive)},
        {stMeasEval,        evTrans,        stPromote},
        {stNextPttn,        evTrans,        stPtdefine,        when(&T::arrymeas_ispending)},
        {stNextPttn,        evTrans,        stPtdefine,        when(&T::search_isindicated), then(&T::search_prepare)},
        {stNextPttn,        evTrans,        stMeasEval},
        {stPtdefine,        evSensRsp,      stCheck,           when(&T::sensor_rspfail), then(&T::cycle_fail)},
        {stPtdefine,        evSensRsp,      stPrstStart},
        {stPrstStart,       evSensRsp,      stCheck,           when(&T::sensor_rspfail), then(&T::cycle_fail)},
        {stPrstStart,       evSensRsp,      stCheck,           then(&T::set_prstactive)},
        {stPromote,         evTrans,        stNextArry},
        {stNextArry,        evTrans,        stPtdefine,        when(&T::sensmeas_ispending), then(&T::meas_prepare)},
        {stNextArry,        evTrans,        stRstrStart},
        {stRstrStart,       evSensRsp,      stRelease,         when(&T::sensor_rspfail)},
        {stRstrStart,       evSensRsp,      stCheck,           then(&T::set_rstractive)},
        {stMeasStart,       evSensRsp,      stCheck,           when(&T::sensor_rspfail), then(&T::cycle_fail)},
        {stMeasStart,       evSensRsp,      stCheck,           then(&T::set_measactive)},
        {stRelease,         evSensRsp,      stProcHalt},
        {stProcHalt,        evCopRsp,       stProcRun,         when(&T::check_measrestart)},
        {stProcHalt,        evCopRsp,       stIdle,            then(&T::finish)},
        {stCheck,           evTrans,        stMeasCancelStart, when(&T::check_cancel)},
        {stCheck,           evTrans,        stIdle,            when(&T::check_finish), then(&T::finish)},
        {stCheck,           evTrans,        stIdle},
        {stMeasCancelStart, evTrans,        stPrstCancelStart, when(&T::sensor_oplist_empty)},
        {stMeasCancelStart, evTrans,        stMeasCancel},
        {stMeasCancel,      evSensRsp,      stMeasCancelDecr},
        {stMeasCancelDecr,  evTrans,        stRelease,         when(&T::sensor_oplist_empty), then(&T::meas_cancel)},
        {stMeasCancelDecr,  evTrans,        stMeasCancel},
        {stPrstCancelStart, evTrans,        stRelease,         when(&T::sensor_oplist_empty), then(&T::clear_evalactive)},
        {stPrstCancelStart, evTrans,        stPrstCancel},
        {stPrstCancel,      evSensRsp,      stPrstCancelDecr},
        {stPrstCancelDecr,  evTrans,        stRelease,         when(&T::sensor_oplist_empty)},
        {stPrstCancelDecr,  evTrans,        stPrstCancel},
        {stAcquire,         evSensRsp,      stPtdefine},
        {stProcRun,         evCopRsp,       stCheck,           when(&T::copctrl_rspfail), then(&T::procfail)},
        {stProcRun,         evCopRsp,       stCheck,           then(&T::set_procrun)},
        {stFailure,         evRscChange,    stStartup},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace pmmeas

const vorn::ApplClass class_pmauto = vorn::applclass<pmmeas::pmauto>("pmauto");
