/*
 * Simulates a clock server from the PC's wall clock. Entering stOperational arms a timer. Each
 * tick() then reads the time once, stores it as local date and time for the two displays and as
 * seconds for the clock port's clients, and arms the timer again. Leaving stOperational disarms
 * the timer before the server ports close, so ticks run just while the object is in operation.
 */
#include "platform/vorn/interfaces/itimerdrv.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/calendar.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/clock/clock_server.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

/// The clock driver without hardware: the PC's date and time once a second, shown on two displays. Setting the time
/// changes what it shows until the next tick, and never the PC's clock.
class timerdrvsim : public clockdrv::ClockServer {
    enum State { stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational, stIdle };

    // Set on entry to stInitRsc and not cleared by this class, so the guard of the row to stReady
    // finds it true.
    bool resourcesFlag = false;
    vorn::Timer timer{[this] { tick(); }};

public:
    timerdrvsim() : ClockServer(vorn::Role::required) {}

private:
    // The seconds are logged and acknowledged but not stored; clock keeps following the PC.
    void TimerPort_setClock(const vorn::cltpctxt& client, std::int32_t seconds) override {
        diagn(".TimerPort_setClock = %d\n", seconds);
        client.respond(0);
    }

    void TimerPort_setDateTime(const vorn::cltpctxt& client, const vorn::ymddate& date,
                               const vorn::hmstime& time) override {
        diagn(".TimerPort_setDateTime\n");
        // The values last until the next tick() overwrites them, about a second later at most
        // while the timer runs.
        now = {date, time};
        client.respond(0);
    }

    void tick() {
        // One reading serves both the displays and the seconds, so the two cannot disagree within
        // a tick.
        const std::time_t seconds = vorn::wallNow();
        now = vorn::localTimeOf(seconds);
        DateIf.update();
        TimeIf.update();
        clock = std::int32_t(seconds);
        TimerPort.cbClock();
        // Arming comes last, so a tick is scheduled after the work of the one before it. A late
        // tick adds no lasting error, because the time is read afresh and not counted up.
        timer.arm(1000);
    }

    // A changed attribute restarts the object: the evRscChange row of stReady leads back to
    // stInitRsc, which leaves stOperational and so stops the timer on the way.
    void attr_postupd() override { rsc_change(); }

    void enter_stInitRsc() { resourcesFlag = true; }
    bool resources() const { return resourcesFlag; }
    void close_rsc() { diagn(".close_rsc()\n"); }

    void enter_stOperational() {
        // Stays 0 until the first tick, one second after entry.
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

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = timerdrvsim;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.names = {.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    leaf,                   &T::enter_stInitRsc},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   runIdle,                 &T::halt},
        }));
        // The guarded row of stInitRsc stands before the unguarded one, which is the fallback. The
        // evConfigCommit row is internal: it opens the server ports again without leaving
        // stOperational, so neither the timer nor clock is reset.
        static constexpr auto transitions = join(resourceRows<T, State>({.start = stStart, .fault = stRscCntFail, .ready = stRscCntOk}), rowsOf<R>({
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
