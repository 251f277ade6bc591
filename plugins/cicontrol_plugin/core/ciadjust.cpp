/*
 * Turns a register request into relative moves of up to three motors and follows them with a state
 * machine. `spAdjust_move` stores a distance for each motor and raises an event; the guards then
 * decide whether the request is refused, answered at once or sent to the motors. Answers, done
 * reports and faults of the motors come back as events through handlers that are bound to an axis.
 * `pending` carries the request from sending to the final Ready or fault, while `current` is
 * overwritten by each new client call.
 */
#include "ifaces/cicontrol_ifc/iregadjst.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"
#include "plugins/cicontrol_plugin/core/regdrive.hpp"

#include <array>
#include <optional>

namespace {

using namespace cicontrol;
using vorn::cltpctxt;
using vorn::Dpnt;
using vorn::Spair;

/// Moves the register motors of one print unit, side, length and skew, by the corrections that its controller sends
/// as one request, and tells the clients when the motors are ready, have failed, or start and stop moving.
class ciadjust : public vorn::applobjct {
    // stMove and stStop last only until the motors have answered. The motion itself goes on in
    // stIdle, where done reports and faults are handled and a further request can be taken.
    enum State { stIni, stRscFault, stRscReady, stIdle, stStop, stMove };
    // evMotRsp is also raised by the send actions themselves when no motor is left to answer, and
    // evMotReady stands for the done report of one motor, not of all three.
    enum Event { evDetach, evAbort, evMove, evStop, evMotRsp, evMotReady, evMotFault };

    // An accepted move makes a motor Asked, a non-negative answer makes it Moving, and its done
    // report makes it Idle. An accepted stop makes it Stopping until the answer to the stop
    // arrives.
    enum MotorState : int16_t { Idle = 0, Asked = 1, Moving = 2, Stopping = 3 };
    enum Axis { Side, Length, Skew };

    // `state` follows the requests and their answers, `active` follows the motion that the motor
    // itself reports. The two can differ for a while, and only `active` is served to clients.
    struct Motor {
        const char* name;
        Port<imotor::Client>* port;
        int16_t state = Idle;
        bool active = false;
        double distance = 0; ///< of the current request
        int16_t status = 0;  ///< of its last answer
    };

    Attr<double> PosLPosSComp{this, "PosLPosSComp", {.min = -1000, .max = 1000}};
    Attr<double> PosLDefLComp{this, "PosLDefLComp", {.min = -1000, .max = 1000}};
    Attr<double> DefLGain{this, "DefLGain", {.init = 1, .min = -1000, .max = 1000}};
    // Serves as the pivot only while `scpScMotSide` is closed; an open port overrides it.
    Attr<int16_t> ScMotorSide{this, "ScMotorSide", {.init = 0, .min = -1, .max = 1}};
    Port<idigin::Client> scpScMotSide{
        this, "scpScMotSide", plain, {.cbState = [this](bool state) { diagn(".scpScMotSide_cbState() %d\n", state); }}};
    Port<imotor::Client> scpMotposS{this, "scpMotposS", optional, motorHandlers(Side)};
    Port<imotor::Client> scpMotposL{this, "scpMotposL", optional, motorHandlers(Length)};
    Port<imotor::Client> scpMotdefL{this, "scpMotdefL", optional, motorHandlers(Skew)};
    Port<iregadjst::Server> spAdjust{this,
                                     "spAdjust",
                                     {.detach = on(&ciadjust::spAdjust_detach),
                                      .abort = on(&ciadjust::spAdjust_abort),
                                      .getActive = [this] { return anyActive(); },
                                      .move = on(&ciadjust::spAdjust_move),
                                      .stop = on(&ciadjust::spAdjust_stop)}};

    // The order has to match `Axis`, because the handlers and the distance calculation index this
    // array with Side, Length and Skew.
    std::array<Motor, 3> motors{Motor{"scpMotposS", &scpMotposS}, Motor{"scpMotposL", &scpMotposL},
                                Motor{"scpMotdefL", &scpMotdefL}};
    std::optional<cltpctxt> pending; ///< the request whose moves run
    std::optional<cltpctxt> current; ///< the request of the event being handled
    std::optional<Axis> responder;   ///< the motor that answered last

    imotor::Client::Handlers motorHandlers(Axis axis) {
        return {.cbRespond = [this, axis](int16_t status) { motor_cbRespond(axis, status); },
                .cbMove = [this, axis](bool moving) { motor_cbMove(axis, moving); },
                .cbDone = [this, axis] { motor_cbDone(axis); },
                .cbFault =
                    [this, axis] {
                        diagn(".%s_cbFault()\n", motors[axis].name);
                        fsm_event(evMotFault);
                    }};
    }

    bool anyActive() const {
        return std::any_of(motors.begin(), motors.end(), [](const Motor& m) { return m.active; });
    }

    // Callbacks

    void spAdjust_detach(const cltpctxt& client) {
        // The guards compare `current` with `pending`, so it is set before the event is raised.
        // The same holds for the abort, move and stop calls.
        current = client;
        fsm_event(evDetach);
    }
    void spAdjust_abort(const cltpctxt& client) {
        current = client;
        fsm_event(evAbort);
    }

    // Only computes and stores; whether anything moves is decided by the guards of evMove. They
    // read the distances from `motors`, so all three are written before the event, including zeros
    // that replace those of an earlier request.
    void spAdjust_move(const cltpctxt& client, const Dpnt& pos, const Spair& posApply, const Dpnt& def,
                       const Spair& defApply) {
        diagn(".spAdjust_move(): pos (%f,%f), pred_pos (%d,%d),  def (%f,%f), pred_def (%d,%d)\n", pos.x, pos.y,
              posApply.first, posApply.second, def.x, def.y, defApply.first, defApply.second);
        diagn(".spAdjust_move(): (PosLPosSComp:%f,PosLDefLComp:%f)\n", *PosLPosSComp, *PosLDefLComp);
        int16_t pivot = *ScMotorSide;
        // The input gives 1 when it is set and -1 when it is not set or cannot be read, so a pivot
        // of 0 is possible only from the attribute.
        if (scpScMotSide.isopen()) {
            diagn(".spAdjust_move(): scpScMotSide is open.\n");
            pivot = scpScMotSide.getState().value_or(false) ? 1 : -1;
        }
        diagn(".spAdjust_move(): (DefLGain:%f,Pivotside:%i)\n", *DefLGain, pivot);
        const DriveGains gains{*PosLPosSComp, *PosLDefLComp, *DefLGain};
        // Each correction travels with its own apply flag, and any non-zero flag counts as set.
        // The gains are read here for each request, so a changed attribute works from the next
        // move on.
        const DriveDistances d = driveDistances(gains, pivot, {pos.x, posApply.first != 0},
                                                {pos.y, posApply.second != 0}, {def.y, defApply.second != 0});
        motors[Side].distance = d.side;
        motors[Length].distance = d.length;
        motors[Skew].distance = d.skew;
        diagn(".spAdjust_move(): (sposdist:%f,lposdist:%f,ldefdist:%f)\n", d.side, d.length, d.skew);
        current = client;
        fsm_event(evMove);
    }

    void spAdjust_stop(const cltpctxt& client) {
        diagn(".spAdjust_stop()\n");
        current = client;
        fsm_event(evStop);
    }

    /// The motor's state follows its answer here, so that a guard reads it as it is.
    void motor_cbRespond(Axis axis, int16_t status) {
        Motor& m = motors[axis];
        diagn(".%s_cbRespond() %d\n", m.name, status);
        answered(axis, status);
    }

    // Shared by real answers and by moves or stops that the port refuses at once. An Asked motor
    // goes to Idle on -1 and to Moving on 0, a Stopping motor goes to Idle on either, and a motor
    // in another state keeps it. The status and the responder are stored before the event because
    // `responder_failed` reads them.
    void answered(Axis axis, int16_t status) {
        Motor& m = motors[axis];
        if (m.state == Asked)
            m.state = status < 0 ? Idle : Moving;
        else if (m.state == Stopping)
            m.state = Idle;
        m.status = status;
        responder = axis;
        fsm_event(evMotRsp);
    }

    /// The active flag is the move state just read, so that a repeated callback cannot invert it.
    void motor_cbMove(Axis axis, bool moving) {
        Motor& m = motors[axis];
        diagn(".%s_cbMove %d\n", m.name, moving);
        if (m.active == moving)
            return;
        // Clients see one flag for all motors, so they are told only when that flag flips. If the
        // side motor already runs and the length motor starts, it stays true and no callback goes
        // out.
        const bool before = anyActive();
        m.active = moving;
        if (anyActive() != before)
            spAdjust.cbActive();
    }

    /// A done is noted in every state; the Ready follows once no motor is asked or moving any more.
    void motor_cbDone(Axis axis) {
        Motor& m = motors[axis];
        diagn(".%s_cbDone()\n", m.name);
        // An Asked motor stays Asked, so that the done report of an earlier movement cannot
        // complete a move that has not been answered yet.
        if (m.state == Moving)
            m.state = Idle;
        fsm_event(evMotReady);
    }

    // Actions

    void enter_stRscReady() {
        diagn(".enter_stRscReady()\n");
        // The flags are read from the ports before the server opens, so the first client to ask
        // gets the real motion. A closed port, or one that returns no value, counts as standing
        // still.
        for (Motor& m : motors)
            m.active = m.port->isopen() && m.port->getMove().value_or(false);
        spAdjust.open();
    }

    void leave_stRscReady() {
        diagn(".leave_stRscReady()\n");
        // The server closes before the motors are aborted. The open request is then dropped here
        // without an answer, a Ready or a fault.
        spAdjust.close();
        abortMotors();
        pending.reset();
        for (Motor& m : motors)
            m.active = false;
    }

    // Only motors with something under way get an abort. All end up Idle, so a late answer finds
    // nothing to change in the motor's state, and stIdle has no row for evMotRsp.
    void abortMotors() {
        for (Motor& m : motors) {
            if (m.state != Idle)
                m.port->abort();
            m.state = Idle;
        }
    }

    void answerCurrent(int status) {
        if (current)
            current->respond(status);
    }
    void refuse() { answerCurrent(-1); }
    // No motor will report done for this request, so the Ready follows the answer at once.
    void nothing_to_move() {
        answerCurrent(0);
        if (current)
            spAdjust.cbReady(*current);
    }
    // Forgetting the request keeps the evTrans row of stIdle from sending a Ready for a movement
    // that was stopped.
    void answer_stop_idle() {
        answerCurrent(0);
        pending.reset();
    }

    /// A move refused at once comes back as a failed answer of that motor.
    void send_moves() {
        // The request becomes pending before any motor is asked, because an answer, a Ready or an
        // error needs to know whom to tell.
        pending = current;
        std::optional<Axis> refused;
        for (int axis = Side; axis <= Skew; ++axis) {
            Motor& m = motors[axis];
            // A motor that is already Moving gets the new distance on top; an Idle one needs an
            // open port. With distances 5, 0 and -3 the side and skew motors are asked and the
            // length motor is left alone.
            if (m.distance == 0 || !(m.state == Moving || (m.state == Idle && m.port->isopen())))
                continue;
            // A refusal does not end the loop. The remaining motors are still asked, and the
            // failure is reported only when all states are up to date, so that `move_error` aborts
            // exactly those under way.
            if (m.port->gotorel(m.distance, 1.0) < 0) {
                m.state = Idle;
                refused = Axis(axis);
                continue;
            }
            m.state = Asked;
        }
        // Without a motor in Asked no answer would ever come, so the event that leaves stMove is
        // raised here.
        if (refused)
            answered(*refused, -1);
        else if (!outstanding(Asked))
            fsm_event(evMotRsp);
    }

    // Reached only when the stopping client is also the one whose request is pending: the rows of
    // evStop refuse another client and answer zero when nothing is pending.
    void send_stops() {
        pending = current;
        std::optional<Axis> refused;
        for (int axis = Side; axis <= Skew; ++axis) {
            Motor& m = motors[axis];
            if (m.state != Moving)
                continue;
            // A motor that refuses the stop stays Moving, so the abort in `move_error` still
            // reaches it.
            if (m.port->stop() < 0) {
                refused = Axis(axis);
                continue;
            }
            m.state = Stopping;
        }
        if (refused)
            answered(*refused, -1);
        else if (!outstanding(Stopping))
            fsm_event(evMotRsp);
    }

    // In stMove the request has not been answered yet, so a failed answer and a motor fault are
    // both reported as the answer -1. In stIdle the answer is already out, which is why
    // `motor_fault` uses the fault callback instead.
    void move_error() {
        abortMotors();
        if (pending)
            pending->respond(-1);
        pending.reset();
    }

    // The request stays pending after this answer, because the Ready that ends the movement goes
    // to the same client.
    void answer_pending() {
        if (pending)
            pending->respond(0);
    }

    // A done report can also arrive with no request pending, for example after a stop, and then
    // the Ready names none.
    void ready() {
        if (pending)
            spAdjust.cbReady(*pending);
        else
            spAdjust.cbReady();
        pending.reset();
    }

    void motor_fault() {
        abortMotors();
        if (pending)
            spAdjust.cbFault(*pending);
        else
            spAdjust.cbFault();
        pending.reset();
    }

    // The client that gave up its request is told nothing, neither an answer nor a Ready.
    void abort_motors() {
        abortMotors();
        pending.reset();
    }

    // Guards

    bool outstanding(int16_t state) const {
        return std::any_of(motors.begin(), motors.end(), [state](const Motor& m) { return m.state == state; });
    }
    // Needs both requests to compare. With A pending, a move from B is refused, while another move
    // from A is let through and adds to the motors that are still Moving.
    bool busy_other() const { return pending && current && !(*pending == *current); }
    bool move_refused() const {
        if (busy_other())
            return true;
        // A closed motor matters only when it would have to move, so a unit without a skew motor
        // still accepts side and length corrections.
        return std::any_of(motors.begin(), motors.end(),
                           [](const Motor& m) { return m.distance != 0 && !m.port->isopen(); });
    }
    bool nothing() const {
        return std::all_of(motors.begin(), motors.end(), [](const Motor& m) { return m.distance == 0; });
    }
    bool no_pending() const { return !pending; }
    // An abort or detach from a client other than the owner of the pending request leaves the
    // motors running.
    bool is_pending() const { return pending && current && *pending == *current; }
    // Looks only at the motor whose answer raised the event, not at the statuses the others kept
    // from earlier answers.
    bool responder_failed() const { return responder && motors[*responder].status < 0; }
    bool no_move_outstanding() const { return !outstanding(Asked); }
    bool no_stop_outstanding() const { return !outstanding(Stopping); }
    /// No motor is asked or moving.
    bool all_ready() const { return !outstanding(Asked) && !outstanding(Moving); }
    // Catches motors that reported done while others had still to answer: stMove has no row for
    // evMotReady, so the Ready is made up for in stIdle. Without the check for a pending request
    // it could be sent when nobody had asked.
    bool pending_ready() const { return pending && all_ready(); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciadjust;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stIdle, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stIdle,     stRscReady, leaf,            &T::run,              &T::halt},
            {stStop,     stRscReady, leaf,            &T::send_stops},
            {stMove,     stRscReady, leaf,            &T::send_moves},
        }));
        // For one event the guarded rows stand before the unguarded one, from refusal to normal
        // case. A plain side move runs like this: evMove leads to stMove and the motor is Asked;
        // its answer 0 makes it Moving, the client gets 0 and the state is stIdle again; its done
        // report makes it Idle, and the client gets the Ready.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stIdle,     evTrans,    internal,   when(&T::pending_ready),       then(&T::ready)},
            {stIdle,     evMove,     internal,   when(&T::move_refused),        then(&T::refuse)},
            {stIdle,     evMove,     internal,   when(&T::nothing),             then(&T::nothing_to_move)},
            {stIdle,     evMove,     stMove},
            {stIdle,     evStop,     internal,   when(&T::busy_other),          then(&T::refuse)},
            {stIdle,     evStop,     internal,   when(&T::no_pending),          then(&T::answerCurrentZero)},
            {stIdle,     evStop,     stStop},
            {stIdle,     evMotReady, internal,   when(&T::all_ready),           then(&T::ready)},
            {stIdle,     evMotFault, internal,   then(&T::motor_fault)},
            {stIdle,     evAbort,    internal,   when(&T::is_pending),          then(&T::abort_motors)},
            {stIdle,     evDetach,   internal,   when(&T::is_pending),          then(&T::abort_motors)},
            {stStop,     evMotRsp,   stIdle,     when(&T::responder_failed),    then(&T::move_error)},
            {stStop,     evMotRsp,   stIdle,     when(&T::no_stop_outstanding), then(&T::answer_stop_idle)},
            {stStop,     evAbort,    stIdle,     when(&T::is_pending),          then(&T::abort_motors)},
            {stStop,     evDetach,   stIdle,     when(&T::is_pending),          then(&T::abort_motors)},
            {stMove,     evMotRsp,   stIdle,     when(&T::responder_failed),    then(&T::move_error)},
            {stMove,     evMotRsp,   stIdle,     when(&T::no_move_outstanding), then(&T::answer_pending)},
            {stMove,     evMotFault, stIdle,     then(&T::move_error)},
            {stMove,     evAbort,    stIdle,     when(&T::is_pending),          then(&T::abort_motors)},
            {stMove,     evDetach,   stIdle,     when(&T::is_pending),          then(&T::abort_motors)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
    // A stop with nothing pending succeeds at once. The table takes actions without arguments,
    // hence this wrapper.
    void answerCurrentZero() { answerCurrent(0); }
};

} // namespace

const vorn::ApplClass class_ciadjust = vorn::applclass<ciadjust>("ciadjust");
