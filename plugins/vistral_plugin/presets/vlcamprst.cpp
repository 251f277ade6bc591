/*
 * Moves the motors of a carriage to the targets of one start request and tells the client when the
 * last of them has arrived. Preset_start checks every row and marks its motor as starting before
 * it sends any move; the motors' answers turn starting into active, and their done callbacks clear
 * the state until listed() finds none. The motor states, starter and canceller are the shared
 * record of the run, while stIdle and stActive decide which events end it. Cancel, abort and fault
 * go through stopAll and lead back to stIdle.
 */
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/presets/device_lists.hpp"
#include "plugins/vistral_plugin/presets/preset_words.hpp"

#include <cmath>

namespace {

using namespace vistral::preset_words;

/// What the preset keeps of one motor.
struct motorChn {
    ListState state = ListState::none; ///< starting: its move is sent; active: it moves
    double target = 0;
};

/// A lean preset of a camera carriage: every motor moves at full speed, but the web-direction axis at the speed that
/// lets it arrive with the traverse. It keeps no device lists, answers no range query and takes requests while its
/// motors move.
class vlcamprst : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stIdle, stActive };
    enum Event { evPresAbort, evPresCancel, evPresFault, evPresReady, evPresStart };

    using Motors = MultiPort<imotor::Client, motorChn>;
    using Motor = Motors::Channel;

    Motors Motor_{this, "Motor", required, [this](Motor& motor) {
                      return imotor::Client::Handlers{.cbRespond = on(&vlcamprst::Motor_cbRespond, motor),
                                                      .cbDone = on(&vlcamprst::Motor_cbDone, motor),
                                                      .cbFault = on(&vlcamprst::Motor_cbFault, motor)};
                  }};
    Port<ipreset::Server> Preset{this,
                                 "Preset",
                                 {.detach = on(&vlcamprst::Preset_release),
                                  .abort = on(&vlcamprst::Preset_release),
                                  .range_query = on(&vlcamprst::Preset_range_query),
                                  .query = on(&vlcamprst::Preset_query),
                                  .start = on(&vlcamprst::Preset_start),
                                  .cancel = on(&vlcamprst::Preset_cancel)},
                                 required};
    Attr<Str> DimTrav{this, "DimTrav", required};
    Attr<Str> DimTrig{this, "DimTrig", required};

    // The starter is set while its preset is being started or runs; the canceller waits for its
    // answer until presetcancel has stopped the motors.
    cltpctxt starter, canceller;

    // True while a motor still has to answer its move or to arrive; Preset_start refuses on it,
    // and Motor_cbDone takes its end as the end of the preset.
    bool listed() const {
        return !vistral::inState(Motor_, ListState::starting).empty() ||
               !vistral::inState(Motor_, ListState::active).empty();
    }

    void Motor_cbRespond(Motor& motor, std::int16_t status) {
        diagn(".Motor_cbRespond() %s - %d\n", motor.name, status);
        if (status != 0)
            return fsm_event(evPresFault);
        // Only a motor that waits for its answer advances; one that was stopped in the meantime
        // stays at none.
        if (motor.data.state == ListState::starting)
            motor.data.state = ListState::active;
    }

    void Motor_cbDone(Motor& motor) {
        diagn(".Motor_cbDone() %s\n", motor.name);
        if (motor.data.state != ListState::active)
            return;
        motor.data.state = ListState::none;
        // Other motors are still under way, or the start is still being sent; in the second case
        // Preset_start makes the same check itself after its loop.
        if (listed() || !fsm_in(stActive))
            return;
        diagn(".checkready() Ok\n");
        // The starter must be told before the event, because entering stIdle forgets it.
        if (starter)
            Preset.cbDone(starter);
        fsm_event(evPresReady);
    }

    void Motor_cbFault(Motor& motor) {
        diagn(".Motor_cbFault() %s\n", motor.name);
        fsm_event(evPresFault);
    }

    // Serves both detach and abort: only the going of the starter ends the preset, and any other
    // client may leave without effect.
    void Preset_release(const cltpctxt& client) {
        if (starter == client)
            fsm_event(evPresAbort);
    }

    void Preset_range_query(const cltpctxt& client, const Out<Mrcrd>&) {
        diagn(".Preset_range_query()\n");
        client.respond(-1);
    }

    void Preset_query(const cltpctxt& client, const Out<Mrcrd>& values) {
        diagn(".Preset_query()\n");
        // Works on a copy of the client's rows, so a row that names no motor refuses the whole
        // query with nothing written. A motor without a known position reports 0.
        Mrcrd result = values.peek();
        for (std::size_t row = 0; row < result.size(); ++row) {
            const Motor* motor = Motor_.find(result.get(row, Preset::Dim));
            if (!motor || !result.set(row, Preset::Pos, motor->getPosition().value_or(0)))
                return client.respond(-1);
        }
        if (values.wanted())
            *values = result;
        client.respond(0);
    }

    void Preset_cancel(const cltpctxt& client) {
        diagn(".Preset_cancel()\n");
        // Only the client that started the preset may cancel it; its answer follows from
        // presetcancel, after the motors were told to stop.
        if (!(starter && starter == client))
            return client.respond(-1);
        canceller = client;
        fsm_event(evPresCancel);
    }

    // Answers the client here, because presetfault, which the event can run, speaks only to the
    // starter.
    void refuse(const cltpctxt& client, const char* why) {
        diagn(why);
        vistral::clearState(Motor_, ListState::starting);
        client.respond(-1);
        fsm_event(evPresFault);
    }

    void Preset_start(const cltpctxt& client, const Mrcrd& preset) {
        if (listed())
            return refuse(client, ".Preset_start() BusyFault\n");
        // These stand in for an axis that the preset does not name and keep the divisions below
        // defined.
        double dx = 1, dy = 1, sx = 1, sy = 1;
        for (std::size_t row = 0; row < preset.size(); ++row) {
            const Str name = preset.get(row, Preset::Dim);
            double target = preset.get(row, Preset::Pos);
            diagn(".Preset_start() Input Dim: %s, Val: %f\n", name, target);
            Motor* motor = Motor_.find(name);
            // Earlier rows have already marked their motors as starting, so this also refuses a
            // preset that names the same motor twice.
            if (!motor || motor->data.state != ListState::none)
                return refuse(client, ".Preset_start() ChannelFault\n");
            // The web-direction axis is not limited here. For the others a missing range becomes
            // target to target, which leaves the value as it is; with a range of 0 to 1500, 1600
            // becomes 1500.
            if (name != *DimTrig) {
                const vorn::Dpair range = motor->getPosRange().value_or(vorn::Dpair{target, target});
                if (target < range.first || target > range.second) {
                    target = std::clamp(target, range.first, range.second);
                    diagn(".Preset_start() Dim: %s, Val: %f, l-: %f, l+: %f()\n", name, target, range.first,
                          range.second);
                }
            }
            motor->data.target = target;
            motor->data.state = ListState::starting;
            const double distance = std::abs(target - motor->getPosition().value_or(0));
            if (name == *DimTrav) {
                dx = distance;
                sx = motor->getSpeedMax().value_or(0);
            } else if (name == *DimTrig) {
                dy = distance;
                sy = motor->getSpeedMax().value_or(0);
            }
        }
        // Time that the traverse needs at full speed. With dx 100 and sx 50 it is 2; a dy of 60
        // then asks for a speed of 30, and with sy 60 the web-direction axis runs at 30 / 60 = 0.5
        // of its maximum.
        const double time = sx != 0 ? dx / sx : 0;
        const double tmp = sx == 0 ? dy : time != 0 ? dy / time : 1.0;
        // The share stays between 0.4 and 1: a dy of 10 in the same 2 would need 5 / 60 = 0.08 and
        // gets 0.4. Without a known maximum speed the axis runs at full speed.
        const double webSpeed = sy == 0 ? 1.0 : std::clamp(std::abs(tmp / sy), 0.4, 1.0);
        diagn(".calcspeed() dx: %f, dy: %f, sx: %f, sy: %f, tmp: %f cs: %f\n", dx, dy, sx, sy, tmp, webSpeed);
        starter = client;
        const auto motors = vistral::inState(Motor_, ListState::starting);
        for (Motor* motor : motors) {
            const double speed = motor->name == *DimTrig ? webSpeed : 1.0;
            diagn(".Preset_start() Dim: %s, Val: %f, Speed: %f\n", motor->name, motor->data.target, speed);
            if (motor->gotoabs(motor->data.target, speed) < 0) {
                // Emptied first, so that presetfault does not answer this client a second time.
                starter = {};
                return refuse(client, ".Preset_start() ChannelFault\n");
            }
        }
        client.respond(0); // once: the motors' answers are not passed on
        if (motors.empty()) {
            starter = {};
            return;
        }
        // Motor_cbDone ends a preset only in stActive, so arrivals during the loop have to be
        // noticed here; otherwise stActive would wait for a done that has already come.
        if (!listed()) { // every motor stood at its target already
            Preset.cbDone(std::exchange(starter, {}));
            return;
        }
        fsm_event(evPresStart);
    }

    void stopAll() {
        for (const ListState state : {ListState::active, ListState::starting})
            for (Motor* motor : vistral::inState(Motor_, state)) {
                motor->Cltp::abort();
                motor->data.state = ListState::none;
            }
    }

    void presetcancel() {
        stopAll();
        // Exchanged before the answer, so the canceller is answered once and not kept for a later
        // preset.
        if (canceller)
            std::exchange(canceller, {}).respond(0);
    }

    void presetfault() {
        diagn(".presetfault\n");
        stopAll();
        // Without a starter, as after a start refused in stIdle, the fault is reported for no
        // particular client.
        if (starter) {
            starter.respond(-1);
            Preset.cbFault(starter);
        } else {
            Preset.cbFault();
        }
    }

    // The row for evRscChange leads from stReady into itself, so this also drops the clients and
    // motor states of a preset that the change cut short, before the port opens again.
    void enter_stReady() {
        starter = canceller = {};
        for (Motor& motor : Motor_)
            motor.data.state = ListState::none;
        diagn(".enter_stReady()\n");
        svrp_open();
    }

    // Forgets the starter on each arrival, which is why Motor_cbDone and presetfault leave it set.
    void enter_stIdle() {
        starter = {};
        diagn(".enter_stIdle()\n");
        run();
    }

    void presetstart() { diagn(".presetstart()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = vlcamprst;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,  top,     initial(stIdle), &T::enter_stReady, &T::svrp_close},
            {stIdle,   stReady, leaf,            &T::enter_stIdle},
            {stActive, stReady, leaf,            &T::presetstart},
        };
        // evPresFault has a row in stIdle as well, because refuse raises it before evPresStart has
        // made the preset active.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stReady,  evRscChange,  stReady},
            {stIdle,   evPresStart,  stActive},
            {stIdle,   evPresFault,  stIdle,  then(&T::presetfault)},
            {stActive, evPresAbort,  stIdle,  then(&T::presetfault)},
            {stActive, evPresCancel, stIdle,  then(&T::presetcancel)},
            {stActive, evPresFault,  stIdle,  then(&T::presetfault)},
            {stActive, evPresReady,  stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_vlcamprst = vorn::applclass<vlcamprst>("vlcamprst");
