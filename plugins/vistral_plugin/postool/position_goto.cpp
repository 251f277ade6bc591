// The goto machine: runs the goto process, reads the selected position into its own records, hands it to the preset
// channel of its first camera that has one, follows the process level and halts the process at the end. Its requests
// share the ports with the main machine through their routes, so that each answer reaches only the machine that
// asked, and a request that finds the port busy waits for it.
#include "plugins/vistral_plugin/postool/position_tool.hpp"

namespace postools {

namespace {

namespace Camera = iposdata::VlCamera;

} // namespace

// A negative result means that the run was refused at once, as send() returns 0 also for a request
// that waits. No answer follows a refusal, so the step marks the goto's own status slot and raises
// evCopRsp itself; otherwise the machine would stay in stGotoPosBegin.
void position_tool::enter_stGotoPosBegin() {
    if (send(copRoute, Machine::go, [this] { return scpCopCtrl.run(gotoProcess, false); }) < 0) {
        copRoute.status[1] = -1;
        gotoFsm.event(evCopRsp);
    }
}

// The id is copied at entry, so a request that waits for the port still reads the position
// selected then. With nothing selected, the -1 just keeps std::stoi from throwing: the test of
// selected comes before send(), nothing is sent and the goto ends as after a failed read.
void position_tool::enter_stGotoPosGetPosData() {
    const std::optional<Str> selected = positions.GetLastSelected();
    diagn(".enter_stGotoPosGetPosData(): %s\n", selected.value_or(""));
    const auto read = [this, id = std::stoi(selected.value_or("-1"))] {
        return scpPos.query_data(id, &gotoCam, &gotoFlash, &gotoView, &gotoImg, &gotoThumb, &gotoDscr);
    };
    if (!selected || send(posRoute, Machine::go, read) < 0) {
        posRoute.status[1] = -1;
        gotoFsm.event(evPosRsp);
    }
}

// A guard with a side effect: it leaves in gotoPreset the channel that the set, the cancel and
// check_GotoPrst_fail() use later. If the first camera has no channel and the second has one, the
// second's is taken; without a match it stays null and the goto ends.
bool position_tool::check_prst_chn_ok() {
    gotoPreset = nullptr;
    for (const auto camera : gotoCam)
        if ((gotoPreset = channelOf(mcpPreset, *CamPrstAss, camera[Camera::SrcKey])))
            return true;
    return false;
}

// Converts the stored product rectangles to machine rectangles in place. It belongs to the step
// from reading to setting, not to the entry of stGotoPosSetPos, because a resumed goto enters that
// state again with the same records and would convert them twice.
void position_tool::action_stGotoPosGetPosData() {
    for (auto camera : gotoCam)
        if (const auto machine = store_to_tool(camera[Camera::SrcKey], camera[Camera::CamRect]))
            camera.set(Camera::CamRect, *machine); // a failed conversion keeps the stored rectangle
}

// Runs after a read and again when the suspended process resumes, then with the records that are
// already converted.
void position_tool::enter_stGotoPosSetPos() {
    Route& route = presetRoute(gotoPreset);
    if (send(route, Machine::go, [this] { return gotoPreset->set(gotoCam, gotoFlash, gotoView, gotoImg); }) < 0) {
        route.status[1] = -1;
        gotoFsm.event(evPrstRsp);
    }
}

// Shared by three states that differ in what follows an accepted cancel: the end of the goto, the
// suspension of the process, or the reading of a newly selected position. A failed cancel leads to
// the end in each of them.
void position_tool::cancelGoto() {
    diagn(".%s(): cancel\n", gotoFsm.stateName());
    Route& route = presetRoute(gotoPreset);
    if (send(route, Machine::go, [this] { return gotoPreset->cancel(); }) < 0) {
        route.status[1] = -1;
        gotoFsm.event(evPrstRsp);
    }
}

void position_tool::enter_stGotoPosSusp() {
    // The result is not looked at, since stGotoPosSusp has no row for evCopRsp; the process level
    // decides what comes next.
    send(copRoute, Machine::go, [this] { return scpCopCtrl.susp(gotoProcess); });
}

// Success and failure both lead back to stGotoPosIdle, so a refused halt raises the answer event
// too and the next goto can start.
void position_tool::enter_stGotoPosEnd() {
    if (send(copRoute, Machine::go, [this] { return scpCopCtrl.halt(gotoProcess); }) < 0) {
        copRoute.status[1] = -1;
        gotoFsm.event(evCopRsp);
    }
}

vorn::Tables position_tool::gotoTables() {
    using namespace vorn::rows;
    using T = position_tool;
    // An end of operation leaves every state of the machine, also the wait for the preset's answer, whose port it
    // aborted: no answer follows there.
    // clang-format off
    static constexpr StateRow<T, GotoState> states[] = {
        {stGotoPosReady,      top,            initial(stGotoPosIdle)},
        {stGotoPosIdle,       stGotoPosReady},
        {stGotoPosBegin,      stGotoPosReady, leaf, &T::enter_stGotoPosBegin},
        {stGotoPosWaitRun,    stGotoPosReady},
        {stGotoPosGetPosData, stGotoPosReady, leaf, &T::enter_stGotoPosGetPosData},
        {stGotoPosWaitData,   stGotoPosReady},
        {stGotoPosSetPos,     stGotoPosReady, leaf, &T::enter_stGotoPosSetPos},
        {stGotoPosWaitPrst,   stGotoPosReady},
        {stGotoPosMoving,     stGotoPosReady},
        {stGotoPosCancel,     stGotoPosReady, leaf, &T::cancelGoto},
        {stGotoPosSuspCancel, stGotoPosReady, leaf, &T::cancelGoto},
        {stGotoPosSusp,       stGotoPosReady, leaf, &T::enter_stGotoPosSusp},
        {stGotoPosCancelNew,  stGotoPosReady, leaf, &T::cancelGoto},
        {stGotoPosEnd,        stGotoPosReady, leaf, &T::enter_stGotoPosEnd},
    };
    // Guarded rows stand before the unguarded row of the same state and event, which is their
    // fallback, so the order matters. A level change during a request still waits for the answer:
    // stGotoPosWaitData then drops the data, stGotoPosWaitPrst cancels the preset.
    static constexpr Transition<T, GotoState> transitions[] = {
        {stGotoPosReady,      evReset,      stGotoPosReady},
        {stGotoPosIdle,       evGotoPosAct, stGotoPosBegin},
        {stGotoPosBegin,      evCopRsp,     stGotoPosIdle,       when(&T::check_GotoCop_fail)},
        {stGotoPosBegin,      evCopRsp,     stGotoPosWaitRun},
        {stGotoPosWaitRun,    evProcRun,    stGotoPosGetPosData},
        {stGotoPosGetPosData, evPosRsp,     stGotoPosEnd,        when(&T::check_GotoPos_fail)},
        {stGotoPosGetPosData, evPosRsp,     stGotoPosSetPos,     when(&T::check_prst_chn_ok),
                                                                 then(&T::action_stGotoPosGetPosData)},
        {stGotoPosGetPosData, evPosRsp,     stGotoPosEnd},
        {stGotoPosGetPosData, evProcLevel,  stGotoPosWaitData},
        {stGotoPosWaitData,   evPosRsp,     stGotoPosEnd},
        {stGotoPosSetPos,     evPrstRsp,    stGotoPosEnd,        when(&T::check_GotoPrst_fail)},
        {stGotoPosSetPos,     evPrstRsp,    stGotoPosMoving},
        {stGotoPosSetPos,     evProcLevel,  stGotoPosWaitPrst},
        {stGotoPosWaitPrst,   evPrstRsp,    stGotoPosSuspCancel, when(&T::check_gotoproc_susp)},
        {stGotoPosWaitPrst,   evPrstRsp,    stGotoPosCancel},
        {stGotoPosMoving,     evPrstReady,  stGotoPosEnd},
        {stGotoPosMoving,     evPrstFault,  stGotoPosEnd},
        {stGotoPosMoving,     evProcLevel,  stGotoPosSuspCancel, when(&T::check_gotoproc_susp)},
        {stGotoPosMoving,     evProcLevel,  stGotoPosCancel,     when(&T::check_gotoproc_halt)},
        {stGotoPosMoving,     evGotoPosAct, stGotoPosCancelNew},
        {stGotoPosCancel,     evPrstRsp,    stGotoPosEnd},
        {stGotoPosSuspCancel, evPrstRsp,    stGotoPosEnd,        when(&T::check_GotoPrst_fail)},
        {stGotoPosSuspCancel, evPrstRsp,    stGotoPosSusp},
        {stGotoPosSusp,       evProcLevel,  stGotoPosSetPos,     when(&T::check_gotoproc_run)},
        {stGotoPosSusp,       evProcLevel,  stGotoPosEnd,        when(&T::check_gotoproc_halt)},
        {stGotoPosCancelNew,  evPrstRsp,    stGotoPosEnd,        when(&T::check_GotoPrst_fail)},
        {stGotoPosCancelNew,  evPrstRsp,    stGotoPosGetPosData},
        {stGotoPosEnd,        evCopRsp,     stGotoPosIdle},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace postools
