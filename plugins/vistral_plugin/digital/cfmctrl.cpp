/*
 * Couples a camera filter's output to the level granted to a process. After registering and
 * beginning the process, the machine circles around stCheck, which turns the latest level into one
 * of two sequences: run the process and then set the filter on, or set the filter off and then
 * halt the process. Level changes are kept in two flags, so one that arrives in the middle of a
 * sequence is picked up at the next check. Answers from the process side arrive as evCopRsp, those
 * from the output as evRsp.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/digital/process_follower.hpp"

#include <cstdio>

namespace {

using vorn::Str;

/// Switches a camera's filter on while its process may run, and off (halting the process) while another holds it.
class cfmctrl : public vistral::ProcessFollower {

    // clang-format off
    enum State {
        stIni, stFault, stReady, stCopRegister, stProcBeg, stOperational, stCheck, stIdle, stProcRun, stFiltOn,
        stFiltOff, stProcHalt
    };
    // clang-format on
    enum Event { evRsp };

    Attr<bool> DefState{this, "DefState"}; // the output state that means filter on
    Attr<Str> CamName{this, "CamName", required};
    Attr<Str> FiltOnProc{this, "FiltOnProc", required};
    Attr<Str> FiltOffProc{this, "FiltOffProc", required};
    Attr<Str> DefProc{this, "DefProc", required};
    Port<idigout::Client> ModeCtrl{this, "ModeCtrl", required, {.cbRespond = on(&cfmctrl::ModeCtrl_cbRespond)}};

    // This flag and haltRequest are set as a pair, one the opposite of the other, and each is
    // cleared by the guard that reads it. Both false means that the latest level has been acted
    // on.
    bool runRequest = false;
    bool haltRequest = false;
    bool filterUnsent = false; ///< the latest setting could not be sent

public:
    cfmctrl() : ProcessFollower("CopCtrl", required) {}

private:
    void ModeCtrl_cbRespond(std::int16_t status) {
        diagn(".ModeCtrl_cbRespond(): %d\n", status);
        filterUnsent = false;
        fsm_event(evRsp);
    }

    void levelChanged(std::int16_t now) override {
        level = now;
        runRequest = mayRun();
        haltRequest = !mayRun();
        diagn(mayRun() ? ".run()\n" : ".norun()\n");
        // Just stIdle has a row for evLevel. In the other operational states the flags hold the
        // request until a guard asks for it.
        fsm_event(evLevel);
    }

    // True if one of the three process names is empty or DefProc equals one of the other two: with
    // on "A", off "B" and default "A" the result is true. The values tested are those from next(),
    // not the current ones.
    bool attr_check() override {
        const Str& on = FiltOnProc.next();
        const Str& off = FiltOffProc.next();
        const Str& def = DefProc.next();
        return on.empty() || off.empty() || def.empty() || def == on || def == off;
    }

    void begin() { copctrl_begin({*FiltOnProc, *CamName}); }

    // Exactly one flag is true afterwards, so the first stCheck goes on to drive the filter on or
    // off instead of falling through to stIdle.
    void take_handle() {
        read_hndl();
        runRequest = mayRun();
        haltRequest = !mayRun();
    }

    // Reading takes the request: a second call returns false until a new level sets the flag
    // again. The same holds for check_run(), so neither may be called just to look.
    bool check_halt() { return std::exchange(haltRequest, false); }
    bool check_run() { return std::exchange(runRequest, false); }
    // An unsent setting has no response of its own, so the flag is tested first and retval() is
    // consulted only for a setting that went out.
    bool filtrsp_fail() const { return filterUnsent || ModeCtrl.retval() < 0; }

    void run_process() {
        diagn(".run()\n");
        copctrl_run();
    }
    void halt_process() {
        diagn(".halt()\n");
        copctrl_halt();
    }
    // DefState gives the polarity: if it is false, on is sent as false and filt_off() sends true.
    void filt_on() {
        diagn(".filt_on()\n");
        setFilter(*DefState);
    }
    void filt_off() {
        diagn(".filt_off()\n");
        setFilter(!*DefState);
    }
    /// A setting that the port cannot send is refused in the same step.
    void setFilter(bool state) {
        filterUnsent = ModeCtrl.setState(state) < 0;
        // No response follows a setting that was not sent; without this event stFiltOn or
        // stFiltOff would go on waiting for one.
        if (filterUnsent)
            fsm_event(evRsp);
    }
    void filton_fail() { std::puts("---->cfmctrl filton fail"); }
    // Reports a failed switch-off without stopping the sequence: both rows that leave stFiltOff
    // run this and then carry on.
    void filtoff_test() {
        if (filtrsp_fail())
            std::puts("---->cfmctrl filtoff fail");
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
    }
    // Runs on leaving stReady from whichever substate is active, so a registration or begin still
    // under way is aborted as well as a running process.
    void leave_stReady() {
        diagn(".leave_stReady()\n");
        copctrl_abort();
        ModeCtrl.abort();
    }
    void enter_stIdle() { diagn(".enter_stIdle()\n"); }
    void leave_stIdle() { diagn(".leave_stIdle()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cfmctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady}, .first = stCopRegister, .exit = &T::leave_stReady}), rowsOf<S>({
            {stCopRegister, stReady,       leaf,                   &T::copctrl_register},
            {stProcBeg,     stReady,       leaf,                   &T::begin},
            {stOperational, stReady,       initial(stCheck),       &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle, &T::leave_stIdle},
            {stProcRun,     stOperational, leaf,                   &T::run_process},
            {stFiltOn,      stOperational, leaf,                   &T::filt_on},
            {stFiltOff,     stOperational, leaf,                   &T::filt_off},
            {stProcHalt,    stOperational, leaf,                   &T::halt_process},
        }));
        // Row order decides: in stCheck a halt comes before a run, and stIdle is left for when
        // neither is wanted. If the level is withdrawn during stProcRun, a successful run still
        // passes through stFiltOn, and stCheck then leads to stFiltOff; a failed run goes to
        // stFiltOff directly. In stFiltOff a new run request skips the halt and goes straight back
        // to stProcRun.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stCopRegister, evCopRsp,   stFault,       when(&T::coprsp_fail)},
            {stCopRegister, evCopRsp,   stProcBeg},
            {stProcBeg,     evCopRsp,   stFault,       when(&T::coprsp_fail)},
            {stProcBeg,     evCopRsp,   stOperational, then(&T::take_handle)},
            {stCheck,       evTrans,    stFiltOff,     when(&T::check_halt)},
            {stCheck,       evTrans,    stProcRun,     when(&T::check_run)},
            {stCheck,       evTrans,    stIdle},
            {stIdle,        evLevel,    stCheck},
            {stProcRun,     evCopRsp,   stFiltOn,      when(&T::coprsp_ok)},
            {stProcRun,     evCopRsp,   stFiltOff,     when(&T::check_halt)},
            {stProcRun,     evCopRsp,   stCheck},
            {stFiltOn,      evRsp,      stCheck,       when(&T::filtrsp_fail), then(&T::filton_fail)},
            {stFiltOn,      evRsp,      stCheck},
            {stFiltOff,     evRsp,      stProcRun,     when(&T::check_run), then(&T::filtoff_test)},
            {stFiltOff,     evRsp,      stProcHalt,    then(&T::filtoff_test)},
            {stProcHalt,    evCopRsp,   stCheck},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_cfmctrl = vorn::applclass<cfmctrl>("cfmctrl");
