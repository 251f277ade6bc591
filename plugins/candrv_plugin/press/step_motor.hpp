// What the two press step motors share: a relative motor without a position that sends each move as one write of a
// step count through `iprotman`. They differ in how a move ends: `pstpmot` follows the moving and fault bits of its
// protocol manager's state word, `dgcmot` takes a move for ended a fixed time after the controller accepted it.
#pragma once

#include "ifaces/candrv_ifc/iprotman.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"

#include <cmath>
#include <limits>
#include <optional>

namespace canbus {

class StepMotor : public vorn::applobjct {
protected:
    enum State { stInitPauseTime, stIdle, stSend };
    enum Event { evRsp, evSend };

    Port<imotor::Server> spMotor{this,
                                 "spMotor",
                                 {.detach = on(&StepMotor::spMotor_leave),
                                  .abort = on(&StepMotor::spMotor_leave),
                                  .getConstraints = [] { return uint32_t{imotor::Constraints::Limited}; },
                                  .getSpeedMax = [this] { return *Speed; },
                                  .getMove = [this] { return moving; },
                                  .getSpeed = [] { return 1.0; },
                                  .run = [](const vorn::cltpctxt& client, double) { client.respond(-1); },
                                  .gotoabs = [](const vorn::cltpctxt& client, double, double) { client.respond(-1); },
                                  .gotorel = on(&StepMotor::spMotor_gotorel),
                                  .stop = on(&StepMotor::spMotor_stop)}};
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<double> Speed{this, "Speed", {.init = 250.0, .min = 1.0, .max = 10000.0}, restarts};
    Port<iprotman::Client> scpProtMan{
        this,
        "scpProtMan",
        required,
        {.cbRespond = on(&StepMotor::scpProtMan_cbRespond), .cbState = on(&StepMotor::scpProtMan_cbState)}};

    vorn::cltpctxt moveCtx;   ///< whose move runs; nobody once it left
    vorn::cltpctxt requester; ///< whose gotorel waits for the write
    int16_t rspResult = 0;
    bool moving = false;
    bool movePending = false; ///< a move was accepted, its end is awaited

    /// The step count of a move by `offset`, none beyond the range of the write.
    virtual std::optional<int32_t> steps(double offset) const = 0;
    virtual bool speedAccepted(double) const { return true; }
    /// Writes the step count of the move under way (entry of stSend).
    virtual void writeSteps() = 0;
    /// Whether the answered write started the move.
    virtual bool started() const { return rspResult >= 0; }
    /// A move is about to be written, and after the write that started it.
    virtual void moveRequested() {}
    virtual void moveStarted() {}
    virtual void managerState(uint32_t) {}

    int32_t pendingSteps = 0;

    /// floor(x + 0.5) as a step count of type Count, none when it does not fit.
    template <class Count>
    static std::optional<int32_t> rounded(double x, int16_t dir) {
        const double value = std::floor(x + 0.5) * dir;
        if (!(value >= std::numeric_limits<Count>::min() && value <= std::numeric_limits<Count>::max()))
            return std::nullopt;
        return static_cast<int32_t>(value);
    }

    void setMoving(bool now) {
        if (now == moving)
            return;
        moving = now;
        spMotor.cbMove();
    }

    /// Reports the end of the pending move to its client.
    void endMove(bool ok) {
        if (movePending && moveCtx) {
            if (ok)
                spMotor.cbDone(moveCtx);
            else
                spMotor.cbFault(moveCtx);
        }
        moveCtx = {};
        movePending = false;
    }

    void spMotor_leave(const vorn::cltpctxt& client) {
        if (client != moveCtx)
            return;
        moveCtx = {};
        movePending = false;
    }

    void spMotor_gotorel(const vorn::cltpctxt& client, double offset, double absSpeed) {
        diagn(".spMotor_gotorel=%f abs_speed=%f\n", offset, absSpeed);
        const std::optional<int32_t> count = steps(offset);
        if ((moveCtx && moveCtx != client) || !speedAccepted(absSpeed) || !count)
            return client.respond(-1);
        if (*count == 0) {
            client.respond(0);
            if (!moving)
                spMotor.cbDone(client);
            return;
        }
        pendingSteps = *count;
        moveCtx = requester = client;
        moveRequested();
        fsm_event(evSend);
    }

    void spMotor_stop(const vorn::cltpctxt& client) {
        client.respond(0);
        if (moveCtx && moveCtx != client)
            spMotor.cbFault(moveCtx);
        moveCtx = {};
        movePending = false;
    }

    void scpProtMan_cbRespond(int16_t result) {
        rspResult = result;
        diagn(".scpProtMan_cbRespond()   %d\n", result);
        fsm_event(evRsp);
    }

    void scpProtMan_cbState(uint32_t state) { managerState(state); }

    void respond() {
        if (started()) {
            std::exchange(requester, {}).respond(0);
            movePending = true;
            moveStarted();
            return;
        }
        std::exchange(requester, {}).respond(-1);
        if (!movePending)
            moveCtx = {};
    }

    void abort() { scpProtMan.abort(); }

    void leave_stOperational() {
        spMotor.close();
        scpProtMan.abort();
        moveCtx = requester = {};
        rspResult = 0;
        moving = movePending = false;
        pendingSteps = 0;
    }
};

} // namespace canbus
