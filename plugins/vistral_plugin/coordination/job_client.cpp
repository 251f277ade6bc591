/*
 * Takes a job of the positioning coordinator, reacts to what happens to it and gives it back, on
 * behalf of a derived state machine. Callbacks of `scpCoord` become events, and the flags beside
 * them keep what happened until a check asks for it. `acquire` and `releaseJob` share
 * `coordReply`, so the status of either arrives as `evCoordRsp`.
 */
#include "plugins/vistral_plugin/coordination/job_client.hpp"

namespace vistral {

JobClient::JobClient()
    : scpCoord(this, "scpCoord", required,
               {.cbRespond = [this](std::int16_t status) { coordReply(status); },
                .cbJobState =
                    [this](const vorn::Mrcrd&) {
                        diagn(".scpCoord_cbJobState() \n");
                        set_jobstate();
                    },
                .cbReleaseReq =
                    [this](std::int16_t requested) {
                        diagn(".scpCoord_cbReleaseReq() \n");
                        releaseRequested(requested);
                    },
                .cbAcqDone =
                    [this] {
                        diagn(".scpCoord_cbAcqDone() \n");
                        fsm_event(evGranted);
                    },
                .cbAcqFault =
                    [this] {
                        diagn(".scpCoord_cbAcqGranted() \n");
                        fsm_event(evFault);
                    }}) {}

void JobClient::set_jobstate() {
    // Both start as false, so a job without a row, or a state that cannot be read, counts as
    // unavailable.
    gotoAvailable = storeAvailable = false;
    diagn(".%s_set_jobstate()\n", className());
    for (const auto row : scpCoord.getJobState().value_or(vorn::Mrcrd{})) {
        diagn(".%s_set_jobstate() job=%d avail=%d\n", className(), row[iposcoord::JobState::JobId],
              row[iposcoord::JobState::Avail]);
        const bool available = row[iposcoord::JobState::Avail] == 1;
        if (row[iposcoord::JobState::JobId] == storeJob)
            storeAvailable = available;
        else if (row[iposcoord::JobState::JobId] == gotoJob)
            gotoAvailable = available;
    }
}

void JobClient::acquire(std::int16_t which) {
    job = which;
    coordReply.sent(scpCoord.acquire(which, true));
}

void JobClient::releaseJob() {
    coordReply.sent(scpCoord.release(job));
}

void JobClient::releaseRequested(std::int16_t requested) {
    // A store is never interrupted.
    if (job != gotoJob || requested != gotoJob)
        return;
    // Set first, so that `check_cancel` is already true when `evCancel` is handled.
    cancelFlag = true;
    fsm_event(evCancel);
}

void JobClient::pressGoto(bool usable) {
    diagn(".GotoActIf_onActivate()\n");
    if (!gotoAvailable || !usable)
        return;
    if (mode == Mode::idle) {
        mode = Mode::moving;
        diagn(".GotoActIf_onActivate() evGoto\n");
        fsm_event(evGoto);
    } else if (mode == Mode::moving) {
        // `evCancel` alone cannot tell a second press, which wants a new goto, from a release
        // request, which sets `cancelFlag` instead.
        gotoAgain = true;
        diagn(".GotoActIf_onActivate() evCancel\n");
        fsm_event(evCancel);
    } else {
        diagn(".GotoActIf_onActivate() NOTHING\n");
    }
}

void JobClient::gotoEnded() {
    gotoEnd = true;
    fsm_event(evGotoEnd);
}

void JobClient::clearGoto() {
    cancelFlag = gotoAgain = gotoEnd = false;
    mode = Mode::idle;
    // 0 is also the number of the store job; `releaseRequested` ignores both cases alike.
    job = 0;
}

} // namespace vistral
