// The automatic print-mark measurement; docs/plugins/pmmeas_plugin.md describes it. Its sources are split by subject:
// the configuration, the start-up and the web (pmauto.cpp), the services to its clients (pmauto_clients.cpp), and the
// measuring cycle with its sensors (pmauto_cycle.cpp).
#pragma once

#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/common/fanout/oplist.hpp"
#include "plugins/pmmeas_plugin/automatic/pmamodel.hpp"
#include "plugins/pmmeas_plugin/automatic/pmautoclt.hpp"
#include "plugins/pmmeas_plugin/automatic/records.hpp"
#include "plugins/pmmeas_plugin/tables.hpp"

namespace pmmeas {

/// Measures the print marks of the running web: schedules the mark sensors over the job's mark arrays, presets each
/// on the expected pattern once the web is quiet, takes samples until enough succeeded, and delivers each print
/// unit's averaged register and impression values to the clients that asked for them. Every measuring run is a
/// coordinated process.
class pmauto : public vorn::applobjct {
    using cltpctxt = vorn::cltpctxt;
    using Dpnt = vorn::Dpnt;
    using Mrcrd = vorn::Mrcrd;
    using Mstr = vorn::Mstr;
    using Mstrpair = vorn::Mstrpair;
    using Str = vorn::Str;
    using Strpair = vorn::Strpair;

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
    int16_t procLevel = icopctrl::Level::lvNone;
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
    bool attr_check() override;
    void attr_preupd() override;
    void attr_postupd() override;
    void configureSensors();

    // Shared small steps
    std::vector<pmasenschn*> sensorData();
    std::vector<MonitorChannel> monitorViews();
    void webstate_update(int side);
    void webstates_update();
    bool sideReady(int side) const { return curSensor && curSensor->data.webstate(side).state == WebState::Ready; }
    void setAutoState(int16_t state);
    void setMeasState(int16_t state);
    int16_t readyState() const { return webMoving ? ipmmeas::State::Ready : ipmmeas::State::NotReady; }
    bool mayCount() const {
        return webMoving && procLevel == icopctrl::Level::lvRun && (autoState == Waiting || autoState == Running);
    }
    bool countable(const pmameasreq& request) const;
    void count(pmautoclt& client, const Strpair& id, pmameasreq& request);
    void uncount(pmautoclt& client, const Strpair& id, pmameasreq& request);
    /// Counts every request that its mode makes pending now.
    void measreq_setall();
    void client_clearreq(pmautoclt& client);
    void clients_finishall();
    /// The first sensor that has an array with a pattern to measure becomes the current one.
    bool sensors_schedule();
    void cycle_try();
    void schedules_reset();
    pmaarryinst* curArray() const { return curSensor ? curSensor->data.current : nullptr; }
    pmapttninst* curPattern() const;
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
    void sendCop(int sent);

    // The coordination
    void scpCopctrl_cbRespond(int16_t status);
    void scpCopctrl_cbProcLevel();
    void scpCopctrl_cbProcRun();
    void copctrl_register() { sendCop(scpCopctrl.register_()); }
    void copctrl_procbegin() { sendCop(scpCopctrl.begin(process, {*MeasProc, ""})); }
    void procinfo_read() { procLevel = process.level(); }
    void copctrl_procrun() { sendCop(scpCopctrl.run(process, false)); }
    void copctrl_prochalt() { sendCop(scpCopctrl.halt(process)); }
    bool copctrl_rspfail() const { return copStatus < 0; }
    void set_procrun() { runRequested = true; }
    void procfail();

    // The web
    void scpWebdrive_cbMove(bool moving);
    void scpWebdrive_cbClock(uint32_t);
    void mcpWebmon_cbRespond(MonitorChan& monitor, int16_t status);
    void mcpWebmon_cbState(MonitorChan& monitor);

    // Start-up
    void startup();
    bool startup_fail() const { return model.arrays.size() != PmArrayInstCfg->size(); }
    void sensor_registerstart();
    void sensor_oplistdecr() { sensorOps.leave(); }
    void sensor_cltpabort();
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
    void webmon_registerstart();
    void webmon_attachstart();
    void webmon_querystart();
    void webmon_oplistdecr() { monitorOps.leave(); }
    bool webmon_oplist_empty() const { return monitorOps.empty(); }
    bool webmon_rspfail() const { return monitorOps.failed(); }
    void webmon_dtchlist_update();
    void webmon_qryres_process();
    void webmon_cltpabort();
    void webmon_queryabort();
    void cltpabort();
    void enter_stOperational();
    void leave_stOperational();

    // Switching the measurement: ipmauto
    void spAuto_activate(const cltpctxt& client, bool on);
    void spAuto_setCyclic(const cltpctxt& client, bool on);
    void spAuto_trigger(const cltpctxt& client);
    void spAuto_abort(const cltpctxt& client);
    void spAuto_detach(const cltpctxt& client);

    // Measurement objects and requests: ipmmeas
    void spMeas_attach(const cltpctxt& client) { clients.create(client); }
    struct SidesBefore {
        int16_t pending;
        bool left, right;
    };
    SidesBefore before() const { return {pending, sideReady(-1), sideReady(1)}; }
    void request_change(const SidesBefore& was);
    /// Releases one of the client's requests, uncounting it first.
    void release(pmautoclt& client, const Strpair& id);
    pmameasobj* measobj(const Strpair& id);
    bool usage_acquirable(const Strpair& id, const Mstr& usage);
    void spMeas_acquire(const cltpctxt& ctx, const Mstrpair& releaseList, const Mrcrd& objects);
    /// The client is answered before the object leaves operation.
    void acquireFailed(const cltpctxt& ctx);
    /// A value object that is built anew counts the client's counted requests at its location again.
    void recount_values(pmautoclt& client);
    void acquire_update();
    static std::vector<Strpair> ids(const Mrcrd& rows);
    /// Stores the modes and print flags of the rows; false when one names an object that the client does not hold.
    bool requests_update(pmautoclt& client, const Mrcrd& modes, const Mrcrd& prints);
    void spMeas_request(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints);
    void spMeas_confirm(const cltpctxt& ctx, const Mrcrd& modes, const Mrcrd& prints);
    void confirmed(pmautoclt& client);
    void releaseAll(const cltpctxt& ctx);
    void spMeas_abort(const cltpctxt& ctx);
    void spMeas_detach(const cltpctxt& ctx);

    // The sensors
    void mcpSensor_cbRespond(SensorChannel& sensor, int16_t status);
    void mcpSensor_cbState(SensorChannel& sensor, int16_t state);
    void mcpSensor_cbDone(SensorChannel& sensor);
    void mcpSensor_cbFault(SensorChannel& sensor);
    /// A sensor that fails ends the cycle: it is not measured on at the old place later.
    void sensorFault();
    void mcpSensor_cbMeasure(SensorChannel& sensor);

    // The measuring cycle
    void cycle_start();
    void meas_prepare();
    void sensor_acquire();
    void sensor_release();
    void sensor_ptdefine();
    void sensor_preset();
    void set_prstactive() { curSensor->data.operation = pmasenschn::Presetting; }
    void set_measactive() { curSensor->data.operation = pmasenschn::Measuring; }
    void set_rstractive();
    void clear_rstractive() { restoreActive = false; }
    void clear_evalactive() { evalHeld = false; }
    void set_evalactive() { evalHeld = true; }
    /// A sensor that refuses a step of the cycle fails the cycle, which then ends by the cancel path.
    void cycle_fail();
    bool meas_isprepared() const;
    void meas_start();
    void sensor_meason();
    void sensor_measoff();
    bool search_isinactive() const { return !searching; }
    bool search_issucc() const;
    void search_finish();
    void search_fail();
    bool search_isindicated() const;
    void search_prepare();
    void pttninst_next();
    bool arrymeas_ispending() const { return curPattern() != nullptr; }
    void meas_evaluate();
    bool meas_ishold() const { return hold > 0; }
    void promote();
    void arryinst_next();
    bool sensmeas_ispending() const { return curArray() != nullptr; }
    void sensor_restore();
    bool restore_isactive() const { return restoreActive; }
    bool eval_isactive() const { return evalHeld; }
    bool check_measrestart();
    bool nothingPending() const { return pending == 0 && !evalHeld && !restoreActive; }
    bool check_cancel() const;
    bool check_finish() const { return autoState != Inactive && (!activeClient || !webMoving || nothingPending()); }
    void finish();
    void sensor_meascancelstart();
    void sensor_prstcancelstart();
    void meas_cancel();
    void timer_event();
    vorn::Tables tables() override;
};

} // namespace pmmeas
