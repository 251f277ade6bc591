/*
 * Simulates a moving web with a timer and a ramp. A circumference above 0 reports the resource as
 * present; the ready state then opens the port and, for a speed other than 0, creates the ramp and
 * runs the first step. A step asks the ramp for the next format, arms the timer for its duration
 * and runs again when the timer fires, so the chain keeps itself going until the state is left.
 * The port's getters read the same ramp and move flag.
 */
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/machine_plugin/classes.hpp"
#include "plugins/machine_plugin/drive/ramp.hpp"

namespace {

using machine::Ramp;

/// A web drive without a press behind it: it runs the web up to `Speed` with a constant acceleration, keeps it there
/// and announces every `Refresh`-th print format. Its synchronisation state is always 0.
class machdrive : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady };
    enum Event { evFormat };

    Attr<double> AccelMinus{this, "AccelMinus", {.init = 0, .min = -1000, .max = 0}};
    Attr<double> AccelPlus{this, "AccelPlus", {.init = 0, .min = 0, .max = 1000}};
    Attr<double> Speed{this, "Speed", {.init = 0, .min = 0, .max = 100000}, restarts};
    Attr<double> CylCirc{this, "CylCirc", {.init = 0, .min = 0, .max = 10000}};
    Attr<std::int16_t> Refresh{this, "Refresh", {.init = 5, .min = 1, .max = 50}};
    Port<iwebdrive::Server> Drive{this,
                                  "Drive",
                                  {.getFormat = [this] { return *CylCirc; },
                                   .getSpeed = [this] { return ramp ? ramp->speed() : 0.0; },
                                   .getAccel = [this] { return ramp ? ramp->acceleration() : 0.0; },
                                   .getMove = [this] { return move; },
                                   .getClock = [] { return 0u; },
                                   .getSyncState = [] { return std::int16_t(0); }}};
    Resource circumference{this};
    vorn::Timer timer{[this] { format(); }};

    std::optional<Ramp> ramp;
    double reportedSpeed = 0;
    double reportedAccel = 0;
    std::int32_t clockCounter = 0;
    bool move = false;

    // A change from 600 to 700 asks for a restart. From 0 to 600, or from 600 to 0, the report
    // alone is enough, as it changes whether the resource is there.
    void attr_postupd() override {
        circumference.report(*CylCirc > 0);
        // A new circumference of a running drive starts the ramp anew.
        if (CylCirc.changed() && CylCirc.previous() > 0 && *CylCirc > 0)
            rsc_change();
    }

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        Drive.open();
        // The port stays open at speed 0; without a ramp the getters answer 0 and no timer runs.
        if (*Speed == 0)
            return;
        // format() dereferences the ramp without a test, so it has to exist before the first step.
        ramp.emplace(0.0, *Speed, *AccelPlus, *AccelMinus, *CylCirc);
        move = true;
        Drive.cbMove();
        format();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        Drive.close();
        // Disarmed before the ramp goes, because a timer firing later would call format() on an
        // empty ramp.
        timer.disarm();
        ramp.reset();
        move = false;
    }

    /// The end of one format: the next one's timer, the clock and the changed values.
    void format() {
        const std::optional<Ramp::Format> next = ramp->next();
        if (!next) {
            move = false;
            Drive.cbMove();
        } else {
            diagn(".machdrive_format() %d ms v=%f\n", next->ms, next->speed);
            timer.arm(next->ms);
            // With a Refresh of 5 the counter runs 1, 2, 3, 4, 0, and the clock goes out at 0, on
            // every fifth step.
            clockCounter = (clockCounter + 1) % *Refresh;
            if (clockCounter == 0)
                Drive.cbClock();
        }
        // next() has already moved the ramp on, so this is the speed at the end of the format just
        // begun. Comparing it with the last reported value keeps the port quiet at constant speed.
        if (ramp->speed() != reportedSpeed) {
            reportedSpeed = ramp->speed();
            Drive.cbSpeed();
        }
        if (ramp->acceleration() != reportedAccel) {
            reportedAccel = ramp->acceleration();
            Drive.cbAccel();
        }
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = machdrive;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady, top, leaf, &T::enter_stRscReady, &T::leave_stRscReady},
        };
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
            {stRscReady, evRscChange, stRscReady},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_machdrive = vorn::applclass<machdrive>("machdrive");
