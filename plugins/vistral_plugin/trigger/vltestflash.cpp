/*
 * Turns button presses into a wish, held in desiredOn and desiredFreq, and lets a state machine
 * bring the sync mode's test trigger into line with it. A press stores the wish and raises
 * evAction; the entry actions of the working states send the requests, and the response callbacks
 * raise the events that move on. What is really set comes back through cbTestmode and cbTestfreq
 * into curMode and curFreq, which the guards compare with the wish. The first press also begins
 * the own process and records its panel in ownerPanel; switching off or changing the frequency
 * from stCheck then needs lastPanel to be that panel.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/isyncmode.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::PanelKey;
using vorn::Str;

/// The operator's buttons that switch the cameras' test trigger on at a slow or a fast frequency, and the automatic
/// switch-off, which keeps the test trigger from a moving web and takes the fast one off when the web starts. While
/// the test trigger is on, the own process runs.
class vltestflash : public vorn::applobjct {
    // clang-format off
    enum State {
        // stCheck sends nothing: it compares the wish with the reported state and goes on to
        // stOff, stSpeed or stIdle.
        stIni, stFault, stReady, stCopReg, stOperational, stIdle, stProcBeg, stPreSpeed, stSpeed, stOn, stOff, stCheck,
        stProcEnd
    };
    // clang-format on
    enum Event { evCopRsp, evSyncRsp, evAction, evPfAbort };

    Attr<Str> TestProc{this, "TestProc", required};
    Attr<std::int16_t> SpeedSlow{this, "SpeedSlow", {.init = 2, .min = 1, .max = 10}};
    Attr<std::int16_t> SpeedFast{this, "SpeedFast", {.init = 6, .min = 1, .max = 10}};
    Port<iwebdrive::Client> WebPort{this, "WebPort", required, {.cbMove = on(&vltestflash::WebPort_cbMove)}};
    Port<isyncmode::Client> SyncModePort{
        this,
        "SyncModePort",
        required,
        {.cbRespond = on(&vltestflash::SyncModePort_cbRespond),
         .cbTestmode = on(&vltestflash::SyncModePort_cbTestmode),
         .cbTestfreq = on(&vltestflash::SyncModePort_cbTestfreq),
         .cbMaxfreq = [this](std::int16_t) { diagn(".SyncModePort_cbMaxfreq() \n"); }}};
    CopPort CopCtrl{this, "CopCtrl", required, {.cbRespond = on(&vltestflash::CopCtrl_cbRespond)}};
    vorn::Activator TestSlowAct{
        this,
        "TestSlowAct",
        {.onActivate = on(&vltestflash::TestSlowAct_onActivate), .onAbort = on(&vltestflash::TestAct_onAbort)},
        vorn::startsDisabled};
    vorn::StrDisplay TestSlowDsp{this, "TestSlowDsp", {.onGetValue = [this] { return shows(*SpeedSlow); }}};
    vorn::Activator TestFastAct{
        this,
        "TestFastAct",
        {.onActivate = on(&vltestflash::TestFastAct_onActivate), .onAbort = on(&vltestflash::TestAct_onAbort)},
        vorn::startsDisabled};
    vorn::StrDisplay TestFastDsp{this, "TestFastDsp", {.onGetValue = [this] { return shows(*SpeedFast); }}};
    vorn::Activator AutoOffAct{
        this,
        "AutoOffAct",
        {.onActivate = on(&vltestflash::AutoOffAct_onActivate), .onAbort = on(&vltestflash::AutoOffAct_onAbort)}};
    vorn::StrDisplay AutoOffDsp{
        this, "AutoOffDsp", {.onGetValue = [this] { return Str(autoOff ? "ACTIVE" : "INACTIVE"); }}};

    CopProcess process;
    // The wish, as opposed to curMode, which follows what SyncModePort reports.
    bool desiredOn = false;
    bool curMode = false;
    PanelKey ownerPanel = 0; ///< the panel that began the running process
    // Set by the test buttons. The guards compare it with ownerPanel to tell whether the latest
    // operation came from the panel that owns the process.
    PanelKey lastPanel = 0;
    std::int16_t curFreq = 0;
    std::int16_t desiredFreq = 0;
    bool autoOff = true;
    // Remembers an abort that arrives while a response is still awaited; the guards look at it
    // once that response is in, and proc_finish clears it.
    bool abortFlag = false;
    bool webMoving = false;

    // Needs both the trigger on and this very frequency: with the default speeds 2 and 6, a
    // curFreq of 2 can make only the slow display ACTIVE.
    Str shows(std::int16_t frequency) const { return curMode && curFreq == frequency ? "ACTIVE" : "INACTIVE"; }

    bool blocked() const { return webMoving && autoOff; }

    // Each button works as a toggle. With the trigger on at 2, request(2) clears desiredOn and
    // leads through stCheck to stOff, while request(6) leaves it on and sets desiredFreq to 6,
    // which leads through stCheck to stSpeed.
    void request(std::int16_t frequency) {
        if (curMode) {
            if (curFreq == frequency)
                desiredOn = false;
            else
                desiredFreq = frequency;
        } else {
            if (curFreq != frequency)
                desiredFreq = frequency;
            desiredOn = true;
        }
        // Raised last, because the guards and entry actions that follow read the wish.
        fsm_event(evAction);
    }

    void TestSlowAct_onActivate(PanelKey panel) {
        diagn(".TestSlowAct_onActivate curmode=%d curspeed = %d\n", curMode, curFreq);
        if (blocked())
            return;
        lastPanel = panel;
        request(*SpeedSlow);
    }

    void TestFastAct_onActivate(PanelKey panel) {
        diagn(".TestFastAct_onActivate curmode=%d curspeed = %d\n", curMode, curFreq);
        lastPanel = panel;
        if (blocked())
            return;
        request(*SpeedFast);
    }

    void TestAct_onAbort(PanelKey panel) {
        lastPanel = panel;
        fsm_event(evPfAbort);
    }

    void AutoOffAct_onActivate(PanelKey panel) {
        diagn(".AutoOffAct_onActivate()\n");
        // Only the panel that last used a test button may toggle the automatic switch-off.
        if (panel != lastPanel)
            return;
        autoOff = !autoOff;
        AutoOffDsp.update();
        // Turning the automatic back on while the web moves withdraws the wish at either
        // frequency, whereas the start of the web does so for the fast one alone.
        if (webMoving && desiredOn && autoOff) {
            desiredOn = false;
            fsm_event(evAction);
        }
    }

    /// Only a test trigger that a panel began is to be switched off.
    void AutoOffAct_onAbort(PanelKey panel) {
        if (panel != lastPanel || autoOff)
            return;
        autoOff = true;
        AutoOffDsp.update();
        if (ownerPanel != 0)
            fsm_event(evAction);
    }

    // The status is not passed on; check_syncrsp reads the outcome from the port's retval()
    // instead.
    void SyncModePort_cbRespond(std::int16_t) {
        diagn(".SyncModePort_cbRespond() \n");
        fsm_event(evSyncRsp);
    }

    void SyncModePort_cbTestmode(bool) {
        // The value is read from the port, not from the argument, and a missing one counts as off.
        const bool mode = SyncModePort.getTestmode().value_or(false);
        diagn(".SyncModePort_cbTestmode(): %d\n", mode);
        if (mode == curMode)
            return;
        curMode = mode;
        // Only the display of the current frequency can change here, as the other reads INACTIVE
        // before and after.
        if (curFreq == *SpeedSlow)
            TestSlowDsp.update();
        else if (curFreq == *SpeedFast)
            TestFastDsp.update();
    }

    void SyncModePort_cbTestfreq(std::int16_t) {
        diagn(".SyncModePort_cbTestfreq() \n");
        // A missing value falls back to curFreq, so the next test leaves everything as it was.
        const std::int16_t frequency = SyncModePort.getTestfreq().value_or(curFreq);
        if (frequency == curFreq)
            return;
        curFreq = frequency;
        // Both are refreshed, since a change from 2 to 6 takes ACTIVE from one and may give it to
        // the other.
        TestSlowDsp.update();
        TestFastDsp.update();
    }

    void WebPort_cbMove(bool) {
        webMoving = WebPort.getMove().value_or(false);
        diagn(".WebPort_cbMove() %d\n", webMoving);
        // A slow test trigger is left running when the web starts.
        if (webMoving && desiredOn && autoOff && curFreq == *SpeedFast) {
            desiredOn = false;
            fsm_event(evAction);
        }
    }

    void CopCtrl_cbRespond(std::int16_t status) {
        diagn(".CopCtrl_cbRespond %d\n", status);
        fsm_event(evCopRsp);
    }

    // An owner of 0 means that no process is running, so this action has to begin one.
    bool check_actionenable() const { return ownerPanel == 0; }
    bool check_session() const { return ownerPanel == lastPanel; }
    bool check_coprsp() const { return CopCtrl.retval() < 0; }
    bool check_syncrsp() const { return SyncModePort.retval() < 0; }
    bool check_procabort() const { return abortFlag; }
    // If the frequency is already right, stProcBeg goes straight to stOn and leaves out
    // stPreSpeed.
    bool check_speedok() const { return curFreq == desiredFreq; }
    bool check_speed() const { return curFreq != desiredFreq && ownerPanel == lastPanel; }
    // Holds when the trigger is reported on but no longer wanted. The test of desiredOn is needed
    // because the first comparison also holds for a wanted trigger that is not yet reported on.
    bool check_off() const { return curMode != desiredOn && !desiredOn && ownerPanel == lastPanel; }

    void proc_set() { ownerPanel = lastPanel; }
    void proc_begin() {
        // A call that fails at once raises the response event itself, as the rows of stProcBeg
        // wait for nothing else.
        if (CopCtrl.begin(process, {*TestProc, ""}, {.run = true, .wait = true}) < 0)
            fsm_event(evCopRsp);
    }
    void proc_end() {
        if (CopCtrl.end(process) < 0)
            fsm_event(evCopRsp);
    }
    // With the owner back at 0, the next evAction in stIdle can begin a new process. It also makes
    // check_off and check_speed fail in the stCheck that follows, as long as lastPanel still names
    // a panel, so the machine comes to rest in stIdle.
    void proc_finish() {
        ownerPanel = 0;
        abortFlag = false;
    }
    void set_procabort() { abortFlag = true; }
    void proc_abort() {
        SyncModePort.abort();
        abortFlag = true;
    }
    // Takes the result of a request to the port and, if it is negative, raises evSyncRsp in place
    // of the callback, so that the waiting state is left.
    void sync(int sent) {
        if (sent < 0)
            fsm_event(evSyncRsp);
    }
    void action_speed() { sync(SyncModePort.setTestfreq(desiredFreq)); }
    void action_on() { sync(SyncModePort.setTestmode(true)); }
    void action_off() { sync(SyncModePort.setTestmode(false)); }
    void init_state() {
        // The fallback of 0 lies below the permitted speeds of 1 to 10 and so matches neither
        // button.
        curFreq = SyncModePort.getTestfreq().value_or(0);
        curMode = SyncModePort.getTestmode().value_or(false);
    }

    void enter_stCopReg() {
        if (CopCtrl.register_() < 0)
            fsm_event(evCopRsp);
    }

    void enter_stOperational() {
        svrp_open();
        TestSlowAct.enable(true);
        TestFastAct.enable(true);
        // Without a value from the port, webMoving keeps what it had.
        if (const auto moving = WebPort.getMove()) {
            webMoving = *moving;
            diagn(webMoving ? ".vltestflash_enter_stOperational Moving\n"
                            : ".vltestflash_enter_stOperational Standing\n");
        }
    }

    void leave_stOperational() {
        SyncModePort.abort();
        // Reset before the displays are updated, so that both test displays read INACTIVE.
        abortFlag = curMode = desiredOn = false;
        ownerPanel = 0;
        autoOff = true;
        TestSlowDsp.update();
        TestFastDsp.update();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vltestflash;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stCopReg), none,                    &T::leave_stReady},
            {stCopReg,      stReady,       leaf,              &T::enter_stCopReg},
            {stOperational, stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,              &T::run,                 &T::halt},
            {stProcBeg,     stOperational, leaf,              &T::proc_begin},
            {stPreSpeed,    stOperational, leaf,              &T::action_speed},
            {stSpeed,       stOperational, leaf,              &T::action_speed},
            {stOn,          stOperational, leaf,              &T::action_on},
            {stOff,         stOperational, leaf,              &T::action_off},
            {stCheck,       stOperational},
            {stProcEnd,     stOperational, leaf,              &T::proc_end},
        };
        // The rows for one state and event go from the special case to the general one, with the
        // unguarded row last. In stIdle an abort from the owner ends the process at once; in the
        // other operational states the internal row only sets abortFlag. An abort during
        // stPreSpeed therefore takes effect after stOn has had its response. A normal run with a
        // new frequency goes stProcBeg, stPreSpeed, stOn, stCheck, stIdle, and switching off goes
        // stCheck, stOff, stProcEnd, stCheck, stIdle.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,    stReady,    when(&T::rsc_check)},
            {stIni,         evTrans,    stFault},
            {stFault,       evRscReady, stReady,    then(&T::init_state)},
            {stReady,       evRscFault, stFault},
            {stCopReg,      evCopRsp,   stOperational},
            {stIdle,        evAction,   stProcBeg,  when(&T::check_actionenable), then(&T::proc_set)},
            {stIdle,        evAction,   stCheck},
            {stIdle,        evPfAbort,  stProcEnd,  when(&T::check_session),      then(&T::proc_abort)},
            {stOperational, evPfAbort,  internal,   when(&T::check_session),      then(&T::set_procabort)},
            {stProcBeg,     evCopRsp,   stCheck,    when(&T::check_coprsp),       then(&T::proc_finish)},
            {stProcBeg,     evCopRsp,   stProcEnd,  when(&T::check_procabort)},
            {stProcBeg,     evCopRsp,   stOn,       when(&T::check_speedok)},
            {stProcBeg,     evCopRsp,   stPreSpeed},
            {stPreSpeed,    evSyncRsp,  stProcEnd,  when(&T::check_syncrsp)},
            {stPreSpeed,    evSyncRsp,  stOn},
            {stOn,          evSyncRsp,  stProcEnd,  when(&T::check_syncrsp)},
            {stOn,          evSyncRsp,  stProcEnd,  when(&T::check_procabort),    then(&T::proc_abort)},
            {stOn,          evSyncRsp,  stCheck},
            {stCheck,       evTrans,    stOff,      when(&T::check_off)},
            {stCheck,       evTrans,    stSpeed,    when(&T::check_speed)},
            {stCheck,       evTrans,    stIdle},
            {stSpeed,       evSyncRsp,  stProcEnd,  when(&T::check_procabort),    then(&T::proc_abort)},
            {stSpeed,       evSyncRsp,  stCheck},
            {stOff,         evSyncRsp,  stProcEnd},
            {stProcEnd,     evCopRsp,   stCheck,    then(&T::proc_finish)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }

    void leave_stReady() { CopCtrl.abort(); }
};

} // namespace

const vorn::ApplClass class_vltestflash = vorn::applclass<vltestflash>("vltestflash");
