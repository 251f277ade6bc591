/*
 * Defines the channel's state machine: its states and transitions, the guards that choose between
 * rows, and the entry actions. Entering a working state sends a request, whose answer comes back
 * as evAlgRsp or evIspRsp. Where the goal depends on a reported value, a guard then decides
 * whether it is reached or a waiting state has to see a later report. Progress is reported by the
 * enclosing states, so their inner steps stay invisible to the central control.
 */
#include "platform/vorn/fsm/tables.hpp"
#include "zel/src/ipm/control/ipm.hpp"

namespace zel::ipm {
namespace {

namespace Reported = izelctrl::State;

// The alignment's codes.
constexpr int16_t algStopped = 0;
// A state that the alignment reports, whereas trainReference is a command sent to it; the two
// codes differ in kind although their numbers are equal.
constexpr int16_t referenceTrained = 2;
constexpr int16_t trainReference = 2;

} // namespace

// The state is a template argument because the table takes entry actions as member functions
// without parameters.
template <int16_t state>
void Ipm::report() {
    ZEL_LOG(STARTUP) << name() << ".enter_" << mFsm.stateName() << "()";
    changeState(state);
}

vorn::Tables Ipm::tables() {
    using namespace vorn::rows;
    // clang-format off
    static constexpr StateRow<Ipm, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady,                 top,        initial(stStopAlg), &Ipm::enter_stRscReady, &Ipm::leave_stRscReady},

        {ZelPrepareOff,              stRscReady, initial(stStopAlg),           &Ipm::report<Reported::PrepOff>},
        {stStopAlg,                  ZelPrepareOff,              leaf,         &Ipm::stopAlg},
        {stStopIsp,                  ZelPrepareOff,              leaf,         &Ipm::stopIsp},
        {stWaitAllOff,               ZelPrepareOff},
        {ZelOff,                     stRscReady, leaf,                         &Ipm::report<Reported::Off>},

        {ZelOn,                      stRscReady, initial(ZelPrepareUnaligned)},
        {ZelPrepareUnaligned,        ZelOn,      initial(stStartAlg),          &Ipm::report<Reported::PrepUnaligned>},
        {stStartAlg,                 ZelPrepareUnaligned,        leaf,         &Ipm::startAlg},
        {ZelUnaligned,               ZelOn,      leaf,                         &Ipm::report<Reported::Unaligned>},

        // A channel has nothing to prepare here, so the sibling is entered instead.
        {ZelPrepareStabilized,       ZelOn,      initial(ZelStabilized)},
        {ZelStabilized,              ZelOn,      leaf,                         &Ipm::report<Reported::Stabilized>},

        {ZelPrepareFormatAligned,    ZelOn,      initial(stTrainFormat),       &Ipm::report<Reported::PrepFormatAligned>},
        {stTrainFormat,              ZelPrepareFormatAligned,    leaf,         &Ipm::trainFormat},
        {stWaitFormatAligned,        ZelPrepareFormatAligned},
        {ZelFormatAligned,           ZelOn,      initial(stFormatAlignedIdle), &Ipm::report<Reported::FormatAligned>},
        {stFormatAlignedIdle,        ZelFormatAligned},
        {stFormatAlignedShift,       ZelFormatAligned,           leaf,         &Ipm::shift},

        {ZelPrepareSubformatAligned, ZelOn,      initial(stTrainSubformat),    &Ipm::report<Reported::PrepSubformatAligned>},
        {stTrainSubformat,           ZelPrepareSubformatAligned, leaf,         &Ipm::trainSubformat},
        {stWaitSubformatAligned,     ZelPrepareSubformatAligned},
        {ZelSubformatAligned,        ZelOn,      leaf,                         &Ipm::report<Reported::SubformatAligned>},

        {ZelPrepareInspecting,       ZelOn,      initial(stStartIsp),          &Ipm::report<Reported::PrepInspecting>},
        {stStartIsp,                 ZelPrepareInspecting,       leaf,         &Ipm::startIsp},
        {stWaitInspecting,           ZelPrepareInspecting},
        {ZelInspecting,              ZelOn,      leaf,                         &Ipm::report<Reported::Inspecting>},
    };
    // A command taken by processCtrl() must meet this action once on its path, or the queue stays
    // halted. Rows for commands answered earlier go without it: start is answered on leaving
    // ZelOff, format_stabilize in its handler.
    static constexpr auto answer = then(&Ipm::finishCmd);
    static constexpr auto aligned = when(&Ipm::checkFormatAligned);
    // For the same state and event, the guarded row stands before its fallback. In format
    // training, a reference state of 2 when evAlgRsp comes leads straight to ZelFormatAligned;
    // otherwise the command is answered and stWaitFormatAligned waits for evRefStateChg. evStop
    // sits on ZelOn and so covers the states nested in it.
    static constexpr Transition<Ipm, State> transitions[] = {
        {stIni,                  evTrans,           stRscReady,             when(&Ipm::checkRsc)},
        {stIni,                  evTrans,           stRscFault},
        {stRscFault,             evRscReady,        stRscReady},
        {stRscReady,             evRscFault,        stRscFault},

        {stStopAlg,              evAlgRsp,          stStopIsp},
        {stStopIsp,              evIspRsp,          ZelOff,                 when(&Ipm::checkAllOff)},
        {stStopIsp,              evIspRsp,          stWaitAllOff},
        {stWaitAllOff,           evStateChg,        ZelOff,                 when(&Ipm::checkAllOff)},

        {ZelOff,                 evStart,           ZelOn,                  answer},
        {ZelOn,                  evStop,            ZelPrepareOff,          answer},
        // Also after a failed start: the central control waits for this state with its queue halted.
        {stStartAlg,             evAlgRsp,          ZelUnaligned},
        {ZelUnaligned,           evFormatStabilize, ZelPrepareStabilized},

        {ZelStabilized,          evFormatTrain,     ZelPrepareFormatAligned},
        {stTrainFormat,          evAlgRsp,          ZelFormatAligned,       aligned, answer},
        {stTrainFormat,          evAlgRsp,          stWaitFormatAligned,    answer},
        {stWaitFormatAligned,    evRefStateChg,     ZelFormatAligned,       aligned},

        {stFormatAlignedIdle,    evFormatTrain,     ZelPrepareFormatAligned},
        {stFormatAlignedIdle,    evSubformatTrain,  ZelPrepareSubformatAligned},
        {stFormatAlignedIdle,    evShift,           stFormatAlignedShift},
        {stFormatAlignedShift,   evAlgRsp,          stFormatAlignedIdle,    answer},

        {stTrainSubformat,       evAlgRsp,          ZelSubformatAligned,    aligned, answer},
        {stTrainSubformat,       evAlgRsp,          stWaitSubformatAligned, answer},
        {stWaitSubformatAligned, evRefStateChg,     ZelSubformatAligned,    aligned},

        {ZelSubformatAligned,    evInspectionStart, ZelPrepareInspecting},
        {stStartIsp,             evIspRsp,          ZelInspecting,          when(&Ipm::checkIspActive), answer},
        {stStartIsp,             evIspRsp,          stWaitInspecting,       answer},
        {stWaitInspecting,       evStateChg,        ZelInspecting,          when(&Ipm::checkIspActive)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

// The two states come through separate ports, so both are checked and whichever report arrives
// last completes the stop.
bool Ipm::checkAllOff() const {
    return mIspState == iipmenable::State::Inactive && mAlgCtrlState == algStopped;
}

bool Ipm::checkIspActive() const {
    return mIspState == iipmenable::State::Active;
}

bool Ipm::checkFormatAligned() const {
    return mAlgRefState == referenceTrained;
}

void Ipm::enter_stRscReady() {
    ZEL_LOG(STARTUP) << name() << ".enter_stRscReady()";
    ZEL_LOG(STARTUP) << name() << ".open() spZelCtrl";
    // Keeps reference_query from handing out a reference from before the ports closed.
    mReference.clear();
    changeState(Reported::Off);
    spZelCtrl.open();
    // A command under way when a port closed had halted the queue, and its context was dropped on
    // leaving, so finishCmd() will not release it.
    queue().run();
}

void Ipm::leave_stRscReady() {
    ZEL_LOG(STARTUP) << name() << ".leave_stRscReady()";
    ZEL_LOG(STARTUP) << name() << ".close() spZelCtrl";
    // Drops the command under way without answering it here. Clearing the requests as well lets
    // cbAlgRespond() ignore an answer that finds the list empty.
    mCmdCtxt = {};
    mAlgRequests.clear();
    spZelCtrl.close();
    scpAlgCtrl.abort();
    scpIspActive.abort();
}

void Ipm::changeState(int16_t state) {
    // The new state is stored before cbState(), so getState already returns it. An unchanged
    // state, such as Off on the first entry after construction, is not announced.
    if (std::exchange(mState, state) != state)
        spZelCtrl.cbState();
}

void Ipm::startAlg() {
    ZEL_LOG(STARTUP) << name() << "::startAlg() xoffs=" << mXOffset;
    askAlignment({[this] { scpAlgCtrl.start(mXOffset); }});
}

// Also runs whenever stRscReady is entered, as stStopAlg is its initial state: a channel whose
// ports have reopened is first brought to Off before it takes a start.
void Ipm::stopAlg() {
    ZEL_LOG(STARTUP) << name() << "::stopAlg()";
    askAlignment({[this] { scpAlgCtrl.stop(); }});
}

// Needs no request list: the queue stays halted until evIspRsp answers the command, so a stop
// cannot overlap an outstanding start.
void Ipm::startIsp() {
    ZEL_LOG(STARTUP) << name() << "::startIsp()";
    scpIspActive.start();
}

// Sent once the alignment has answered its own stop, even if the inspection was not running.
void Ipm::stopIsp() {
    ZEL_LOG(STARTUP) << name() << "::stopIsp()";
    scpIspActive.stop();
}

void Ipm::trainFormat() {
    ZEL_LOG(STARTUP) << name() << "::trainFormat()";
    askAlignment({[this] { scpAlgCtrl.reference_cmd(trainReference); }});
}

// Sends the same request as trainFormat(); what differs is the state that takes the answer, and so
// the progress that is reported.
void Ipm::trainSubformat() {
    ZEL_LOG(STARTUP) << name() << "::trainSubformat()";
    askAlignment({[this] { scpAlgCtrl.reference_cmd(trainReference); }});
}

// stFormatAlignedShift lies inside ZelFormatAligned, so the reported state does not change. The
// client learns the outcome from the answer's status, and the machine returns to idle whatever
// that status is.
void Ipm::shift() {
    ZEL_LOG(STARTUP) << name() << "::shift()";
    askAlignment({[this] { scpAlgCtrl.format_shift(mShift); }});
}

} // namespace zel::ipm
