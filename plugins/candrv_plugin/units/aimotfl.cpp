#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/mux_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

using vorn::cltpctxt;

/// Commands of the requests (byte 1) and kinds of the reports of the control unit.
namespace Command {
constexpr uint8_t Adjust = 0;
constexpr uint8_t PositionAndStatus = 1;
constexpr uint8_t Limits = 3;
} // namespace Command
namespace Report {
constexpr uint8_t PositionAndStatus = 0;
constexpr uint8_t LowerLimit = 1;
constexpr uint8_t UpperLimit = 2;
} // namespace Report

/// Bits of the status byte of a position report.
constexpr uint8_t movingBit = 0x01;
constexpr uint8_t readyBit = 0x02;
constexpr uint8_t errorBit = 0x04;

int32_t int32At(const candata& data, int at) {
    int32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = static_cast<int32_t>(static_cast<uint32_t>(value) << 8 | data[at + i]);
    return value;
}

enum class JobKind { Goto = 1, Stop = 2 };
enum class Phase { New, Sent, Moving, Done, Failed };

struct Job {
    cltpctxt ctxt;
    JobKind kind = JobKind::Goto;
    int32_t target = 0;
    Phase phase = Phase::New;
    bool responded = false; ///< the request was answered already
};

/// One adjustment motor of a press control unit, addressed by `MotId`, over two multiplexer channels: requests go
/// out on `scpCanMuxTra`, the unit's reports of limits, position and status come in on `scpCanMuxRec`. The unit owns
/// the position; a goto is one relative adjust command, followed through the reports until the unit is ready. A
/// client may queue one further goto behind its own.
class aimotfl : public vorn::applobjct {
    enum State {
        stRequestLimits,
        stWaitLimitsReply,
        stRequestPosSta,
        stWaitPosStaReply,
        stIdle,
        stAbort,
        stWaitMoveStopped,
        stWaitStopped,
        stSendAdj,
        stWaitAdjReact
    };
    enum Event {
        evRspOkRec,
        evRspFailRec,
        evRspOkTra,
        evRspFailTra,
        evLimitsReply,
        evPosStaReply,
        evLimitsChange,
        evAdj,
        evAdjReact,
        evStop,
        evStopped,
        evAbort
    };

    Port<imotor::Server> spMotor{this,
                                 "spMotor",
                                 {.detach = on(&aimotfl::spMotor_leave),
                                  .abort = on(&aimotfl::spMotor_leave),
                                  .getConstraints = [] { return uint32_t{imotor::Constraints::Limited}; },
                                  .getPosRange =
                                      [this] {
                                          return vorn::Dpair{double(minPos), double(maxPos)};
                                      },
                                  .getSpeedMax = [this] { return *Speed; },
                                  .getMove = [this] { return moving; },
                                  .getPosition = [this] { return double(actPos); },
                                  .getSpeed = [] { return 1.0; },
                                  .run = on(&aimotfl::spMotor_run),
                                  .gotoabs = on(&aimotfl::spMotor_gotoabs),
                                  .gotorel = on(&aimotfl::spMotor_gotorel),
                                  .stop = on(&aimotfl::spMotor_stop)}};
    Attr<int16_t> MotId{this, "MotId", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 0.0, .min = 0.0, .max = 10000.0}, restarts};
    canbus::MuxClient scpCanMuxTra{this, "scpCanMuxTra", evRspOkTra, evRspFailTra};
    canbus::MuxClient scpCanMuxRec{this, "scpCanMuxRec", evRspOkRec, evRspFailRec,
                                   on(&aimotfl::scpCanMuxRec_cbDataReceive)};
    Port<idigin::Client> scpHbMonitoring{this, "scpHbMonitoring", required};

    bool waitLimits = false;
    bool waitPosSta = false;
    bool abortReq = false; ///< the client of the job left
    bool waitStopped = false;
    bool minValid = false;
    bool maxValid = false;
    int32_t minPos = 0;
    int32_t maxPos = 0;
    int32_t actPos = 0;
    bool moving = false;
    bool ready = false;
    bool error = false;
    std::optional<Job> cur;  ///< the job in progress
    std::optional<Job> next; ///< one queued goto of the same client

    void attr_postupd() override { diagn(".__aimotfl_attr_postupd\n"); }

    void send(uint8_t command, int32_t value = 0) {
        candata data{static_cast<uint8_t>(*MotId), command};
        for (int i = 0; i < 4; ++i)
            data[2 + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        scpCanMuxTra.write(data);
    }

    void dropJobs() {
        cur.reset();
        next.reset();
    }

    void fault(const Job& job) {
        if (job.ctxt)
            spMotor.cbFault(job.ctxt);
    }

    void spMotor_leave(const cltpctxt& client) {
        if (!cur || cur->ctxt != client)
            return;
        abortReq = true;
        fsm_event(evAbort);
    }

    void spMotor_run(const cltpctxt& client, double speed) {
        diagn(".spMotor_run speed=%f\n", speed);
        client.respond(-1);
    }

    void spMotor_gotoabs(const cltpctxt& client, double position, double speed) {
        diagn(".spMotor_gotoabs pos=%f abs_speed=%f\n", position, speed);
        requestGoto(client, std::trunc(position), speed);
    }

    void spMotor_gotorel(const cltpctxt& client, double offset, double speed) {
        diagn(".spMotor_gotorel offset=%f abs_speed=%f\n", offset, speed);
        const int32_t base = next ? next->target : cur ? cur->target : actPos;
        requestGoto(client, base + std::trunc(offset), speed);
    }

    void requestGoto(const cltpctxt& client, double target, double speed) {
        if (!(speed > 0 && speed <= 1) || !(target >= minPos && target <= maxPos))
            return client.respond(-1);
        const auto to = static_cast<int32_t>(target);
        if (!cur) {
            if (moving)
                return client.respond(-1);
            if (to == actPos) {
                client.respond(0);
                return spMotor.cbDone(client);
            }
            cur = Job{.ctxt = client, .target = to};
            next.reset();
            return fsm_event(evAdj);
        }
        if (cur->kind != JobKind::Goto || cur->ctxt != client)
            return client.respond(-1);
        next = Job{.ctxt = client, .target = to, .responded = true};
        client.respond(0);
    }

    void spMotor_stop(const cltpctxt& client) {
        diagn(".spMotor_stop\n");
        if (!cur)
            return client.respond(moving ? -1 : 0);
        if (cur->kind == JobKind::Stop)
            return client.respond(-1);
        if (cur->ctxt != client)
            fault(*cur);
        next.reset();
        cur = Job{.ctxt = client, .kind = JobKind::Stop};
        fsm_event(evStop);
    }

    void scpCanMuxRec_cbDataReceive(const candata& data) {
        if (data[0] != *MotId || data[1] > Report::UpperLimit)
            return;
        if (data[1] == Report::PositionAndStatus)
            return positionReport(int32At(data, 2), data[6]);
        limitReport(data[1], int32At(data, 2));
    }

    void limitReport(uint8_t which, int32_t value) {
        diagn(".aimotfl_handleLimitMsg()  limitVal=%ld\tmin/max-sel=0x%02X\n", value, which);
        int32_t& limit = which == Report::LowerLimit ? minPos : maxPos;
        bool& valid = which == Report::LowerLimit ? minValid : maxValid;
        if (waitLimits) {
            limit = value;
            valid = true;
            if (minValid && maxValid)
                fsm_event(evLimitsReply);
        } else if (valid && value != limit) {
            fsm_event(evLimitsChange);
        }
    }

    void positionReport(int32_t position, uint8_t status) {
        diagn(".aimotfl_handlePosStaMsg()  posVal=%ld\tstateByte=0x%02X\n", position, status);
        const bool wasMoving = moving;
        const bool changed = position != actPos;
        actPos = position;
        moving = status & movingBit;
        ready = status & readyBit;
        error = status & errorBit;
        if (changed)
            spMotor.cbPosition();
        if (moving != wasMoving)
            spMotor.cbMove();
        if (waitPosSta)
            return fsm_event(evPosStaReply);
        if (waitStopped) {
            if (!moving)
                fsm_event(evStopped);
            return;
        }
        if (!cur)
            return;
        if (cur->kind == JobKind::Stop) {
            if (!moving) {
                cur->phase = Phase::Done;
                fsm_event(evStopped);
            }
            return;
        }
        if (cur->phase == Phase::Sent)
            return reactToAdjust(wasMoving);
        if (cur->phase == Phase::Moving)
            followGoto();
    }

    void reactToAdjust(bool wasMoving) {
        if (!wasMoving && moving)
            cur->phase = Phase::Moving;
        else if (error)
            cur->phase = Phase::Failed;
        else if (ready)
            cur->phase = Phase::Done;
        else
            return;
        fsm_event(evAdjReact);
    }

    void followGoto() {
        if (error) {
            fault(*cur);
            return dropJobs();
        }
        if (!ready)
            return;
        if (moving) {
            diagn(".scpCanMuxRec_cbDataReceive() Error: ready set (0=>1), but moving is still 1\n");
            fault(*cur);
            return dropJobs();
        }
        if (next && next->target != actPos) {
            cur = *std::exchange(next, std::nullopt);
            return fsm_event(evAdj);
        }
        if (cur->ctxt)
            spMotor.cbDone(cur->ctxt);
        dropJobs();
    }

    void abortCanMux() {
        scpCanMuxTra.abort();
        scpCanMuxRec.abort();
    }

    void clearUnit() {
        waitLimits = waitPosSta = false;
        minValid = maxValid = false;
        minPos = maxPos = actPos = 0;
        moving = ready = error = false;
    }

    void enter_stInitRsc() { clearUnit(); }
    void enter_stRcvEnable() { scpCanMuxRec.enableReception(); }

    void enter_stOperational() {
        diagn(".aimotfl_enter_stOperational()\n");
        spMotor.open();
    }

    void leave_stOperational() {
        diagn(".aimotfl_leave_stOperational()\n");
        spMotor.close();
        scpCanMuxTra.abort();
        clearUnit();
        dropJobs();
    }

    void enter_stIdle() {
        diagn(".aimotfl_enter_stIdle()\n");
        abortReq = false;
        run();
    }

    void leave_stIdle() {
        diagn(".aimotfl_leave_stIdle()\n");
        halt();
    }

    void enter_stAbort() {
        diagn(".aimotfl_enter_stAbort()\n");
        dropJobs();
        abortReq = false;
    }

    bool isMoving() const { return moving; }
    bool isAborted() const { return abortReq; }

    void sendAdj() {
        if (!cur)
            return diagn(".aimotfl_sendAdj() Internal error: self->m_pCurJob == NULL\n");
        const int32_t offset = cur->target - actPos;
        diagn(".aimotfl_sendAdj() offset=%d\n", offset);
        send(Command::Adjust, offset);
    }

    void setSent() {
        if (!cur)
            return diagn(".aimotfl_setSent() Internal error: self->m_pCurJob == NULL\n");
        cur->phase = Phase::Sent;
    }

    void respondStopped() {
        diagn(".aimotfl_respondStopped()\n");
        if (!cur)
            return diagn(".aimotfl_respondStopped() Internal error: self->m_pCurJob == NULL\n");
        cur->ctxt.respond(0);
        dropJobs();
    }

    void answer(Job& job) {
        if (!job.responded)
            job.ctxt.respond(0);
        job.responded = true;
    }

    void respondAdjReact() {
        diagn(".aimotfl_respondAdjReact()\n");
        if (!cur || !cur->ctxt)
            return dropJobs();
        answer(*cur);
        if (cur->phase == Phase::Done) {
            spMotor.cbDone(cur->ctxt);
            dropJobs();
        } else if (cur->phase == Phase::Failed) {
            spMotor.cbFault(cur->ctxt);
            dropJobs();
        }
    }

    void respondGotoFault() {
        diagn(".aimotfl_respondGotoFault()\n");
        if (cur && cur->kind == JobKind::Goto && cur->ctxt && !abortReq) {
            answer(*cur);
            spMotor.cbFault(cur->ctxt);
        }
        dropJobs();
        abortReq = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = aimotfl;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitRsc, .exit = &T::abortCanMux}), rowsOf<S>({
            {stInitRsc,         stRscReady,    initial(stRcvEnable), &T::enter_stInitRsc},
            {stFailure,         stRscReady},
            {stRcvEnable,       stInitRsc,     leaf,                 &T::enter_stRcvEnable},
            {stRequestLimits,   stInitRsc,     leaf,                 [](T& t) { t.send(Command::Limits); }},
            {stWaitLimitsReply, stInitRsc,     leaf,                 [](T& t) { t.waitLimits = true; },  [](T& t) { t.waitLimits = false; }},
            {stRequestPosSta,   stInitRsc,     leaf,                 [](T& t) { t.send(Command::PositionAndStatus); }},
            {stWaitPosStaReply, stInitRsc,     leaf,                 [](T& t) { t.waitPosSta = true; },  [](T& t) { t.waitPosSta = false; }},
            {stOperational,     stRscReady,    initial(stIdle),      &T::enter_stOperational,            &T::leave_stOperational},
            {stIdle,            stOperational, leaf,                 &T::enter_stIdle,                   &T::leave_stIdle},
            {stAbort,           stOperational, leaf,                 &T::enter_stAbort},
            {stWaitMoveStopped, stOperational, leaf,                 [](T& t) { t.waitStopped = true; }, [](T& t) { t.waitStopped = false; }},
            {stWaitStopped,     stOperational},
            {stSendAdj,         stOperational, leaf,                 &T::sendAdj},
            {stWaitAdjReact,    stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitRsc,         evRspFailRec,   stFailure},
            {stInitRsc,         evRspFailTra,   stFailure},
            {stInitRsc,         evRscChange,    stInitRsc,         then(&T::abortCanMux)},
            {stInitRsc,         evLimitsChange, stInitRsc,         then(&T::abortCanMux)},
            {stFailure,         evRscChange,    stInitRsc},
            {stRcvEnable,       evRspOkRec,     stRequestLimits},
            {stRequestLimits,   evRspOkTra,     stWaitLimitsReply},
            {stWaitLimitsReply, evLimitsReply,  stRequestPosSta},
            {stRequestPosSta,   evRspOkTra,     stWaitPosStaReply},
            {stWaitPosStaReply, evPosStaReply,  stOperational,     leaving(stInitRsc)},
            {stOperational,     evRscChange,    stInitRsc},
            {stOperational,     evLimitsChange, stInitRsc},
            {stOperational,     evRspFailTra,   stFailure},
            {stIdle,            evAdj,          stSendAdj},
            {stIdle,            evStop,         stWaitStopped,     when(&T::isMoving)},
            {stIdle,            evStop,         stIdle,            then(&T::respondStopped)},
            {stIdle,            evAbort,        stAbort},
            {stAbort,           evTrans,        stWaitMoveStopped, when(&T::isMoving)},
            {stAbort,           evTrans,        stIdle},
            {stWaitMoveStopped, evStopped,      stIdle},
            {stWaitStopped,     evStopped,      stAbort,           when(&T::isAborted)},
            {stWaitStopped,     evStopped,      stIdle,            then(&T::respondStopped)},
            {stSendAdj,         evRspOkTra,     stIdle,            when(&T::isMoving), then(&T::respondGotoFault)},
            {stSendAdj,         evRspOkTra,     stWaitAdjReact,    then(&T::setSent)},
            {stWaitAdjReact,    evAdjReact,     stAbort,           when(&T::isAborted)},
            {stWaitAdjReact,    evAdjReact,     stIdle,            then(&T::respondAdjReact)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_aimotfl = vorn::applclass<aimotfl>("aimotfl");
