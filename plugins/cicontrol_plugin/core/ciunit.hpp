// The controller of one print unit. Its sources are split by subject: the configuration, the start-up and the
// service to the views (ciunit.cpp), the measurement request plan and the records (ciunit_plan.cpp), and the
// measurement and adjustment cycle (ciunit_cycle.cpp).
#pragma once

#include "ifaces/cicontrol_ifc/iciimpeval.hpp"
#include "ifaces/cicontrol_ifc/iciregeval.hpp"
#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "ifaces/pmmeas_ifc/adsprot.hpp"
#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/cicontrol_plugin/core/fctstate.hpp"
#include "plugins/cicontrol_plugin/core/measloc.hpp"
#include "plugins/common/fanout/oplist.hpp"

#include <array>
#include <optional>
#include <vector>

namespace cicontrol {

/// Learns the measuring locations of its print unit from the print-mark measurement, acquires them, plans which are
/// measured in which mode, turns every measurement into register corrections and impression steps, moves the
/// register drive and the anilox and print-cylinder motors, and confirms the next plan. Views and controllers see
/// its five functions through `spUnit`.
class ciunit : public vorn::applobjct {
    using cltpctxt = vorn::cltpctxt;
    using Mrcrd = vorn::Mrcrd;
    using Mstr = vorn::Mstr;
    using Str = vorn::Str;
    using Strpair = vorn::Strpair;

public:
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stStartup, stAcquire, stOperational, stIdle, stCheckStop, stMeasure,
        stConfirmPrep, stConfirm, stImpEval, stRegEval, stMeasreq, stImpadjStart, stImpadj, stImpadjDecr,
        stCheckProc, stCheckMeas, stRegadj, stUndefine, stActivate, stEnable, stFailure
    };
    enum Event {
        evRadjRsp, evImotRsp, evRevalRsp, evIevalRsp, evMeasRsp, evMeasState, evMeasAcquire, evMeasure, evEnable,
        evActivate, evUndefine, evAdjust, evMeasreq
    };
    // clang-format on

private:
    using Motors = MultiPort<imotor::Client, ciunitchn>;
    using Motor = Motors::Channel;
    enum Side { Left, Right };

    /// What a request changes, so that it can be tried and taken back.
    struct Trial {
        std::array<ciufctdscr, functionCount> functions;
        std::array<ciuimpstate, 2> imp;
        std::array<double, registerFunctions> nominal;
    };

    Attr<Str> Protfile{this, "Protfile"};
    Attr<Str> PuId{this, "PuId"};
    Attr<Str> RefPu{this, "RefPu", restarts};
    Attr<Str> PfId{this, "PfId", restarts};
    Attr<Str> UsageReg{this, "UsageReg"};
    Attr<Str> UsageImp{this, "UsageImp"};
    Attr<double> PcylScale{this, "PcylScale", {.init = 1, .min = 1, .max = 100}};
    Port<idigin::Client> scpMeasonly{this, "scpMeasonly", plain};
    Port<iregadjst::Client> scpRegadj{
        this, "scpRegadj", required, {.cbRespond = on(&ciunit::scpRegadj_cbRespond), .cbActive = [this](bool on) {
                                          diagn(".mcpRegadj_cbActive(): %d\n", on);
                                      }}};
    Motors mcpAnilox{this, "mcpAnilox", optional, [this](Motor& m) { return motorHandlers(m, true); }};
    Motors mcpPrintcyl{this, "mcpPrintcyl", optional, [this](Motor& m) { return motorHandlers(m, false); }};
    Port<ipmmeas::Client> scpMeas{this,
                                  "scpMeas",
                                  plain,
                                  {.cbOpen = on(&ciunit::scpMeas_cbOpen),
                                   .cbClose = on(&ciunit::scpMeas_cbClose),
                                   .cbRespond = on(&ciunit::scpMeas_cbRespond),
                                   .cbState = on(&ciunit::scpMeas_cbState),
                                   .cbAcquire = on(&ciunit::scpMeas_cbAcquire),
                                   .cbMeasure = on(&ciunit::scpMeas_cbMeasure)}};
    Port<iciregeval::Client> scpRegeval{this, "scpRegeval", required, {.cbRespond = on(&ciunit::scpRegeval_cbRespond)}};
    Port<iciimpeval::Client> scpImpeval{
        this, "scpImpeval", required, {.cbRespond = on(&ciunit::scpImpeval_cbRespond), .cbPflist = [this](const Mstr&) {
                                           rsc_change();
                                       }}};
    Port<iciunit::Server> spUnit{this, "spUnit", unitHandlers()};

    // The unit's locations, in the order of the measurement's list.
    std::vector<std::pair<Str, ciumeasloc>> locations;
    ciumeasplan plan;    ///< what the measurement module measures now
    ciumeasplan planned; ///< the plan being built
    Mrcrd acqlist{ipmmeas::rdfAcquire()};
    Mrcrd reqmode{ipmmeas::rdfReqmodeData()};
    Mrcrd reqstt{ipmmeas::rdfReqsttData()};
    Mrcrd measloc{iciunit::rdfMeaslocData()};
    Mrcrd adjust{iciunit::rdfAdjustData()};
    Mrcrd enableData{iciunit::rdfEnableData()};
    Mrcrd stateData{iciunit::rdfStateData()};
    Mrcrd fctstateData{iciunit::rdfFctStateData()};
    Mrcrd impref{iciunit::rdfImpRefData()};

    std::vector<Motor*> toMove; ///< the motors whose move is due, in order
    OpList<Motor> oplist{[this](Motor&, int16_t) { fsm_event(evImotRsp); }};
    ciumeasloc* currentLoc = nullptr;
    Str currentName;
    std::optional<cltpctxt> pendingReq;
    ciufctacc acc;
    bool measOnly = false;
    bool regReceived = false;
    std::array<bool, 2> impReceived{};
    bool regEvalDue = false;
    std::array<bool, 2> impEvalDue{};
    std::array<ciufctdscr, functionCount> fct;
    std::array<ciuregstate, registerFunctions> reg;
    std::array<ciuimpstate, 2> imp;
    bool measReceived = false;
    bool failFlag = false;
    bool adjustFailed = false;
    int16_t measStatus = 0;
    vorn::Dpair posCorr{}, defCorr{};
    iciimpeval::Result evalResult{};
    Side evalSide = Left;
    Trial entry; ///< the functions as the cycle found them
    adsprot protocol;

public:
    ciunit();

private:
    imotor::Client::Handlers motorHandlers(Motor& motor, bool anilox);
    iciunit::Server::Handlers unitHandlers();

    bool attr_check() override;
    void attr_postupd() override;
    vorn::Tables tables() override;

    // Callbacks
    void scpMeas_cbOpen();
    void scpMeas_cbClose();
    void scpMeas_cbRespond(int16_t status);
    void scpMeas_cbState(int16_t state);
    void scpMeas_cbAcquire(const Mrcrd&);
    void scpMeas_cbMeasure(const ipmmeas::Measure&);
    void scpRegeval_cbRespond(int16_t status);
    void scpImpeval_cbRespond(int16_t status);
    void scpRegadj_cbRespond(int16_t status);
    void motor_cbRespond(Motor& motor, bool anilox, int16_t status);
    void motor_cbMove(Motor& motor, bool anilox, bool moving);

    // The service
    void spUnit_enable(const cltpctxt& client, const Mstr& off, const Mstr& on);
    void spUnit_activate(const cltpctxt& client, const Mstr& off, const Mstr& on);
    void spUnit_undefine(const cltpctxt& client, const Mstr& functions);
    void spUnit_adjust(const cltpctxt& client, const Mstr& devices, double increment);
    void spUnit_setRegPosNom(const cltpctxt& client, const vorn::Dpair& nominal);
    void spUnit_setRegDefNom(const cltpctxt& client, const vorn::Dpair& nominal);
    void spUnit_setzero(const cltpctxt& client, const Mstr& functions);
    enum class Change { Enable, Activate, Undefine };
    void switchFunctions(const cltpctxt& client, Change change, const Mstr& off, const Mstr& on);
    void applyAccumulator(Change change);
    void finishChange(Change change, const Trial& before);

    // Start-up and configuration data
    void startup();
    void clearConfiguration();
    void release();
    void writeMotorLines(const char* tag);

    // The plan and the records
    Trial trial() const;
    void restore(const Trial& t);
    void impFollowUp(const ciufctdscr& before);
    void startImpression();
    void restartImpression();
    bool buildPlan();
    bool planChanges() const { return reqmode.size() > 0 || reqstt.size() > 0; }
    void takePlan();
    bool updateEnable();
    bool updateState();
    bool updateFctState();
    void reportChanges(bool enable, bool state, bool fctstate);
    int16_t reported(int function, int16_t value) const;

    // The cycle
    void acquire();
    void acquire_setdown();
    bool usage_occupied() const;
    void send_plan();
    void enter_stOperational();
    void leave_stOperational();
    void meas_process();
    void meas_finish();
    void confirm_prepare();
    void confirm();
    void confirm_finish() { takePlan(); }
    void imp_evaluate();
    void reg_evaluate();
    void reg_move();
    void motors_start();
    void motors_decr() { oplist.leave(); }
    void adjust_finish();
    void measreq_finish();
    void enable_finish() { changeFinish(Change::Enable); }
    void activate_finish() { changeFinish(Change::Activate); }
    void undefine_finish() { changeFinish(Change::Undefine); }
    void changeFinish(Change change);
    void stop();
    void abort_all();
    /// Also on entering stFailure: the measurement releases what the unit holds and no longer waits for its confirm.
    void abort_meas() { scpMeas.abort(); }
    void resetCycle();
    void setfail() { failFlag = true; }
    void sendOrFail(int sent, Event answer);
    Motor* motorOf(bool anilox, Side side) const;

    // Guards
    bool fail_flag() const { return failFlag; }
    bool acqlist_empty() const { return acqlist.size() == 0; }
    bool meas_failed() const { return measStatus < 0; }
    bool reg_eval_due() const { return regEvalDue; }
    bool imp_eval_due() const { return impEvalDue[Left] || impEvalDue[Right]; }
    bool reg_correction() const;
    bool imp_increment() const;
    bool oplist_empty() const { return oplist.empty(); }
    bool processing() const { return regReceived || impReceived[Left] || impReceived[Right]; }
    bool meas_received() const { return measReceived; }
    bool meas_stopped() const {
        return scpMeas.getState().value_or(ipmmeas::State::NotReady) == ipmmeas::State::NotReady;
    }
};

} // namespace cicontrol
