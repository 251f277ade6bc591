/*
 * Begins one coordinated process and then answers the changes of its level with run and halt
 * requests. Neither levelChanged nor the timer sends anything itself: they leave a value in
 * request and raise an event, and stCheck turns that value into stProcRun or stProcHalt. Each
 * answer leads back to stCheck, so a request that comes in while another is outstanding is served
 * next. The display turns to ACTIVE once a run request has been answered positively, not when it
 * is sent.
 */
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/digital/process_follower.hpp"

namespace {

using vorn::Str;

/// Halts its process as soon as another takes priority, and runs it again only once the level has stayed at run for
/// the lock time; a display shows "ACTIVE" or "INACTIVE".
class proclock : public vistral::ProcessFollower {

    enum State {
        stIni,
        stFault,
        stReady,
        stCopRegister,
        stProcBeg,
        stOperational,
        stCheck,
        stIdle,
        stProcRun,
        stProcHalt
    };
    enum Event { evTimer };
    // One slot and no queue: a later request replaces one that is not yet served, so the newest
    // one counts.
    enum class Request : std::int16_t { run = 0, halt = 1, none = 2 };

    Attr<std::int16_t> LockTime{this, "LockTime", {.init = 5, .min = 1, .max = 999}, restarts}; // s
    Attr<vorn::Strpair> EnableProc{this, "EnableProc", required};
    vorn::StrDisplay DspIf{this, "DspIf", {.onGetValue = on(&proclock::DspIf_onGetValue)}};

    vorn::Timer timer{[this] { expired(); }};
    bool active = false;
    Request request = Request::none;

public:
    proclock() : ProcessFollower("CopCtrl", required) {}

private:
    Str DspIf_onGetValue() const {
        const Str text = active ? "ACTIVE" : "INACTIVE";
        diagn(".DspIf_onGetValue() = %s\n", text);
        return text;
    }

    void levelChanged(std::int16_t now) override {
        // The base class compares the next level with this one, so it has to be stored here
        // whatever the new level is.
        level = now;
        if (!mayRun()) {
            // The loss of run acts at once and stops the lock time: with 5 s set, a run level that
            // lasts 3 s does not reach expired().
            timer.disarm();
            diagn(".disarm()\n");
            request = Request::halt;
            fsm_event(evLevel);
            return;
        }
        diagn(".arm()\n");
        timer.arm(std::chrono::seconds(*LockTime));
    }

    void expired() {
        request = Request::run;
        fsm_event(evTimer);
    }

    void begin() { copctrl_begin(*EnableProc); }

    void take_handle() {
        read_hndl();
        // A process that already has the run level when it is begun is run without waiting for the
        // lock time.
        if (mayRun())
            request = Request::run;
    }

    bool check_halt() const { return request == Request::halt; }
    bool check_run() const { return request == Request::run; }

    void enter_stProcRun() {
        diagn(".run()\n");
        // Cleared before sending, so that a halt requested while the answer is outstanding is not
        // lost.
        request = Request::none;
        copctrl_run();
    }

    void enter_stProcHalt() {
        diagn(".halt()\n");
        request = Request::none;
        copctrl_halt();
    }

    void show(bool now) {
        active = now;
        DspIf.update();
    }

    void run_ok() {
        diagn(".run_ok()\n");
        show(true);
    }

    void halt_ok() {
        diagn(".halt_ok()\n");
        show(false);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // A timer left armed would set a run request after the process has been given up.
        timer.disarm();
        svrp_close();
        active = false;
        request = Request::none;
    }

    void leave_stReady() {
        diagn(".leave_stReady()\n");
        copctrl_abort();
    }

    void enter_stIdle() { diagn(".enter_stIdle()\n"); }
    void leave_stIdle() { diagn(".leave_stIdle()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = proclock;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady}, .first = stCopRegister, .exit = &T::leave_stReady}), rowsOf<S>({
            {stCopRegister, stReady,       leaf,                   &T::copctrl_register},
            {stProcBeg,     stReady,       leaf,                   &T::begin},
            {stOperational, stReady,       initial(stCheck),       &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle, &T::leave_stIdle},
            {stProcRun,     stOperational, leaf,                   &T::enter_stProcRun},
            {stProcHalt,    stOperational, leaf,                   &T::enter_stProcHalt},
        }));
        // A negative answer to run or halt returns to stCheck without run_ok or halt_ok. The
        // display then stays as it was, and as the request is already cleared, nothing is sent
        // again until a new level or timer event asks for it.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
            {stCopRegister, evCopRsp,    stFault,       when(&T::coprsp_fail)},
            {stCopRegister, evCopRsp,    stProcBeg},
            {stProcBeg,     evCopRsp,    stFault,       when(&T::coprsp_fail)},
            {stProcBeg,     evCopRsp,    stOperational, then(&T::take_handle)},
            {stReady,       evRscChange, stReady},
            {stCheck,       evTrans,     stProcHalt,    when(&T::check_halt)},
            {stCheck,       evTrans,     stProcRun,     when(&T::check_run)},
            {stCheck,       evTrans,     stIdle},
            {stIdle,        evTimer,     stCheck},
            {stIdle,        evLevel,     stCheck},
            {stProcRun,     evCopRsp,    stCheck,       when(&T::coprsp_ok), then(&T::run_ok)},
            {stProcRun,     evCopRsp,    stCheck},
            {stProcHalt,    evCopRsp,    stCheck,       when(&T::coprsp_ok), then(&T::halt_ok)},
            {stProcHalt,    evCopRsp,    stCheck},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_proclock = vorn::applclass<proclock>("proclock");
