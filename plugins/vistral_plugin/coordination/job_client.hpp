// What an object needs that moves or stores camera positions inside a job of the positioning coordinator: the port,
// whether each job is available, the job it holds or asks for, and the goto that runs inside the goto job: a press
// starts it, a second press cancels it and starts it again in a new job, a release request of the coordinator
// cancels it, and its end gives the job back whichever state heard it.
#pragma once

#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"

namespace vistral {

class JobClient : public vorn::applobjct {
protected:
    enum CoordEvent { evCoordRsp = 200, evGranted, evFault, evGotoEnd, evGoto, evCancel };
    enum class Mode : std::int16_t { idle = 0, moving = 1, storing = 2 };
    static constexpr std::int16_t storeJob = 0;
    static constexpr std::int16_t gotoJob = 1;

    JobClient();

    /// Reads the availability of both jobs again.
    void set_jobstate();
    /// Asks for `which` by force; the answer posts `evCoordRsp`, a grant `evGranted`, a loss `evFault`.
    void acquire(std::int16_t which);
    void releaseJob();
    bool check_coordrsp_fail() const { return coordReply.failed(); }
    void reset_coord() { job = 0; }
    void abortCoord() { scpCoord.abort(); }

    /// The operator's Goto, which does nothing unless the goto job is available and the object `usable`: posts
    /// `evGoto` when idle, `evCancel` while a goto moves.
    void pressGoto(bool usable);
    /// For the camera presets' cbDone and cbFault: posts `evGotoEnd`.
    void gotoEnded();
    /// On entering the state that starts the presets.
    void gotoStarting() { gotoEnd = false; }
    /// Forgets the job, the mode and what waits for the next check.
    void clearGoto();

    bool check_cancel() const { return cancelFlag; }
    bool check_goto() const { return gotoAgain; }
    bool check_gotoend() const { return gotoEnd && mode == Mode::moving; }
    bool check_is_goto() const { return mode == Mode::moving; }
    void reset_cancel() { cancelFlag = false; }
    /// Pressed again while moving: the job was given back, so the goto takes it anew.
    void reset_goto() {
        gotoAgain = false;
        mode = Mode::moving;
    }
    /// A refused or lost acquire ends the operation, so that the next press starts afresh.
    void acquire_failed() {
        job = 0;
        mode = Mode::idle;
    }
    void setmode_idle() {
        mode = Mode::idle;
        gotoEnd = false;
    }

    std::int16_t job = 0; ///< held or asked for
    bool gotoAvailable = false, storeAvailable = false;
    Mode mode = Mode::idle;
    bool cancelFlag = false; ///< the running operation is to be cancelled at the next check

private:
    void releaseRequested(std::int16_t requested);

    bool gotoAgain = false; ///< pressed again while moving
    bool gotoEnd = false;   ///< the camera presets ended a goto, whatever state heard it
    Reply coordReply{*this, evCoordRsp, "scpCoord"};
    Port<iposcoord::Client> scpCoord;
};

} // namespace vistral
