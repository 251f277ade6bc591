#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace {

using namespace icopctrl::Level;
using vorn::Str;

/// Shows the live camera image while a panel watches it, and freezes it for the live-view register adjustment: when
/// the coordination runs the preparation process the next image is kept and grabbing stops; the enable process may run
/// only once that frozen image is there, and when it halts the live images come again.
class rtprep : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stPrepBegin, stEnaBegin, stOperational, stCheck, stIdle, stEnaRun,
        stPrepRun, stEnaHalt, stPrepHalt, stGrabStart, stFailure
    };
    // clang-format on
    enum Event { evCopRsp, evGrab, evGrabRsp, evProcStart, evProcCancel };

    /// 0 live, 1 preparation running, 2 frozen image taken, 3 enable running.
    enum PrepState : int16_t { Live = 0, Preparing = 1, Frozen = 2, Enabled = 3 };

    struct ProcInfo {
        CopProcess process;
        bool active = false;
        bool halt = false; ///< the coordination took its level away while it ran
    };

    Attr<Str> prPrepare{this, "prPrepare"};
    Attr<Str> prEnable{this, "prEnable"};
    CopPort scpCopctrl{
        this,
        "scpCopctrl",
        required,
        {.cbRespond = on(&rtprep::scpCopctrl_cbRespond), .cbProcLevel = on(&rtprep::scpCopctrl_cbProcLevel)}};
    Port<iimgcpt::Client> scpGrab{this,
                                  "scpGrab",
                                  required,
                                  {.cbRespond = on(&rtprep::scpGrab_cbRespond),
                                   .cbBusy = on(&rtprep::scpGrab_cbBusy),
                                   .cbDone = on(&rtprep::scpGrab_cbDone),
                                   .cbFault = on(&rtprep::scpGrab_cbFault)}};
    vorn::Display CamDspIf{this,
                           "CamDspIf",
                           {.onFirstSubscr = on(&rtprep::CamDspIf_onFirstSubscr),
                            .onLastSubscr = on(&rtprep::CamDspIf_onLastSubscr),
                            .onGetValue = [this] { return image; }}};

    vorn::image image;
    ProcInfo prep, ena;
    int16_t prepstate = Live;
    bool grabwanted = false;
    bool grabactive = false;
    bool grabRefused = false; ///< since the last evGrab
    bool subscribed = false;
    int16_t copStatus = 0, grabStatus = 0;

    // Callbacks

    void scpCopctrl_cbRespond(int16_t status) {
        diagn(".scpCopctrl_cbRespond() %d\n", status);
        copStatus = status;
        fsm_event(evCopRsp);
    }

    void scpCopctrl_cbProcLevel() {
        const int16_t level = scpCopctrl.notice().Level;
        diagn(".scpCopctrl_cbProcLevel() %p %d\n", scpCopctrl.notice().Handle, level);
        ProcInfo* info = scpCopctrl.concerns(prep.process) ? &prep : scpCopctrl.concerns(ena.process) ? &ena : nullptr;
        if (!info)
            return;
        if (level == lvRun) {
            fsm_event(evProcStart);
        } else if (info->active) {
            info->halt = true;
            fsm_event(evProcCancel);
        }
    }

    void scpGrab_cbRespond(int16_t status) {
        diagn(".scpGrab_cbRespond() %d\n", status);
        grabStatus = status;
        fsm_event(evGrabRsp);
    }

    /// The first image after the preparation has run is the frozen one.
    void scpGrab_cbDone(const vorn::image&) {
        diagn(".scpGrab_cbDone()\n");
        image = scpGrab.read_image();
        CamDspIf.update();
        if (prepstate == Preparing && prep.active && !prep.halt) {
            prepstate = Frozen;
            grabwanted = false;
        }
        grabactive = false;
        grab();
    }

    void scpGrab_cbFault() {
        diagn(".scpGrab_cbFault()\n");
        grabactive = false;
        grab();
    }

    void scpGrab_cbBusy(bool busy) {
        diagn(".scpGrab_cbBusy()\n");
        if (!busy)
            grab();
    }

    void CamDspIf_onFirstSubscr() {
        diagn(".CamDspIf_onFirstSubscr(): prepstate %d\n", prepstate);
        subscribed = true;
        if (prepstate == Live) {
            grabwanted = true;
            grab();
        }
    }

    void CamDspIf_onLastSubscr() {
        diagn(".CamDspIf_onLastSubscr()\n");
        subscribed = false;
        grabwanted = false;
    }

    /// A refused grab is tried again only at the next occasion.
    void grab() {
        grabRefused = false;
        fsm_event(evGrab);
    }

    // Requests; one refused at once is answered as failed

    void sendCop(int sent) {
        if (sent >= 0)
            return;
        copStatus = -1;
        fsm_event(evCopRsp);
    }
    void cop_register() { sendCop(scpCopctrl.register_()); }
    void prep_begin() { sendCop(scpCopctrl.begin(prep.process, {*prPrepare, ""})); }
    void ena_begin() { sendCop(scpCopctrl.begin(ena.process, {*prEnable, ""})); }
    void prep_run() { sendCop(scpCopctrl.run(prep.process)); }
    void ena_run() { sendCop(scpCopctrl.run(ena.process)); }
    void prep_halt() { sendCop(scpCopctrl.halt(prep.process)); }
    void ena_halt() { sendCop(scpCopctrl.halt(ena.process)); }

    void grab_start() {
        if (scpGrab.grab() >= 0)
            return;
        grabStatus = -1;
        fsm_event(evGrabRsp);
    }

    // Actions

    void abort_requests() {
        scpCopctrl.abort();
        scpGrab.abort();
    }

    void set_grabactive() { grabactive = true; }
    void set_grabrefused() { grabRefused = true; }
    void prep_active() {
        prep.active = true;
        prepstate = Preparing;
    }
    void ena_active() {
        ena.active = true;
        prepstate = Enabled;
    }
    void prep_clear() {
        prep.active = prep.halt = false;
        if (prepstate == Preparing)
            prepstate = Live;
    }
    void ena_clear() {
        ena.active = ena.halt = false;
        prepstate = Live;
        if (subscribed)
            grabwanted = true;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        abort_requests();
        image = {};
        prep = ena = ProcInfo{};
        prepstate = Live;
        grabwanted = grabactive = grabRefused = false;
    }

    // Guards

    bool cop_failed() const { return copStatus < 0; }
    bool grab_failed() const { return grabStatus < 0; }
    bool grab_start_ok() const {
        return grabwanted && !grabactive && !grabRefused && !scpGrab.getBusy().value_or(true);
    }
    bool prep_run_ok() const { return !prep.active && prep.process.mayRun() && prepstate == Live; }
    bool ena_run_ok() const { return !ena.active && ena.process.mayRun() && prepstate == Frozen; }
    bool prep_halt_ok() const { return prep.halt; }
    bool ena_halt_ok() const { return ena.halt; }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = rtprep;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg}), rowsOf<S>({
            {stCopReg,      stRscReady,    leaf,             &T::cop_register},
            {stPrepBegin,   stRscReady,    leaf,             &T::prep_begin},
            {stEnaBegin,    stRscReady,    leaf,             &T::ena_begin},
            {stOperational, stRscReady,    initial(stCheck), &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,             &T::run,                 &T::halt},
            {stEnaRun,      stOperational, leaf,             &T::ena_run},
            {stPrepRun,     stOperational, leaf,             &T::prep_run},
            {stEnaHalt,     stOperational, leaf,             &T::ena_halt},
            {stPrepHalt,    stOperational, leaf,             &T::prep_halt},
            {stGrabStart,   stOperational, leaf,             &T::grab_start},
            {stFailure,     stRscReady},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopReg,      evCopRsp,     stPrepBegin},
            {stPrepBegin,   evRscChange,  stPrepBegin,   then(&T::abort_requests)},
            {stPrepBegin,   evCopRsp,     stFailure,     when(&T::cop_failed), then(&T::abort_requests)},
            {stPrepBegin,   evCopRsp,     stEnaBegin},
            {stEnaBegin,    evRscChange,  stPrepBegin,   then(&T::abort_requests)},
            {stEnaBegin,    evCopRsp,     stFailure,     when(&T::cop_failed), then(&T::abort_requests)},
            {stEnaBegin,    evCopRsp,     stOperational},
            {stOperational, evRscChange,  stPrepBegin},
            {stCheck,       evTrans,      stGrabStart,   when(&T::grab_start_ok)},
            {stCheck,       evTrans,      stPrepHalt,    when(&T::prep_halt_ok)},
            {stCheck,       evTrans,      stEnaHalt,     when(&T::ena_halt_ok)},
            {stCheck,       evTrans,      stPrepRun,     when(&T::prep_run_ok)},
            {stCheck,       evTrans,      stEnaRun,      when(&T::ena_run_ok)},
            {stCheck,       evTrans,      stIdle},
            {stIdle,        evGrab,       stGrabStart,   when(&T::grab_start_ok)},
            {stIdle,        evGrab,       stEnaRun,      when(&T::ena_run_ok)},
            {stIdle,        evProcStart,  stPrepRun,     when(&T::prep_run_ok)},
            {stIdle,        evProcStart,  stEnaRun,      when(&T::ena_run_ok)},
            {stIdle,        evProcCancel, stPrepHalt,    when(&T::prep_halt_ok)},
            {stIdle,        evProcCancel, stEnaHalt,     when(&T::ena_halt_ok)},
            {stEnaRun,      evCopRsp,     stCheck,       when(&T::cop_failed), then(&T::ena_clear)},
            {stEnaRun,      evCopRsp,     stCheck,       then(&T::ena_active)},
            {stPrepRun,     evCopRsp,     stCheck,       when(&T::cop_failed)},
            {stPrepRun,     evCopRsp,     stCheck,       then(&T::prep_active)},
            {stEnaHalt,     evCopRsp,     stCheck,       then(&T::ena_clear)},
            {stPrepHalt,    evCopRsp,     stCheck,       then(&T::prep_clear)},
            {stGrabStart,   evGrabRsp,    stCheck,       when(&T::grab_failed), then(&T::set_grabrefused)},
            {stGrabStart,   evGrabRsp,    stCheck,       then(&T::set_grabactive)},
            {stFailure,     evRscChange,  stPrepBegin},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_rtprep = vorn::applclass<rtprep>("rtprep");
