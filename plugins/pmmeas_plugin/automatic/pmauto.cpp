#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/fanout/oplist.hpp"
#include "plugins/pmmeas_plugin/automatic/pmamodel.hpp"
#include "plugins/pmmeas_plugin/automatic/pmautoclt.hpp"
#include "plugins/pmmeas_plugin/automatic/records.hpp"
#include "plugins/pmmeas_plugin/classes.hpp"
#include "plugins/pmmeas_plugin/evaluation/measvalue.hpp"
#include "plugins/pmmeas_plugin/tables.hpp"

namespace {

using namespace pmmeas;
using namespace icopctrl::Level;
using vorn::cltpctxt;
using vorn::Dpnt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Mstrpair;
using vorn::Str;
using vorn::Strpair;

/// Measures the print marks of the running web: schedules the mark sensors over the job's mark arrays, presets each
/// on the expected pattern once the web is quiet, takes samples until enough succeeded, and delivers each print
/// unit's averaged register and impression values to the clients that asked for them. Every measuring run is a
/// coordinated process.
class pmauto : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stStartup, stSensRegStart, stSensReg, stSensRegDecr, stWmonRegStart,
        stWmonReg, stWmonRegDecr, stWmonAttchStart, stWmonAttch, stWmonAttchDecr, stWmonQryStart, stWmonQry,
        stWmonQryDecr, stProcBegin, stOperational, stIdle, stMeasStop, stMeasEval, stNextPttn, stPtdefine,
        stPrstStart, stPromote, stNextArry, stRstrStart, stMeasStart, stRelease, stProcHalt, stCheck,
        stMeasCancelStart, stMeasCancel, stMeasCancelDecr, stPrstCancelStart, stPrstCancel, stPrstCancelDecr,
        stAcquire, stProcRun, stFailure
    };
    enum Event {
        evCopRsp, evSensRsp, evWmonRsp, evAutoOff, evCltDisable, evCycleTrigger, evProcRun, evProcRmv, evPrstDone,
        evPromote, evWebStable, evMeasure, evDetach, evAbort, evStandstill, evFail, evSensFault
    };
    // clang-format on
    enum AutoState : int16_t { Inactive = 0, Waiting = 1, Running = 2, Suspended = 3, Failed = 4 };
    enum SensorState : int16_t { SensorFailed = 7 }; ///< of ipmsens: a grab or an evaluation failed

    using Sensors = MultiPort<ipmsens::Client, pmasenschn>;
    using SensorChannel = Sensors::Channel;
    using Monitors = MultiPort<iwebmon2::Client, pmawmonchn>;
    using MonitorChan = Monitors::Channel;

    static constexpr vorn::AttrOptions<int16_t> samples{.init = 1, .min = 1, .max = 100};

    Attr<bool> xTrack{this, "xTrack"};
    Attr<bool> yTrack{this, "yTrack"};
    Attr<int16_t> SamplesImp{this, "SamplesImp", samples};
    Attr<int16_t> SamplesReg{this, "SamplesReg", samples};
    Attr<int16_t> SamplesMax{this, "SamplesMax", samples};
    Attr<int16_t> SearchMax{this, "SearchMax", samples};
    Attr<int32_t> CycleTime{this, "CycleTime", {.init = 0, .min = 0, .max = 100000}};
    Attr<double> SheetH{this, "SheetH", {.init = 0, .min = 0, .max = 100000}};
    Attr<double> SheetW{this, "SheetW", {.init = 0, .min = 0, .max = 100000}};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.init = 0, .min = -100000, .max = 100000}};
    Attr<Str> MeasProc{this, "MeasProc"};
    Attr<Str> RoleAlignment{this, "RoleAlignment"};
    Attr<Str> RoleRegister{this, "RoleRegister"};
    Attr<Str> RoleImpression{this, "RoleImpression"};
    Attr<Str> RoleSubstrat{this, "RoleSubstrat"};
    Attr<Mrcrd> LanePart{this, "LanePart", {.columns = tables::rdfLanePartDef()}};
    Attr<Mrcrd> PmSensorCfg{this, "PmSensorCfg", {.columns = tables::rdfPmSensorDef()}};
    Attr<Mrcrd> PrintFormCfg{this, "PrintFormCfg", {.columns = tables::rdfPrintFormDef()}};
    Attr<Mrcrd> PmgrpPformCfg{this, "PmgrpPformCfg", {.columns = tables::rdfPmgrpPformDef()}};
    Attr<Mrcrd> PmArrayInstCfg{this, "PmArrayInstCfg", {.columns = tables::rdfPmArrayInstDef()}};
    Attr<Mrcrd> PmUsageCfg{this, "PmUsageCfg", {.columns = tables::rdfPmUsageDef()}};
    Attr<Mrcrd> PmPatternCfg{this, "PmPatternCfg", {.columns = tables::rdfPmPatternDef()}};
    Attr<Mrcrd> PmMarkCfg{this, "PmMarkCfg", {.columns = tables::rdfPmMarkDef()}};
    Attr<Mrcrd> PmTypeCfg{this, "PmTypeCfg", {.columns = tables::rdfPmTypeDef()}};

    CopPort scpCopctrl{this,
                       "scpCopctrl",
                       required,
                       {.cbRespond = on(&pmauto::scpCopctrl_cbRespond),
                        .cbProcLevel = on(&pmauto::scpCopctrl_cbProcLevel),
                        .cbProcRun = on(&pmauto::scpCopctrl_cbProcRun)}};
    Port<iwebdrive::Client> scpWebdrive{
        this,
        "scpWebdrive",
        required,
        {.cbMove = on(&pmauto::scpWebdrive_cbMove), .cbClock = on(&pmauto::scpWebdrive_cbClock)}};
    Monitors mcpWebmonL{this, "mcpWebmonL", required, monitorHandlers()};
    Monitors mcpWebmonR{this, "mcpWebmonR", required, monitorHandlers()};
    Sensors mcpSensor{this, "mcpSensor", required, [this](SensorChannel& sensor) {
                          return ipmsens::Client::Handlers{
                              .cbRespond = on(&pmauto::mcpSensor_cbRespond, sensor),
                              .cbState = on(&pmauto::mcpSensor_cbState, sensor),
                              .cbMeasure = on(&pmauto::mcpSensor_cbMeasure, sensor),
                              .cbDone = on(&pmauto::mcpSensor_cbDone, sensor),
                              .cbFault = on(&pmauto::mcpSensor_cbFault, sensor),
                          };
                      }};
    Port<ipmauto::Server> spAuto{this,
                                 "spAuto",
                                 {
                                     .detach = on(&pmauto::spAuto_detach),
                                     .abort = on(&pmauto::spAuto_abort),
                                     .getState = [this] { return autoState; },
                                     .getCyclic = [this] { return cyclic; },
                                     .setCyclic = on(&pmauto::spAuto_setCyclic),
                                     .activate = on(&pmauto::spAuto_activate),
                                     .trigger = on(&pmauto::spAuto_trigger),
                                 }};
    Port<ipmmeas::Server> spMeas{this,
                                 "spMeas",
                                 {
                                     .attachackn = on(&pmauto::spMeas_attach),
                                     .detach = on(&pmauto::spMeas_detach),
                                     .abort = on(&pmauto::spMeas_abort),
                                     .getState = [this] { return measState; },
                                     .getAcquire = [this] { return acquireRows; },
                                     .getMeasloc = [this] { return model.measloc; },
                                     .acquire = on(&pmauto::spMeas_acquire),
                                     .request = on(&pmauto::spMeas_request),
                                     .confirm = on(&pmauto::spMeas_confirm),
                                 }};
    Resource widthSet{this};
    Resource heightSet{this};

    pmamodel model;
    vorn::objctreg<cltpctxt, pmautoclt> clients;
    OpList<SensorChannel> sensorOps{[this](SensorChannel& sensor, int16_t) {
        curSensor = &sensor;
        fsm_event(evSensRsp);
    }};
    OpList<MonitorChan> monitorOps{[this](MonitorChan&, int16_t) { fsm_event(evWmonRsp); }};
    RefusedAnswers refused; ///< of requests to a sensor when there is none
    CopProcess process;
    vorn::Timer cycleTimer{[this] { timer_event(); }};
    std::chrono::milliseconds cyclePeriod{0};

    int16_t autoState = Inactive;
    int16_t measState = ipmmeas::State::NotReady;
    bool cyclic = false;
    std::optional<cltpctxt> activeClient;
    std::optional<cltpctxt> offRequest; ///< a deactivation that waits for the end of the cycle
    bool webMoving = false;
    int16_t procLevel = lvNone;
    int16_t copStatus = 0;
    SensorChannel* curSensor = nullptr;
    int16_t pending = 0; ///< counted requests
    int16_t hold = 0;    ///< Measure callbacks not yet confirmed
    bool runRequested = false, searching = false, evalHeld = false, restoreActive = false;
    bool sensorFailed = false; ///< a sensor of the running cycle failed: the cycle is to end
    Mrcrd acquireRows{records::acquire()};
    ipmmeas::Measure measure;

    Monitors::MakeHandlers monitorHandlers() {
        return [this](MonitorChan& monitor) {
            return iwebmon2::Client::Handlers{.cbRespond = on(&pmauto::mcpWebmon_cbRespond, monitor),
                                              .cbState = on(&pmauto::mcpWebmon_cbState, monitor)};
        };
    }

    // Configuration

    bool attr_check() override {
        if (SamplesMax.next() < SamplesImp.next() || SamplesMax.next() < SamplesReg.next())
            return false;
        const Str* roles[] = {&RoleAlignment.next(), &RoleRegister.next(), &RoleImpression.next(),
                              &RoleSubstrat.next()};
        for (size_t i = 0; i < 4; ++i)
            for (size_t j = 0; j < i; ++j)
                if (!roles[i]->empty() && *roles[i] == *roles[j])
                    return false;
        return true;
    }

    void attr_preupd() override {
        // Channels that the update removes must not stay listed.
        if (mcpSensor.pairs().changed() || mcpWebmonL.pairs().changed() || mcpWebmonR.pairs().changed()) {
            sensorOps.clear();
            monitorOps.clear();
            curSensor = nullptr;
            for (SensorChannel& sensor : mcpSensor)
                sensor.data.arryinst_abandon_all();
            rsc_change();
        }
    }

    void attr_postupd() override {
        widthSet.report(*SheetW > 0);
        heightSet.report(*SheetH > 0);
        if ((SheetW.changed() && SheetW.previous() > 0 && *SheetW > 0) ||
            (SheetH.changed() && SheetH.previous() > 0 && *SheetH > 0))
            rsc_change();
        const bool jobChanged = PrintFormCfg.changed() || PmgrpPformCfg.changed() || PmArrayInstCfg.changed() ||
                                PmUsageCfg.changed() || PmPatternCfg.changed() || PmMarkCfg.changed() ||
                                PmTypeCfg.changed() || xTrack.changed() || yTrack.changed();
        configureSensors();
        adsprot::setFormat(*SheetH);
        if (jobChanged)
            rsc_change();
    }

    void configureSensors() {
        namespace Def = tables::PmSensorDef;
        for (auto row : *PmSensorCfg)
            if (SensorChannel* sensor = mcpSensor.find(Str(row[Def::SensId])))
                sensor->data.mounting = {row[Def::Revers], row[Def::xDir], row[Def::yDir]};
    }

    // Shared small steps

    std::vector<pmasenschn*> sensorData() {
        std::vector<pmasenschn*> data;
        for (SensorChannel& sensor : mcpSensor)
            data.push_back(&sensor.data);
        return data;
    }

    std::vector<MonitorChannel> monitorViews() {
        std::vector<MonitorChannel> views;
        for (Monitors* port : {&mcpWebmonL, &mcpWebmonR})
            for (MonitorChan& monitor : *port)
                views.push_back({monitor.name, &monitor.data, monitor.getLoclist()});
        return views;
    }

    void webstate_update(int side) {
        const auto sensors = sensorData();
        model.webstate_update(side, sensors, monitorViews(), *SheetH);
    }
    void webstates_update() {
        webstate_update(-1);
        webstate_update(1);
    }

    bool sideReady(int side) const { return curSensor && curSensor->data.webstate(side).state == WebState::Ready; }

    void setAutoState(int16_t state) {
        if (std::exchange(autoState, state) != state)
            spAuto.cbState();
    }
    void setMeasState(int16_t state) {
        if (std::exchange(measState, state) != state)
            spMeas.cbState();
    }
    int16_t readyState() const { return webMoving ? ipmmeas::State::Ready : ipmmeas::State::NotReady; }

    bool mayCount() const { return webMoving && procLevel == lvRun && (autoState == Waiting || autoState == Running); }
    bool countable(const pmameasreq& request) const {
        return request.mode == pmameasreq::Continuous ||
               (request.mode == pmameasreq::OncePerCycle && cyclic && !cycleTimer.armed());
    }

    void count(pmautoclt& client, const Strpair& id, pmameasreq& request) {
        request.counted = true;
        if (pmameasval* value = client.values.find(id.first))
            ++value->count;
        if (pmapunit* unit = model.unit(id.second))
            ++unit->pending;
        ++pending;
    }

    void uncount(pmautoclt& client, const Strpair& id, pmameasreq& request) {
        if (!request.counted)
            return;
        request.counted = false;
        if (pmameasval* value = client.values.find(id.first))
            --value->count;
        if (pmapunit* unit = model.unit(id.second))
            unit->measreq_decr();
        --pending;
    }

    /// Counts every request that its mode makes pending now.
    void measreq_setall() {
        if (mayCount())
            for (auto& [_, client] : clients)
                for (auto& [id, request] : client.requests)
                    if (!request.counted && countable(request))
                        count(client, id, request);
        webstates_update();
    }

    void client_clearreq(pmautoclt& client) {
        for (auto& [id, request] : client.requests)
            uncount(client, id, request);
    }

    void clients_finishall() {
        if (!(activeClient && webMoving))
            for (auto& [_, client] : clients)
                client_clearreq(client);
        webstates_update();
    }

    /// The first sensor that has an array with a pattern to measure becomes the current one.
    bool sensors_schedule() {
        const auto units = model.lookup();
        for (SensorChannel& sensor : mcpSensor) {
            if (sensor.data.scheduler_next(units)) {
                curSensor = &sensor;
                return true;
            }
        }
        return false;
    }

    void cycle_try() {
        if (autoState == Waiting && procLevel == lvRun && webMoving && sensors_schedule())
            fsm_event(evCycleTrigger);
    }

    void schedules_reset() {
        for (SensorChannel& sensor : mcpSensor)
            sensor.data.scheduler_reset();
        for (auto& [_, array] : model.arrays)
            array.started = false;
        curSensor = nullptr;
    }

    pmaarryinst* curArray() const { return curSensor ? curSensor->data.current : nullptr; }
    pmapttninst* curPattern() const {
        pmaarryinst* array = curArray();
        return array ? array->pattern(searching) : nullptr;
    }

    /// Sends one request to the current sensor; without one, the answer is a failure from the main loop.
    template <class Request>
    void sensorRequest(Request request) {
        sensorOps.clear();
        if (curSensor) {
            sensorOps.ask(*curSensor, request);
            return;
        }
        refused.post([this] { fsm_event(evSensRsp); });
    }

    void sendCop(int sent) {
        if (sent >= 0)
            return;
        copStatus = -1;
        refused.post([this] { fsm_event(evCopRsp); });
    }

    // The coordination

    void scpCopctrl_cbRespond(int16_t status) {
        diagn(".CopCtrl_cbRespond() %d\n", status);
        copStatus = status;
        fsm_event(evCopRsp);
    }

    void scpCopctrl_cbProcLevel() {
        if (!scpCopctrl.concerns(process))
            return;
        procLevel = scpCopctrl.notice().Level;
        diagn(".CopCtrl_cbProcLevel() %d\n", procLevel);
        if (procLevel == lvRun) {
            measreq_setall();
            cycle_try();
        } else if (procLevel == lvNone) {
            fsm_event(evProcRmv);
        }
    }

    void scpCopctrl_cbProcRun() {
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
            clients_finishall();
            schedules_reset();
            setMeasState(readyState());
            setAutoState(Waiting);
        }
    }

    void copctrl_register() { sendCop(scpCopctrl.register_()); }
    void copctrl_procbegin() { sendCop(scpCopctrl.begin(process, {*MeasProc, ""})); }
    void procinfo_read() { procLevel = process.level(); }
    void copctrl_procrun() { sendCop(scpCopctrl.run(process, false)); }
    void copctrl_prochalt() { sendCop(scpCopctrl.halt(process)); }
    bool copctrl_rspfail() const { return copStatus < 0; }
    void set_procrun() { runRequested = true; }

    void procfail() {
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

    // The web

    void scpWebdrive_cbMove(bool moving) {
        webMoving = scpWebdrive.getMove().value_or(moving);
        diagn(".scpWebdrive_cbMove(): %d\n", webMoving);
        if (!webMoving) {
            cycleTimer.disarm();
            setMeasState(ipmmeas::State::NotReady);
            fsm_event(evStandstill);
            return;
        }
        if (autoState == Waiting || autoState == Suspended)
            setMeasState(ipmmeas::State::Ready);
        measreq_setall();
        cycle_try();
    }

    void scpWebdrive_cbClock(uint32_t) {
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

    void mcpWebmon_cbRespond(MonitorChan& monitor, int16_t status) {
        diagn(monitor.data.side < 0 ? ".mcpWebmonL_cbRespond(): pu %s,  %d\n" : ".mcpWebmonR_cbRespond(): pu %s,  %d\n",
              monitor.name, status);
        monitorOps.answered(monitor, status);
    }

    void mcpWebmon_cbState(MonitorChan& monitor) {
        const int side = monitor.data.side;
        const iwebmon2::Status& status = monitor.data.status;
        diagn(side < 0 ? ".mcpWebmonL_cbState(): pu %s, loc %s, state %d\n"
                       : ".mcpWebmonR_cbState(): pu %s, loc %s, state %d\n",
              monitor.name, status.Location, status.State);
        pmapunit* unit = model.unit(monitor.name);
        if (monitor.data.queryRows.empty() || !unit)
            return;
        const bool wasReady = unit->webstate(side).state == WebState::Ready;
        const bool sensorWasReady = sideReady(side);
        unit->webstate_modify(int16_t(status.State), side);
        webstate_update(side);
        if (unit->pending > 0 && !wasReady && unit->webstate(side).state == WebState::Ready)
            cycle_try();
        if (!curSensor || (!sensorWasReady && sideReady(side)))
            fsm_event(evWebStable);
    }

    // Start-up

    void startup() {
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
    bool startup_fail() const { return model.arrays.size() != PmArrayInstCfg->size(); }

    void sensor_registerstart() {
        sensorOps.clear();
        for (SensorChannel& sensor : mcpSensor)
            sensorOps.ask(sensor, [](SensorChannel& s) { return s.register_(&s.data.result); });
    }
    void sensor_oplistdecr() { sensorOps.leave(); }
    void sensor_cltpabort() {
        sensorOps.clear();
        mcpSensor.abort();
    }
    bool sensor_oplist_empty() const { return sensorOps.empty(); }
    bool sensor_rspfail() const { return sensorOps.failed() || !curSensor; }

    template <class Choose, class Request>
    void monitorsAsk(Choose chosen, Request request) {
        monitorOps.clear();
        for (Monitors* port : {&mcpWebmonL, &mcpWebmonR})
            for (MonitorChan& monitor : *port)
                if (chosen(monitor))
                    monitorOps.ask(monitor, request);
    }
    void webmon_registerstart() {
        monitorsAsk([](MonitorChan&) { return true; }, [](MonitorChan& m) { return m.register_(&m.data.status); });
    }
    void webmon_attachstart() {
        monitorsAsk([](MonitorChan& m) { return m.data.locations != m.data.attached; },
                    [](MonitorChan& m) { return m.attach(m.data.attached, m.data.locations); });
    }
    void webmon_querystart() {
        monitorsAsk([](MonitorChan& m) { return !m.data.locations.empty(); },
                    [](MonitorChan& m) { return m.query(m.data.locations, &m.data.queryRows); });
    }
    void webmon_oplistdecr() { monitorOps.leave(); }
    bool webmon_oplist_empty() const { return monitorOps.empty(); }
    bool webmon_rspfail() const { return monitorOps.failed(); }
    void webmon_dtchlist_update() {
        if (MonitorChan* monitor = monitorOps.answering())
            monitor->data.attached = monitor->data.locations;
    }
    void webmon_qryres_process() {
        MonitorChan* monitor = monitorOps.answering();
        if (!monitor)
            return;
        if (pmapunit* unit = model.unit(monitor->name))
            for (auto row : monitor->data.queryRows)
                unit->webstate_modify(row[iwebmon2::LocState::State], monitor->data.side);
        webstate_update(monitor->data.side);
    }
    void webmon_cltpabort() {
        monitorOps.clear();
        for (Monitors* port : {&mcpWebmonL, &mcpWebmonR}) {
            port->abort();
            for (MonitorChan& monitor : *port)
                monitor.data.clear();
        }
    }
    void webmon_queryabort() {
        webmon_cltpabort();
        for (auto& [_, unit] : model.units)
            unit.webstate(-1) = unit.webstate(1) = {};
        for (SensorChannel& sensor : mcpSensor)
            sensor.data.left = sensor.data.right = {};
    }
    void cltpabort() {
        scpCopctrl.abort();
        refused.drop();
        sensor_cltpabort();
        webmon_queryabort();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        webMoving = scpWebdrive.getMove().value_or(false);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        meas_cancel();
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
        autoState = Inactive;
        measState = ipmmeas::State::NotReady;
        acquireRows.clear();
        model.measloc.clear();
        measure = {};
    }

    // Switching the measurement: ipmauto

    void spAuto_activate(const cltpctxt& client, bool on) {
        diagn(".spAuto_activate(): %d\n", on);
        if (on) {
            if (activeClient)
                return client.respond(*activeClient == client ? 0 : -1);
            activeClient = client;
            webstates_update();
            setAutoState(Waiting);
            setMeasState(readyState());
            client.respond(0);
            measreq_setall();
            cycle_try();
            return;
        }
        if (!activeClient)
            return client.respond(0);
        activeClient.reset();
        if (autoState == Running || autoState == Suspended) {
            offRequest = client;
            fsm_event(evAutoOff);
            return;
        }
        for (auto& [_, c] : clients)
            client_clearreq(c);
        cycleTimer.disarm();
        setMeasState(ipmmeas::State::NotReady);
        setAutoState(Inactive);
        client.respond(0);
    }

    void spAuto_setCyclic(const cltpctxt& client, bool on) {
        diagn(".spAuto_setCyclic(): %d\n", on);
        const bool switchedOn = on && !cyclic;
        if (switchedOn) {
            if (!cycleTimer.armed())
                cyclePeriod = std::chrono::milliseconds(int64_t(*CycleTime) * 1000);
            cyclic = true;
            spAuto.cbCyclic();
        } else if (!on && cyclic) {
            cycleTimer.disarm();
            cyclic = false;
            spAuto.cbCyclic();
        }
        client.respond(0);
        if (switchedOn && autoState != Inactive) {
            measreq_setall();
            cycle_try();
        }
    }

    void spAuto_trigger(const cltpctxt& client) {
        client.respond(0);
        if (autoState == Inactive)
            return;
        measreq_setall();
        cycle_try();
    }

    void spAuto_abort(const cltpctxt& client) {
        diagn(".spAuto_abort()\n");
        if (activeClient != client)
            return;
        activeClient.reset();
        fsm_event(evAbort);
    }

    void spAuto_detach(const cltpctxt& client) {
        if (offRequest == client)
            offRequest.reset();
        if (activeClient == client) {
            activeClient.reset();
            fsm_event(evDetach);
        }
    }

    // Measurement objects and requests: ipmmeas

    void spMeas_attach(const cltpctxt& client) { clients.create(client); }

    struct SidesBefore {
        int16_t pending;
        bool left, right;
    };
    SidesBefore before() const { return {pending, sideReady(-1), sideReady(1)}; }

    void request_change(const SidesBefore& was) {
        if (pending == 0) {
            if (was.pending > 0) {
                cycleTimer.disarm();
                fsm_event(evCltDisable);
            }
            return;
        }
        if (autoState == Waiting) {
            cycle_try();
            return;
        }
        if (!curSensor || (!was.left && sideReady(-1)) || (!was.right && sideReady(1)))
            fsm_event(evWebStable);
    }

    /// Releases one of the client's requests; false when that fails.
    void release(pmautoclt& client, const Strpair& id) {
        pmameasreq* request = client.requests.find(id);
        if (!request)
            return;
        uncount(client, id, *request);
        request->measobj_unlink();
        client.requests.destroy(id);
    }

    pmameasobj* measobj(const Strpair& id) {
        pmaarryinst* array = model.arrays.find(id.first);
        return array ? array->measobjs.find(id.second) : nullptr;
    }

    bool usage_acquirable(const Strpair& id, const Mstr& usage) {
        pmaarryinst* array = model.arrays.find(id.first);
        pmameasobj* object = measobj(id);
        if (!object)
            return false;
        for (const Str& type : usage) {
            const bool feature = std::any_of(array->usage.begin(), array->usage.end(),
                                             [&](const Strpair& u) { return u.first == type; });
            const bool held = std::find(object->usage.begin(), object->usage.end(), type) != object->usage.end();
            if (!feature || held)
                return false;
        }
        return true;
    }

    void spMeas_acquire(const cltpctxt& ctx, const Mstrpair& releaseList, const Mrcrd& objects) {
        diagn(".spMeas_acquire()\n");
        pmautoclt* client = clients.find(ctx.context());
        if (!client || !objects.descriptor().contains(records::MobjId))
            return ctx.respond(-1);
        std::vector<std::pair<Strpair, Mstr>> rows;
        for (auto row : objects) {
            const Strpair id = row[records::MobjId];
            if (std::any_of(rows.begin(), rows.end(), [&](const auto& r) { return r.first == id; }))
                return ctx.respond(-1);
            Mstr usage;
            if (objects.descriptor().contains(records::UsgType))
                usage = row[records::UsgType];
            rows.emplace_back(id, std::move(usage));
        }
        const auto released = [&](const Strpair& id) {
            return std::find(releaseList.begin(), releaseList.end(), id) != releaseList.end();
        };
        std::erase_if(rows, [&](const auto& r) { return released(r.first); });
        Mstrpair releases;
        for (const Strpair& id : releaseList)
            if (std::none_of(objects.begin(), objects.end(),
                             [&](auto row) { return Strpair(row[records::MobjId]) == id; }))
                releases.push_back(id);
        for (const auto& [id, usage] : rows)
            if (!usage_acquirable(id, usage))
                return ctx.respond(-1);
        if (std::all_of(rows.begin(), rows.end(), [&](const auto& r) { return client->requests.contains(r.first); }))
            return ctx.respond(-1);

        const SidesBefore was = before();
        for (const auto& [id, usage] : rows) {
            if (client->requests.contains(id))
                continue; // held already: kept as it is
            pmameasreq* request = client->requests.create(id, usage);
            pmameasobj* object = measobj(id);
            if (!request || !object || request->measobj_link(*object) < 0)
                return acquireFailed(ctx);
        }
        for (const Strpair& id : releases)
            release(*client, id);
        client->mvalreg_build();
        recount_values(*client);
        webstates_update();
        acquire_update();
        ctx.respond(0);
        request_change(was);
    }

    /// The client is answered before the object leaves operation.
    void acquireFailed(const cltpctxt& ctx) {
        ctx.respond(-1);
        fsm_event(evFail);
    }

    /// A value object that is built anew counts the client's counted requests at its location again.
    void recount_values(pmautoclt& client) {
        for (auto& [id, request] : client.requests)
            if (request.counted)
                if (pmameasval* value = client.values.find(id.first))
                    ++value->count;
    }

    void acquire_update() {
        Mrcrd rows = model.acquire_rows();
        if (rows == acquireRows)
            return;
        acquireRows = std::move(rows);
        spMeas.cbAcquire();
    }

    static std::vector<Strpair> ids(const Mrcrd& rows) {
        std::vector<Strpair> out;
        if (rows.descriptor().contains(records::MobjId))
            for (auto row : rows)
                out.push_back(row[records::MobjId]);
        return out;
    }

    /// Stores the modes and print flags of the rows; false when one names an object that the client does not hold.
    bool requests_update(pmautoclt& client, const Mrcrd& modes, const Mrcrd& prints) {
        if ((!modes.empty() && !modes.descriptor().contains(records::Mode)) ||
            (!prints.empty() && !prints.descriptor().contains(records::Print)))
            return false;
        if (!client.mobjid_isvalid(ids(modes)) || !client.mobjid_isvalid(ids(prints)))
            return false;
        std::vector<std::pair<Strpair, bool>> printRows;
        for (auto row : prints)
            printRows.emplace_back(row[records::MobjId], row[records::Print]);
        client.setprint(printRows);
        for (auto row : modes) {
            const Strpair id = row[records::MobjId];
            pmameasreq& request = *client.requests.find(id);
            const int16_t mode = row[records::Mode];
            const int16_t old = std::exchange(request.mode, mode);
            if (old == mode)
                continue;
            if ((old == pmameasreq::Off || mode == pmameasreq::Continuous) && mayCount()) {
                if (!request.counted && countable(request))
                    count(client, id, request);
            } else if (old == pmameasreq::Continuous || mode == pmameasreq::Off) {
                uncount(client, id, request);
            }
        }
        webstates_update();
        return true;
    }

    void spMeas_request(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints) {
        diagn(".spMeas_request()\n");
        pmautoclt* client = clients.find(ctx.context());
        const SidesBefore was = before();
        if (!client || !requests_update(*client, modes, prints))
            return ctx.respond(-1);
        ctx.respond(0);
        request_change(was);
    }

    void spMeas_confirm(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints) {
        diagn(".spMeas_confirm()\n");
        pmautoclt* client = clients.find(ctx.context());
        if (!client || !requests_update(*client, modes, prints))
            return ctx.respond(-1);
        confirmed(*client);
        ctx.respond(0);
    }

    void confirmed(pmautoclt& client) {
        if (!std::exchange(client.awaiting, false))
            return;
        if (--hold == 0)
            fsm_event(evPromote);
    }

    void releaseAll(const cltpctxt& ctx) {
        pmautoclt* client = clients.find(ctx);
        if (!client)
            return;
        const SidesBefore was = before();
        for (const Strpair& id : client->requests.keys())
            release(*client, id);
        client->mvalreg_build();
        acquireRows = model.acquire_rows();
        webstates_update();
        confirmed(*client);
        request_change(was);
    }

    void spMeas_abort(const cltpctxt& ctx) {
        diagn(".spMeas_abort()\n");
        releaseAll(ctx);
    }

    void spMeas_detach(const cltpctxt& ctx) {
        releaseAll(ctx);
        clients.destroy(ctx);
    }

    // The sensors

    void mcpSensor_cbRespond(SensorChannel& sensor, int16_t status) {
        diagn(".mcpSensor_cbRespond(): sens %s, %d\n", sensor.name, status);
        sensorOps.answered(sensor, status);
    }

    void mcpSensor_cbState(SensorChannel& sensor, int16_t state) {
        if (&sensor == curSensor && sensor.data.operation == pmasenschn::Measuring && state == SensorFailed)
            sensorFault();
    }

    void mcpSensor_cbDone(SensorChannel& sensor) {
        diagn(".mcpSensor_cbDone() %d\n", sensor.data.operation);
        if (sensor.data.operation != pmasenschn::Presetting && sensor.data.operation != pmasenschn::Restoring)
            return;
        sensor.data.operation = pmasenschn::Idle;
        curSensor = &sensor;
        fsm_event(evPrstDone);
    }

    void mcpSensor_cbFault(SensorChannel& sensor) {
        diagn(".mcpSensor_cbFault() %d\n", sensor.data.operation);
        const int16_t operation = sensor.data.operation;
        if (operation == pmasenschn::Idle)
            return;
        if (operation != pmasenschn::Measuring)
            sensor.data.operation = pmasenschn::Idle;
        curSensor = &sensor;
        sensorFault();
    }

    /// A sensor that fails ends the cycle: it is not measured on at the old place later.
    void sensorFault() {
        cycle_fail();
        fsm_event(evSensFault);
    }

    void mcpSensor_cbMeasure(SensorChannel& sensor) {
        diagn(".mcpSensor_cbMeasure()\n");
        pmasenschn& data = sensor.data;
        pmaarryinst* array = data.current;
        pmapttninst* pattern = array ? array->pattern(searching) : nullptr;
        if (data.operation != pmasenschn::Measuring || !pattern)
            return;
        const ipmsens::Result& result = data.result;
        const Mrcrd& values = result.Values;
        RegSample reference;
        const size_t referenceRow =
            array->alignmentUnit.empty() ? values.size() : values.find(MeasValue::PuId, array->alignmentUnit);
        if (referenceRow < values.size())
            reference = RegSample::read(values, referenceRow);
        for (size_t row = 0; row < values.size(); ++row) {
            pmapunit* unit = model.unit(values.get(row, MeasValue::PuId));
            if (!unit)
                continue;
            unit->regval_deliver(RegSample::read(values, row), reference);
            unit->impval_deliver(ImpSample::read(values, row));
        }
        data.deviation.deliver(pattern->centre, result.State, result.BottomLeft, result.TopRight);
        const int16_t need = searching ? 1 : pattern->measuringRole == *RoleImpression ? *SamplesImp : *SamplesReg;
        const int16_t limit = searching ? *SearchMax : *SamplesMax;
        if (!pattern->measstate_update(result.State, need, limit))
            return;
        data.deviation.evaluate(*xTrack, *yTrack);
        if (!searching)
            data.operation = pmasenschn::Idle;
        fsm_event(evMeasure);
    }

    // The measuring cycle

    void cycle_start() {
        diagn(".cycle_start()\n");
        setAutoState(Running);
        setMeasState(ipmmeas::State::Measuring);
    }

    void meas_prepare() {
        diagn(".meas_prepare()\n");
        for (auto& [_, unit] : model.units)
            unit.meas_clear();
    }

    void sensor_acquire() {
        sensorRequest([](SensorChannel& s) { return s.acquire(true); });
    }
    void sensor_release() {
        sensorRequest([](SensorChannel& s) { return s.acquire(false); });
    }

    void sensor_ptdefine() {
        pmapttninst* pattern = curPattern();
        if (!pattern) {
            sensorRequest([](SensorChannel&) { return -1; });
            return;
        }
        sensorRequest(
            [pattern](SensorChannel& s) { return s.ptdefine(pattern->markRoles, pattern->marks, pattern->types); });
    }

    void sensor_preset() {
        pmaarryinst* array = curArray();
        pmapttninst* pattern = curPattern();
        if (!array || !pattern) {
            sensorRequest([](SensorChannel&) { return -1; });
            return;
        }
        const pmasenschn& data = curSensor->data;
        const vorn::Drect window = measuring_window(array->position, array->largest, pattern->centre, data.mounting,
                                                    data.deviation.deviation(), *xTrack, *yTrack, *SheetOffsX);
        const Dpnt dev = data.deviation.deviation();
        diagn(".presetpara_compute(): pos (%f, %f), dim (%f, %f)\n                       sect (%f, %f, %f, %f)\n"
              "                       x_dev %f, y_dev %f\n",
              array->position.x, array->position.y, array->largest.x / 1000, array->largest.y / 1000, window.x0,
              window.y0, window.x1, window.y1, (*xTrack ? dev.x : 0) / 1000, (*yTrack ? dev.y : 0) / 1000);
        const Str illumination = array->illumId;
        const bool search = searching;
        sensorRequest([=](SensorChannel& s) { return s.preset(window, illumination, search); });
    }

    void set_prstactive() { curSensor->data.operation = pmasenschn::Presetting; }
    void set_measactive() { curSensor->data.operation = pmasenschn::Measuring; }
    void set_rstractive() {
        curSensor->data.operation = pmasenschn::Restoring;
        restoreActive = true;
    }
    void clear_rstractive() { restoreActive = false; }
    void clear_evalactive() { evalHeld = false; }
    void set_evalactive() { evalHeld = true; }

    /// A sensor that refuses a step of the cycle fails the cycle, which then ends by the cancel path.
    void cycle_fail() {
        sensorFailed = true;
        setAutoState(Failed);
    }

    bool meas_isprepared() const {
        pmaarryinst* array = curArray();
        if (!array || curSensor->data.operation != pmasenschn::Idle || runRequested || hold > 0)
            return false;
        const pmasenschn& data = curSensor->data;
        return array->started || ((!array->dependsLeft() || data.left.state == WebState::Ready) &&
                                  (!array->dependsRight() || data.right.state == WebState::Ready));
    }

    void meas_start() {
        pmaarryinst* array = curArray();
        pmapttninst* pattern = curPattern();
        if (!pattern)
            return;
        const bool left = array->side == MiddleLane || (array->side & LeftLane);
        const bool right = array->side == MiddleLane || (array->side & RightLane);
        Str usage;
        bool impression = false, reg = false;
        for (auto& [unitName, object] : array->measobjs) {
            if (!object.isvacant(*RoleRegister, *RoleImpression, usage) || !pattern->puassigned(unitName, usage, true))
                continue;
            if (pmapunit* unit = model.unit(unitName))
                unit->meas_include(array, left, right);
            for (const pmameasreq* request : object.requests()) {
                if (!request->counted)
                    continue;
                const auto lists = [&](const Str& role) {
                    return std::find(request->usage.begin(), request->usage.end(), role) != request->usage.end();
                };
                impression = impression || lists(*RoleImpression);
                reg = reg || lists(*RoleRegister);
            }
        }
        pattern->measuringRole = impression ? *RoleImpression : reg ? *RoleRegister : Str();
        array->started = true;
    }

    void sensor_meason() {
        const pmasenschn& data = curSensor->data;
        Dpnt dev = data.deviation.deviation();
        if (*xTrack)
            dev.x = 0;
        if (*yTrack)
            dev.y = 0;
        const bool valid = data.deviation.valid();
        sensorRequest([=](SensorChannel& s) { return s.meason(valid, dev); });
    }

    void sensor_measoff() {
        sensorRequest([](SensorChannel& s) { return s.measoff(); });
    }

    bool search_isinactive() const { return !searching; }
    bool search_issucc() const {
        const pmaarryinst* array = curArray();
        return array && array->search && array->search->successful > 0;
    }
    void search_finish() {
        if (pmaarryinst* array = curArray()) {
            array->meas_clear();
            array->scheduler_reset();
        }
        searching = false;
        meas_prepare();
    }
    void search_fail() {
        if (pmaarryinst* array = curArray())
            array->scheduler_reset();
        searching = false;
        for (auto& [_, unit] : model.units)
            unit.regval_setfail();
    }
    bool search_isindicated() const {
        const pmaarryinst* array = curArray();
        if (!array || !array->search)
            return false;
        const pmapttninst& search = *array->search;
        if (search.successful + search.failed == 0 || search.successful > 0)
            return false;
        const pmameasobj* object = array->measobjs.find(search.alignPu);
        return !object || object->isprint();
    }
    void search_prepare() {
        pmaarryinst* array = curArray();
        array->meas_clear();
        array->scheduler_reset();
        curSensor->data.deviation.clear();
        searching = true;
        for (auto& [_, unit] : model.units)
            unit.meas_clear();
    }

    void pttninst_next() {
        if (pmaarryinst* array = curArray())
            array->scheduler_next(model.lookup(), true, true);
    }
    bool arrymeas_ispending() const { return curPattern() != nullptr; }

    void meas_evaluate() {
        pmaarryinst* array = curArray();
        if (!array)
            return;
        const double xsign = curSensor->data.mounting.revers ? -1 : 1;
        for (auto& [unitName, object] : array->measobjs) {
            const pmapunit* unit = model.unit(unitName);
            object.reg = unit ? unit->regval_read(xsign, 1) : RegSample{};
            object.imp = unit ? unit->impval_read() : ImpSample{};
        }
        for (auto& [ctx, client] : clients) {
            const pmameasval* value = client.values.find(array->name);
            if (!value || value->count <= 0)
                continue;
            Mrcrd regRows(records::regvalue()), impRows(records::impvalue());
            bool delivered = false;
            for (auto& [id, request] : client.requests) {
                if (id.first != array->name)
                    continue;
                RegSample reg;
                ImpSample imp;
                const bool present = request.measval_read(reg, imp);
                regRows.append()
                    .set(records::PuId, id.second)
                    .set(records::TotalCnt, reg.taken)
                    .set(records::SuccCnt, reg.successful)
                    .set(records::Position, reg.position);
                impRows.append()
                    .set(records::PuId, id.second)
                    .set(records::TotalCnt, imp.taken)
                    .set(records::SuccCnt, imp.successful)
                    .set(records::StddevFt, imp.stddevFt)
                    .set(records::CovrgHt1, imp.covrgHt1)
                    .set(records::CovrgHt2, imp.covrgHt2);
                if (!present)
                    continue;
                delivered = true;
                if (request.mode == pmameasreq::OncePerCycle)
                    uncount(client, id, request);
            }
            if (!delivered)
                continue;
            measure = {array->name, regRows, impRows};
            spMeas.cbMeasure(ctx, measure);
            client.awaiting = true;
            ++hold;
        }
        array->meas_clear();
    }
    bool meas_ishold() const { return hold > 0; }

    void promote() {
        pmaarryinst* array = curArray();
        for (auto& [_, unit] : model.units)
            if (array && unit.includingArray == array)
                unit.promote();
        bool delivered = false;
        for (auto& [_, client] : clients)
            for (auto& [id, request] : client.requests)
                delivered = delivered || (request.mode == pmameasreq::OncePerCycle && !request.counted);
        if (delivered && cyclic && !cycleTimer.armed())
            cycleTimer.arm(cyclePeriod);
        webstates_update();
    }

    void arryinst_next() {
        if (curSensor)
            curSensor->data.scheduler_next(model.lookup());
    }
    bool sensmeas_ispending() const { return curArray() != nullptr; }

    void sensor_restore() {
        sensorRequest([](SensorChannel& s) { return s.restore(); });
    }

    bool restore_isactive() const { return restoreActive; }
    bool eval_isactive() const { return evalHeld; }

    bool check_measrestart() {
        return activeClient && autoState != Failed && procLevel == lvRun && webMoving && sensors_schedule();
    }

    bool nothingPending() const { return pending == 0 && !evalHeld && !restoreActive; }
    bool check_cancel() const {
        if (sensorFailed)
            return true;
        if (autoState != Running && autoState != Suspended)
            return false;
        return !activeClient || offRequest || !webMoving || procLevel != lvRun || nothingPending();
    }
    bool check_finish() const { return autoState != Inactive && (!activeClient || !webMoving || nothingPending()); }

    void finish() {
        diagn(".finish()\n");
        clients_finishall();
        schedules_reset();
        if (!(activeClient && webMoving))
            setMeasState(ipmmeas::State::NotReady);
        else if (measState == ipmmeas::State::Measuring)
            setMeasState(ipmmeas::State::Ready);
        setAutoState(activeClient ? Waiting : Inactive);
        if (offRequest)
            std::exchange(offRequest, std::nullopt)->respond(0);
        evalHeld = restoreActive = sensorFailed = false;
    }

    void sensor_meascancelstart() {
        sensorOps.clear();
        for (SensorChannel& sensor : mcpSensor) {
            if (sensor.data.operation != pmasenschn::Measuring)
                continue;
            sensor.data.operation = pmasenschn::Idle;
            sensorOps.ask(sensor, [](SensorChannel& s) { return s.measoff(); });
        }
    }

    void sensor_prstcancelstart() {
        sensorOps.clear();
        for (SensorChannel& sensor : mcpSensor) {
            if (sensor.data.operation != pmasenschn::Presetting && sensor.data.operation != pmasenschn::Restoring)
                continue;
            sensor.data.operation = pmasenschn::Idle;
            sensorOps.ask(sensor, [](SensorChannel& s) { return s.cancel(); });
        }
    }

    void meas_cancel() {
        diagn(".meas_cancel()\n");
        searching = false;
        for (auto& [_, array] : model.arrays)
            array.meas_clear();
        for (SensorChannel& sensor : mcpSensor)
            sensor.data.deviation.cancel();
    }

    void timer_event() {
        diagn(".timer_event()\n");
        measreq_setall();
        cycle_try();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = pmauto;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,        top,           initial(stCopReg), none,                    &T::cltpabort},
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
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,             evTrans,        stRscReady,        when(&T::rsc_check)},
            {stIni,             evTrans,        stRscFault},
            {stRscFault,        evRscReady,     stRscReady},
            {stRscReady,        evRscFault,     stRscFault},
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
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pmauto = vorn::applclass<pmauto>("pmauto");
