#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/canopen/prelude.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::Str;

/// The clock driver without hardware: the PC's date and time once a second, shown on two displays. Setting the time
/// changes what it shows until the next tick, and never the PC's clock.
class timerdrvsim : public vorn::applobjct {
    enum State { stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational, stIdle };

    Port<itimerdrv::Server> TimerPort{this,
                                      "TimerPort",
                                      {.getClock = on(&timerdrvsim::TimerPort_getClock),
                                       .getDateTime = on(&timerdrvsim::TimerPort_getDateTime),
                                       .setClock = on(&timerdrvsim::TimerPort_setClock),
                                       .setDateTime = on(&timerdrvsim::TimerPort_setDateTime)},
                                      required};
    vorn::StrDisplay DateIf{this, "DateIf", {.onGetValue = on(&timerdrvsim::DateIf_onGetValue), .onAbort = [this] {
                                                 diagn(".DateIf_onAbort()\n");
                                             }}};
    vorn::StrDisplay TimeIf{this, "TimeIf", {.onGetValue = on(&timerdrvsim::TimeIf_onGetValue), .onAbort = [this] {
                                                 diagn(".TimeIf_onAbort()\n");
                                             }}};

    vorn::LocalTime now;
    std::int32_t clock = 0; ///< seconds since 1970
    bool resourcesFlag = false;
    vorn::Timer timer{[this] { tick(); }};

    std::int32_t TimerPort_getClock() const {
        diagn(".TimerPort_getClock = %d\n", clock);
        return clock;
    }

    itimerdrv::DateTime TimerPort_getDateTime() const {
        diagn(".TimerPort_getDateTime\n");
        return {now.date, now.time};
    }

    void TimerPort_setClock(const vorn::cltpctxt& client, std::int32_t seconds) {
        diagn(".TimerPort_setClock = %d\n", seconds);
        client.respond(0);
    }

    void TimerPort_setDateTime(const vorn::cltpctxt& client, const vorn::ymddate& date, const vorn::hmstime& time) {
        diagn(".TimerPort_setDateTime\n");
        now = {date, time};
        client.respond(0);
    }

    Str DateIf_onGetValue() const {
        diagn(".DateIf_onGetValue()\n");
        return vorn::toText(now.date);
    }

    Str TimeIf_onGetValue() const {
        diagn(".TimeIf_onGetValue()\n");
        return vorn::toText(now.time);
    }

    void tick() {
        const std::time_t seconds = vorn::wallNow();
        now = vorn::localTimeOf(seconds);
        DateIf.update();
        TimeIf.update();
        clock = std::int32_t(seconds);
        TimerPort.cbClock();
        timer.arm(1000);
    }

    void attr_postupd() override { rsc_change(); }

    void enter_stInitRsc() { resourcesFlag = true; }
    bool resources() const { return resourcesFlag; }
    void close_rsc() { diagn(".close_rsc()\n"); }

    void enter_stOperational() {
        clock = 0;
        diagn(".enter_stOperational() Second: %ld\n", clock);
        timer.arm(1000);
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        timer.disarm();
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".enter_stIdle()\n");
        run();
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = timerdrvsim;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(formAStates<T, State>(&T::enter_stInitRsc, &T::close_rsc, stOperational), rowsOf<S>({
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::halt},
        }));
        static constexpr auto transitions = join(formAReadinessRows<T, State>(), rowsOf<R>({
            {stInitRsc,     evTrans,        stReady,       when(&T::resources)},
            {stInitRsc,     evTrans,        stFailure,     then(&T::close_rsc)},
            {stFailure,     evRscChange,    stInitRsc},
            {stReady,       evRscChange,    stInitRsc},
            {stOperational, evConfigCommit, internal,      then(&T::svrp_open)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_timerdrvsim = vorn::applclass<timerdrvsim>("timerdrvsim");
