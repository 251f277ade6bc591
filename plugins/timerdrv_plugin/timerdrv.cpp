// The PC's wall clock for the other components: the date and time, the seconds, a tick once a second, setting the
// local time, and two panel displays of the date and the time.
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;

class timerdrv : public vorn::applobjct {
    enum State { stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational, stIdle };

    static constexpr std::chrono::seconds tick{1};

    Port<itimerdrv::Server> TimerPort{this,
                                      "TimerPort",
                                      {.getClock = on(&timerdrv::TimerPort_getClock),
                                       .getDateTime = on(&timerdrv::TimerPort_getDateTime),
                                       .setClock = on(&timerdrv::TimerPort_setClock),
                                       .setDateTime = on(&timerdrv::TimerPort_setDateTime)}};
    vorn::StrDisplay DateIf{this, "DateIf", {.onGetValue = on(&timerdrv::DateIf_onGetValue), .onAbort = [this] {
                                                 diagn(".DateIf_onAbort()\n");
                                             }}};
    vorn::StrDisplay TimeIf{this, "TimeIf", {.onGetValue = on(&timerdrv::TimeIf_onGetValue), .onAbort = [this] {
                                                 diagn(".TimeIf_onAbort()\n");
                                             }}};

    vorn::LocalTime now;    ///< the local date and time, as of the last tick or setting
    std::int32_t clock = 0; ///< seconds since 1970, as of the last tick or `setClock`
    bool rscOpen = false;
    // Runs in every state, from construction to destruction.
    vorn::Timer timer{on(&timerdrv::timer_event)};

public:
    timerdrv() { timer.arm(tick); }

private:
    void readClock() {
        const std::time_t seconds = vorn::wallNow();
        clock = static_cast<std::int32_t>(seconds);
        now = vorn::localTimeOf(seconds);
    }

    void timer_event() {
        timer.arm(tick);
        readClock();
        TimeIf.update();
        DateIf.update();
        TimerPort.cbClock();
    }

    std::int32_t TimerPort_getClock() const {
        diagn(".TimerPort_getClock = %d\n", clock);
        return clock;
    }

    itimerdrv::DateTime TimerPort_getDateTime() const {
        diagn(".TimerPort_getDateTime\n");
        return {now.date, now.time};
    }

    // A time that cannot be set is answered -1: the caller must not take it as done.
    void TimerPort_setClock(const cltpctxt& client, std::int32_t seconds) {
        diagn(".TimerPort_setClock = %d\n", seconds);
        clock = seconds;
        now = vorn::localTimeOf(seconds);
        client.respond(vorn::setLocalTime(now) < 0 ? -1 : 0);
    }

    void TimerPort_setDateTime(const cltpctxt& client, const vorn::ymddate& date, const vorn::hmstime& time) {
        diagn(".TimerPort_setDateTime\n");
        now = {date, time};
        client.respond(vorn::setLocalTime(now) < 0 ? -1 : 0);
    }

    vorn::Str DateIf_onGetValue() const {
        diagn(".DateIf_onGetValue()\n");
        return vorn::toText(now.date);
    }

    vorn::Str TimeIf_onGetValue() const {
        diagn(".TimeIf_onGetValue()\n");
        return vorn::toText(now.time);
    }

    void attr_postupd() override { rsc_change(); }

    void open_rsc() { rscOpen = true; }
    void close_rsc() {
        diagn(".close_rsc()\n");
        rscOpen = false;
    }
    bool rsc_open() const { return rscOpen; }

    void enter_stOperational() {
        readClock();
        diagn(".enter_stOperational() Second: %ld\n", clock);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".enter_stIdle()\n");
        run();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = timerdrv;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(formAStates<T, State>(&T::open_rsc, &T::close_rsc, stOperational), rowsOf<S>({
            {stOperational, stReady,    initial(stIdle),       &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,               &T::enter_stIdle,        &T::halt},
        }));
        static constexpr auto transitions = join(formAReadinessRows<T, State>(), rowsOf<R>({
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

extern "C" const vorn::Module* timerdrv_plugin_getmodule() {
    static const vorn::Module module{"timerdrv_plugin", {vorn::applclass<timerdrv>("timerdrv")}};
    return &module;
}
