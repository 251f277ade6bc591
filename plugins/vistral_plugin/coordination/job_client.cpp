#include "plugins/vistral_plugin/coordination/job_client.hpp"

namespace vistral {

JobClient::JobClient()
    : scpCoord(this, "scpCoord", required,
               {.cbRespond =
                    [this](std::int16_t status) {
                        diagn(".scpCoord_cbRespond(): %d\n", status);
                        coordStatus = status;
                        fsm_event(evCoordRsp);
                    },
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
    sent(scpCoord.acquire(which, true));
}

void JobClient::releaseJob() {
    sent(scpCoord.release(job));
}

void JobClient::sent(int status) {
    if (status >= 0)
        return;
    coordStatus = -1;
    fsm_event(evCoordRsp);
}

} // namespace vistral
