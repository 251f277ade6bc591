#include "ifaces/barcode_ifc/ifindbc.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/barcode_plugin/analysis/bcfilt.hpp"
#include "plugins/barcode_plugin/analysis/camera_scale.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/tables.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;

/// Finds the barcode in a camera's picture: `verify` is answered once the grab is accepted, then `cbReady` leaves
/// the orientation and the area in the client's record, or `cbFault` says that none was found.
class bcfindbc : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stGrab, stCancel };
    enum Event { evAnalyse = vorn::firstClassEvent, evGrab, evCancel, evGrabRsp, evDetach, evAbort };

    using Grabbers = MultiPort<iimgcpt::Client>;
    using Zooms = MultiPort<imotor::Client>;

    Port<ifindbc::Server> FindBC{this,
                                 "FindBC",
                                 {.detach = on(&bcfindbc::FindBC_detach),
                                  .abort = on(&bcfindbc::FindBC_abort),
                                  .verify = on(&bcfindbc::FindBC_verify),
                                  .cancel = on(&bcfindbc::FindBC_cancel)}};
    Attr<Str> Barcodeid{this, "Barcodeid"};
    Attr<int16_t> BarcodeWhite{this, "BarcodeWhite", {.init = 0, .min = 0, .max = 320}};
    Attr<int16_t> BarcodeBlack{this, "BarcodeBlack", {.init = 0, .min = 0, .max = 50}};
    Attr<Mrcrd> ViewSize{this, "ViewSize", {.columns = tables::rdfCamDef()}};
    Grabbers BCGrab{this, "BCGrab", required, [this](Grabbers::Channel& channel) {
                        return iimgcpt::Client::Handlers{
                            .cbRespond = [this](int16_t status) { BCGrab_cbRespond(status); },
                            .cbDone = [this, &channel](const vorn::image& p) { BCGrab_cbDone(channel, p); },
                            .cbFault = [this, &channel] { BCGrab_cbFault(channel); }};
                    }};
    Zooms ZmotPort{this, "ZmotPort", optional};

    vorn::image picture;
    double zoom = 1.0;
    int16_t type = 0;
    Str camera;
    std::optional<cltpctxt> verifyCtx, cancelCtx;
    vorn::Buffer<verify_data> record;
    Grabbers::Channel* grabCh = nullptr;
    int16_t grabAnswer = 0;
    bool busy = false, cancelling = false;

    void FindBC_verify(const cltpctxt& client, const Str& key, const vorn::Buffer<verify_data>& block) {
        diagn(".Analyse_verify\n");
        if (busy || !block)
            return client.respond(-1);
        camera = key;
        record = block;
        verifyCtx = client;
        fsm_event(evGrab);
    }

    void FindBC_cancel(const cltpctxt& client) {
        diagn(".Analyse_cancel\n");
        if (!grabCh)
            return client.respond(0);
        cancelCtx = client;
        cancelling = true;
        fsm_event(evCancel);
    }

    void FindBC_detach(const cltpctxt& client) {
        if (cancelCtx == client)
            cancelCtx.reset();
        if (verifyCtx != client)
            return;
        verifyCtx.reset();
        fsm_event(evDetach);
    }
    void FindBC_abort(const cltpctxt& client) {
        if (verifyCtx != client)
            return;
        verifyCtx.reset();
        fsm_event(evAbort);
    }

    void BCGrab_cbRespond(int16_t status) {
        diagn(".BCGrab_cbRespond %d\n", status);
        grabAnswer = status;
        fsm_event(evGrabRsp);
    }
    void BCGrab_cbDone(Grabbers::Channel& channel, const vorn::image& delivered) {
        diagn(".BCGrab_cbDone \n");
        if (&channel != grabCh || !verifyCtx) // late, or for a search that is over
            return;
        picture = delivered;
        fsm_event(evAnalyse);
    }
    void BCGrab_cbFault(Grabbers::Channel& channel) {
        diagn(".BCGrab_cbFault \n");
        if (cancelling || !verifyCtx || &channel != grabCh)
            return;
        FindBC.cbFault(*verifyCtx);
        clear();
    }

    void clear() {
        verifyCtx.reset();
        grabCh = nullptr;
        busy = false;
    }

    bool has_channel() {
        if (BCGrab.find(camera))
            return true;
        diagn(".->kein passender Channel!");
        return false;
    }
    bool grab_failed() const {
        diagn(".bcfindbc_check_GrabRsp() :%i\n", grabAnswer);
        return grabAnswer < 0;
    }
    bool verify_gone() const {
        if (!verifyCtx)
            diagn(".bcfindbc_check_detach()\n");
        return !verifyCtx;
    }
    void answer_failed() {
        diagn(".bcfindbc_RspFailed()\n");
        if (verifyCtx)
            verifyCtx->respond(-1);
        clear();
    }
    void answer_ok() {
        diagn(".bcfindbc_RspOk()\n");
        verifyCtx->respond(0);
    }

    void enter_stGrab() {
        diagn(".bcfindbc_enter_stGrab()\n");
        busy = true;
        grabCh = BCGrab.find(camera);
        if (grabCh->grab() < 0) { // refused at once: as a negative answer
            grabAnswer = -1;
            fsm_event(evGrabRsp);
        }
    }
    void enter_stCancel() {
        diagn(".bcfindbc_enter_stCancel()\n");
        if (!grabCh || grabCh->grab_cancel() < 0) {
            grabAnswer = -1;
            fsm_event(evGrabRsp);
        }
    }

    void analyse() {
        diagn(".bcfindbc_analyse\n");
        diagn(".bcfindbc_analyse(): find start TIME %ld\n", long(vorn::platform_getclock()));
        verify_data* v = verifyCtx ? record.get() : nullptr;
        if (!v) {
            clear();
            picture.clear();
            return;
        }
        if (const auto t = barcode::barcodeType(*Barcodeid))
            type = *t;
        diagn(".bcfindbc_getZoomFak key: %s\n", camera);
        zoom = 1.0;
        if (Zooms::Channel* motor = ZmotPort.find(camera); motor && motor->getPosition())
            zoom = *motor->getPosition();
        else
            diagn(".bcfindbc_getZoomFak() zchn ERROR \n");
        if (const auto scale = barcode::pixelsPerMm(*ViewSize, camera, zoom)) {
            v->ZoomFakX = scale->x;
            v->ZoomFakY = scale->y;
        } else {
            diagn(".ViewSize(): FAIL - ViewSize missing -1\n");
        }
        barcode::bcfindfilt filter(picture.kind());
        filter.config(int8_t(type), BarcodeWhite, BarcodeBlack, v);
        const int found = vorn::image_analyze(filter, picture);
        diagn(".bcfindbc_load_bitmap nach image_analyze()\n");
        if (found < 0) {
            diagn(".bcfindbc_analyse ifindbc_cbFault thrown\n");
            FindBC.cbFault(*verifyCtx);
        } else {
            diagn(".bcfindbc_analyse ifindbc_cbReady thrown\n");
            FindBC.cbReady(*verifyCtx);
        }
        diagn(".bcfindbc_analyse(): find end TIME %ld\n", long(vorn::platform_getclock()));
        clear();
        picture.clear();
    }

    void finish() {
        diagn(".bcfindbc_finish()\n");
        cancelling = busy = false;
        picture.clear();
        if (verifyCtx && verifyCtx != cancelCtx) {
            FindBC.cbFault(*verifyCtx);
            verifyCtx.reset();
        }
        if (cancelCtx) {
            cancelCtx->respond(grabAnswer);
            cancelCtx.reset();
            verifyCtx.reset();
        }
        grabCh = nullptr;
    }

    void attr_postupd() override {
        if (Barcodeid->empty())
            diagn(".__bcfindbc_attr_preupd() No Barcodeid \n");
    }

    void enter_stOperational() {
        diagn(".bcfindbc_enter_stOperational\n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".bcfindbc_leave_stOperational\n");
        svrp_close();
        busy = cancelling = false;
        verifyCtx.reset();
        cancelCtx.reset();
        grabCh = nullptr;
        BCGrab.abort();
        ZmotPort.abort();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcfindbc;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,    top,           initial(stOperational)},
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stGrab,        stOperational, leaf,            &T::enter_stGrab},
            {stCancel,      stOperational, leaf,            &T::enter_stCancel},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,      evTrans,    stRscReady, when(&T::rsc_check)},
            {stIni,      evTrans,    stRscFault},
            {stRscFault, evRscReady, stRscReady},
            {stRscReady, evRscFault, stRscFault},
            {stIdle,     evAnalyse,  stIdle,     then(&T::analyse)},
            {stIdle,     evGrab,     stGrab,     when(&T::has_channel)},
            {stIdle,     evGrab,     stIdle,     then(&T::answer_failed)},
            {stIdle,     evCancel,   stCancel},
            {stIdle,     evDetach,   stCancel},
            {stIdle,     evAbort,    stCancel},
            {stGrab,     evGrabRsp,  stIdle,     when(&T::grab_failed), then(&T::answer_failed)},
            {stGrab,     evGrabRsp,  stCancel,   when(&T::verify_gone)},
            {stGrab,     evGrabRsp,  stIdle,     then(&T::answer_ok)},
            {stCancel,   evGrabRsp,  stIdle,     then(&T::finish)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcfindbc = vorn::applclass<bcfindbc>("bcfindbc");
