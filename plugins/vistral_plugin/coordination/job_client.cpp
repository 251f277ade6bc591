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

} // namespace vistral
