// One motor axis in software: a position that a timer moves within a range, and the commands of `imotor` for it.
#pragma once

#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/ports/cltpctxt.hpp"

#include <string>

namespace zel::ccm::liveviewconv {

struct MotorSim_Attr {
    double posMin = 0;
    double posMax = 0;
    double vMax = 1; ///< position units per second at speed 1
    double posStart = 0;
    double dtMin = 10;   ///< ms, the shortest time between two steps
    bool cyclic = false; ///< a position that leaves the range comes in at its other end
};

class iMotorSimClientPort {
public:
    virtual void cbMove(bool moving) = 0;
    virtual void cbPosition() = 0;
    /// The move that `owner` asked for has reached its target, or will not reach it.
    virtual void cbDone(const vorn::cltpctxt& owner) = 0;
    virtual void cbFault(const vorn::cltpctxt& owner) = 0;

protected:
    ~iMotorSimClientPort() = default;
};

/// Speeds are fractions of `vMax`, from -1 to 1. A motion belongs to the client that started it.
class MotorSim {
public:
    MotorSim(std::string name, iMotorSimClientPort& client);

    const std::string& name() const { return mName; }
    const MotorSim_Attr& attr() const { return mAttr; }
    double motor_getPosition() const { return mPosition; }
    double motor_getSpeed() const { return mSpeed; }
    bool motor_getMove() const { return mState != stReady; }
    /// As `imotor::State`.
    int16_t motor_getState() const;

    /// Ends any motion, and jumps to the new start position without reporting it.
    void rscChange(const MotorSim_Attr& attr);

    /// Each answers the client 0 or -1; a refused command changes nothing.
    void motor_stop(const vorn::cltpctxt& client);
    void motor_gotoabs(const vorn::cltpctxt& client, double dest, double speed);
    /// Counts from the target of a move in progress.
    void motor_gotorel(const vorn::cltpctxt& client, double dist, double speed);
    /// Speed 0 ends a run, whoever asks.
    void motor_run(const vorn::cltpctxt& client, double speed);
    /// For an abort or a detach, which `operation` names: ends the client's own motion.
    void motor_abort(const vorn::cltpctxt& client, const char* operation = "motor_abort");

private:
    enum FsmState_t { stReady, stRunning, stGoto };

    void goto_pos(const vorn::cltpctxt& client, double pos, double speed);
    void set_speedtime(double speed);
    double mapToRange(double position) const;
    void start_moving(FsmState_t state, const vorn::cltpctxt& owner);
    /// Returns the client that owned the motion.
    vorn::cltpctxt stop_moving();
    void cancelAll();
    void tick();
    void step();
    void stopIfAtEnd();

    const std::string mName;
    iMotorSimClientPort& mClient;
    MotorSim_Attr mAttr;
    FsmState_t mState = stReady;
    vorn::cltpctxt mOwner;
    double mPosition = 0;
    double mTarget = 0;
    int mWraps = 0; ///< 1 or -1 while a move has yet to cross the upper or lower end of a cyclic axis
    double mSpeed = 0;
    double mStep = 0;    ///< distance per tick
    int32_t mPeriod = 0; ///< ms per tick
    bool mStepped = false;
    vorn::Timer mTimer{[this] { tick(); }};
};

} // namespace zel::ccm::liveviewconv
