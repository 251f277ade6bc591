/*
 * Carries one verification from request to answer. `accept` stores camera, record and client;
 * `has_channel` must then confirm the camera before `enter_stGrab` starts the grab, and the
 * channel's callbacks feed the outcome back through the hooks. `verifyCtx` tells whether a client
 * still waits, `grabCh` which channel counts, and `busy` bars further requests; `release` and
 * `finish` both clear all three. A cancelling client is kept apart in `cancelCtx` and gets its
 * reply in `finish`.
 */
#include "plugins/barcode_plugin/analysis/grab_service.hpp"

#include "plugins/barcode_plugin/analysis/camera_scale.hpp"
#include "plugins/barcode_plugin/tables.hpp"

namespace barcode {

GrabService::GrabService(const char* name)
    : ViewSize(this, "ViewSize", {.columns = tables::rdfCamDef()}),
      BCGrab(this, "BCGrab", required,
             [this](Grabbers::Channel& channel) {
                 return iimgcpt::Client::Handlers{.cbRespond =
                                                      [this](int16_t status) {
                                                          diagn(".BCGrab_cbRespond %d\n", status);
                                                          // Stored before the hook runs, since `grab_failed`
                                                          // and `finish` read it afterwards.
                                                          grabAnswer = status;
                                                          grabAnswered();
                                                      },
                                                  .cbDone =
                                                      [this, &channel](const vorn::image& picture) {
                                                          diagn(".BCGrab_cbDone \n");
                                                          // late, or for a verification that is over
                                                          if (&channel == grabCh && verifyCtx)
                                                              delivered(picture);
                                                      },
                                                  .cbFault =
                                                      [this, &channel] {
                                                          diagn(".BCGrab_cbFault \n");
                                                          // During a cancel the clients are left to `finish`;
                                                          // a fault from another channel, or with no client
                                                          // waiting, changes nothing.
                                                          if (cancelling_ || !verifyCtx || &channel != grabCh)
                                                              return;
                                                          sendFault(*verifyCtx);
                                                          release();
                                                      }};
             }),
      ZmotPort(this, "ZmotPort", optional),
      name_(name) {}

bool GrabService::accept(const vorn::cltpctxt& client, const vorn::Str& key, const vorn::Buffer<verify_data>& block) {
    diagn(".Analyse_verify\n");
    // `busy` outlasts `forget`, so a new request is refused until the abandoned grab has been
    // wound up.
    if (busy || !block) {
        client.respond(-1);
        return false;
    }
    camera = key;
    record = block;
    verifyCtx = client;
    return true;
}

bool GrabService::acceptCancel(const vorn::cltpctxt& client) {
    diagn(".Analyse_cancel\n");
    if (!grabCh) {
        client.respond(0);
        return false;
    }
    // The reply waits for `finish`, which passes on the camera's answer.
    cancelCtx = client;
    cancelling_ = true;
    return true;
}

bool GrabService::forget(const vorn::cltpctxt& client) {
    if (cancelCtx == client)
        cancelCtx.reset();
    // Losing only the cancelling client leaves the verification running. When its own client goes,
    // `grabCh` and `busy` stay set, and a picture that still comes is dropped for want of
    // `verifyCtx`.
    if (verifyCtx != client)
        return false;
    verifyCtx.reset();
    return true;
}

void GrabService::sendReady(const std::function<void(const vorn::cltpctxt&)>& ready) {
    if (verifyCtx)
        ready(*verifyCtx);
    release();
}

bool GrabService::has_channel() {
    if (BCGrab.find(camera))
        return true;
    diagn(".->kein passender Channel!");
    return false;
}

bool GrabService::grab_failed() const {
    diagn(".%s_check_GrabRsp() :%i\n", name_, grabAnswer);
    return grabAnswer < 0;
}

bool GrabService::verify_gone() const {
    if (!verifyCtx)
        diagn(".%s_check_detach()\n", name_);
    return !verifyCtx;
}

void GrabService::answer_ok() {
    diagn(".%s_RspOk()\n", name_);
    // The client is dereferenced untested, so `verify_gone` has to be ruled out first. The
    // verification stays held after this answer.
    verifyCtx->respond(0);
}

void GrabService::answer_failed() {
    diagn(".%s_RspFailed()\n", name_);
    if (verifyCtx)
        verifyCtx->respond(-1);
    release();
}

void GrabService::enter_stGrab() {
    diagn(".%s_enter_stGrab()\n", name_);
    busy = true;
    // Relies on `has_channel` having passed for this camera, as the result of `find` is used
    // untested.
    grabCh = BCGrab.find(camera);
    if (grabCh->grab() < 0) { // refused at once: as a negative answer
        grabAnswer = -1;
        grabAnswered();
    }
}

void GrabService::enter_stCancel() {
    diagn(".%s_enter_stCancel()\n", name_);
    // With no channel, or a refused cancel, the failure is raised here as if the camera had
    // answered -1, so the state table still gets its event.
    if (!grabCh || grabCh->grab_cancel() < 0) {
        grabAnswer = -1;
        grabAnswered();
    }
}

void GrabService::finish() {
    diagn(".%s_finish()\n", name_);
    cancelling_ = busy = false;
    dropPictures();
    // If A verifies and B cancels, A hears a fault and B gets `grabAnswer`; if A cancels its own
    // verification, it gets `grabAnswer` alone.
    if (verifyCtx && verifyCtx != cancelCtx) {
        sendFault(*verifyCtx);
        verifyCtx.reset();
    }
    if (cancelCtx) {
        cancelCtx->respond(grabAnswer);
        cancelCtx.reset();
        verifyCtx.reset();
    }
    grabCh = nullptr;
}

void GrabService::release() {
    verifyCtx.reset();
    grabCh = nullptr;
    busy = false;
}

// Answers no client. The contexts go before the ports are aborted, so a picture or fault callback
// from then on finds nobody to serve.
void GrabService::leaveOperational() {
    busy = cancelling_ = false;
    verifyCtx.reset();
    cancelCtx.reset();
    grabCh = nullptr;
    BCGrab.abort();
    ZmotPort.abort();
}

void GrabService::attr_preupd() {
    // Only the change from some channels to none reports the fault; an update from none to none
    // leaves the resource as it was.
    if (ZmotPort.pairs().next().empty() && !ZmotPort.pairs()->empty()) {
        diagn(".__%s_attr_preupd() applobjct_rsc_fault thrown\n", name_);
        zoomsKept.report(false);
    } else if (!ZmotPort.pairs().next().empty()) {
        zoomsKept.report(true);
    }
}

void GrabService::readZoom() {
    diagn(".%s_getZoomFak key: %s\n", name_, camera);
    Zooms::Channel* motor = ZmotPort.find(camera);
    // Reset first, so that a camera without a motor or position does not inherit the previous
    // camera's zoom.
    zoom = 1.0;
    if (motor && motor->getPosition()) {
        zoom = *motor->getPosition();
        diagn(".%s_getZoomFak Zoom Faktor: %le\n", name_, zoom);
    } else {
        diagn(".%s_getZoomFak() zchn ERROR ++++++++++++++++++++++++++++\n", name_);
    }
}

void GrabService::imageScale(verify_data& v) {
    const auto scale = pixelsPerMm(*ViewSize, camera, zoom);
    // Without a scale the record keeps the factors it had.
    if (!scale) {
        diagn(".%s_calcZoomFak(): FAIL - ViewSize missing -1\n", name_);
        return;
    }
    v.ZoomFakX = scale->x;
    v.ZoomFakY = scale->y;
    diagn(".%s_calcZoomFak() ZoomFakX: %f ZoomFakY: %f \n", name_, v.ZoomFakX, v.ZoomFakY);
}

} // namespace barcode
