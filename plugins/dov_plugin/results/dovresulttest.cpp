/*
 * Cycles between waiting for a timer tick and storing one made-up measurement through
 * DovResultPort. The tick raises evTimer and leads from stTimer to stSend, whose entry fills and
 * stores `measure`; the answer raises evResultRsp and leads back to stTimer, which arms the timer
 * again. The next tick is thus armed only after the last store was answered, and results come at
 * `period` plus the time of the answer.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/dov_plugin/classes.hpp"

#include <random>

namespace {

constexpr int32_t period = 10;              ///< ms
// Dividing a draw by this gives 0.0 to 2.0, so subtracting 1.0 yields -1.0 for 0 and 1.0 for
// 32767.
constexpr double halfRandomRange = 16383.5; ///< of the generator's 0 to 32767

/// Feeds the result server without cameras: on every tick an inspected result at a random place of the sheet.
class dovresulttest : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stTimer, stSend };
    enum Event { evTimer, evResultRsp };

    Port<idovresult::Client> DovResultPort{
        this, "DovResultPort", required, {.cbRespond = traced(".DovResultPort_cbRespond()\n", raise(evResultRsp))}};
    Attr<int16_t> Delay{this, "Delay", {.init = 30, .min = 0, .max = 3600}}; // declared; the tick is `period`
    Attr<double> SheetW{this, "SheetW", {.init = 100.0, .min = 0.0, .max = 99999.0}, restarts};
    Attr<double> SheetH{this, "SheetH", {.init = 100.0, .min = 0.0, .max = 99999.0}, restarts};
    Attr<double> Rating{this, "Rating", {.init = 1.0, .min = 0.0, .max = 1.0}};

    dovresultmeasure measure;
    // The fixed seed makes each new object draw the same sequence of places.
    std::minstd_rand random{1};
    std::uniform_int_distribution<int32_t> draw{0, 32767};
    vorn::Timer timer{[this] {
        diagn(".timer()\n");
        fsm_event(evTimer);
    }};

    void enter_stSend() {
        diagn(".enter_stSend(): time=%lu\n", vorn::platform_getclock());
        // With SheetW = 100, x runs from -100 to 100, so the full spread is twice the attribute.
        const double x = *SheetW * (draw(random) / halfRandomRange - 1.0);
        const double y = *SheetH * (draw(random) / halfRandomRange - 1.0);
        measure.clear();
        // grade() rates by the tolerances only in mode 2.
        measure.Mode = 2;
        measure.SheetRect = {x - 100, y - 100, x + 100, y + 100};
        measure.Correlation = {1.0, 2.0};
        measure.CorrQuality = 0.99;
        measure.Rating = *Rating;
        // A store that was not sent brings no answer, so the event is raised here; otherwise the
        // machine would stay in stSend.
        if (DovResultPort.store(measure) < 0)
            fsm_event(evResultRsp);
    }

    void leave_stRscReady() {
        halt();
        DovResultPort.abort();
    }

    void enter_stTimer() { timer.arm(period); }
    void leave_stTimer() { timer.disarm(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovresulttest;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stTimer, .entry = &T::run, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stTimer,    stRscReady, leaf,             &T::enter_stTimer, &T::leave_stTimer},
            {stSend,     stRscReady, leaf,             &T::enter_stSend},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady, evRscChange, stRscReady},
            {stTimer,    evTimer,     stSend},
            {stSend,     evResultRsp, stTimer},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovresulttest = vorn::applclass<dovresulttest>("dovresulttest");
