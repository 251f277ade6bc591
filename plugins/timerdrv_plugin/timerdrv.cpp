// The PC's wall clock for the other components: the date and time, the seconds, a tick once a second, setting the
// local time, and two panel displays of the date and the time.
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/clock/clock_server.hpp"

namespace {

using vorn::cltpctxt;

// The values `clock` and `now` are shared by the timer, the two setters and the entry into
// stOperational. Ticks refresh them from the wall clock, while a setter replaces them directly so
// that a reader needn't wait for the next tick.
class timerdrv : public clockdrv::ClockServer {
    enum State { stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational, stIdle };

    static constexpr std::chrono::seconds tick{1};

    // Set on entry to stInitRsc, cleared by close_rsc and tested by the guard that leads to
    // stReady.
    bool rscOpen = false;
    // Runs in every state, from construction to destruction.
    vorn::Timer timer{on(&timerdrv::timer_event)};

public:
    // Starts the chain of ticks; from then on each tick arms the next.
    timerdrv() { timer.arm(tick); }

private:
    // Both values come from a single reading, so the seconds and the calendar time always name the
    // same instant.
    void readClock() {
        const std::time_t seconds = vorn::wallNow();
        clock = static_cast<std::int32_t>(seconds);
        now = vorn::localTimeOf(seconds);
    }

    void timer_event() {
        // Armed before the work, so the time spent on displays and clients isn't added to the
        // second. The values must be read before the updates and the callback, which would
        // otherwise pass on the previous second.
        timer.arm(tick);
        readClock();
        TimeIf.update();
        DateIf.update();
        TimerPort.cbClock();
    }

    // A time that cannot be set is answered -1: the caller must not take it as done.
    void TimerPort_setClock(const cltpctxt& client, std::int32_t seconds) override {
        diagn(".TimerPort_setClock = %d\n", seconds);
        // Taken over before the wall clock is set, so a client that asks right after the answer
        // gets the new time. The next tick reads the wall clock again.
        clock = seconds;
        now = vorn::localTimeOf(seconds);
        client.respond(vorn::setLocalTime(now) < 0 ? -1 : 0);
    }

    void TimerPort_setDateTime(const cltpctxt& client, const vorn::ymddate& date, const vorn::hmstime& time) override {
        diagn(".TimerPort_setDateTime\n");
        // Only the calendar time is replaced here. The seconds follow with the next reading, at
        // the latest with the next tick.
        now = {date, time};
        client.respond(vorn::setLocalTime(now) < 0 ? -1 : 0);
    }

    // Every attribute change restarts the resource states: leaving stReady closes the resource and
    // the servers, and they open again on the way back.
    void attr_postupd() override { rsc_change(); }

    void open_rsc() { rscOpen = true; }
    void close_rsc() {
        diagn(".close_rsc()\n");
        rscOpen = false;
    }
    bool rsc_open() const { return rscOpen; }

    void enter_stOperational() {
        // Read before the servers open, so that the first client finds the current time and not a
        // value from before.
        readClock();
        diagn(".enter_stOperational() Second: %ld\n", clock);
        svrp_open();
    }

    // The columns of a state row are the state, its parent, its kind or first child, and the entry
    // and exit actions. Leaving stReady also leaves its children, so closeServers runs before
    // close_rsc.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = timerdrv;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk, leaf,                  &T::open_rsc},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk, initial(stOperational), none,                   &T::close_rsc},
            {stOperational, stReady,    initial(stIdle),       &T::enter_stOperational, closeServers},
            {stIdle,        stOperational, leaf,               runIdle,                 &T::halt},
        }));
        // For stInitRsc the guarded row must stand before the unguarded one, which serves as the
        // fallback. The rows for stReady also apply in stOperational and stIdle, because a
        // parent's transitions hold for its children.
        static constexpr auto transitions = join(resourceRows<T, State>({.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}), rowsOf<R>({
            {stInitRsc,    evTrans,     stReady,    when(&T::rsc_open)},
            {stInitRsc,    evTrans,     stFailure,  then(&T::close_rsc)},
            {stFailure,    evRscChange, stInitRsc},
            {stReady,      evRscChange, stInitRsc},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// C linkage keeps the exported name unmangled so that it can be found by name. The module is a
// static object, built at the first call, so the returned pointer stays valid.
extern "C" const vorn::Module* timerdrv_plugin_getmodule() {
    static const vorn::Module module{"timerdrv_plugin", {vorn::applclass<timerdrv>("timerdrv")}};
    return &module;
}
