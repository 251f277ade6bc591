/*
 * Serves requests to find a barcode in a camera picture, with a state machine that keeps the grab
 * and the analysis apart. An accepted verify takes it from stIdle to stGrab, and the grab's answer
 * normally brings it back to stIdle. The delivered picture is analysed there, as a separate event.
 * The find filter writes into the client's record, so the callback is sent only after it has run.
 * The port handlers change no state themselves: they check the client through the base class and
 * raise an event.
 */
#include "ifaces/barcode_ifc/ifindbc.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/barcode_plugin/analysis/bcfilt.hpp"
#include "plugins/barcode_plugin/analysis/camera_scale.hpp"
#include "plugins/barcode_plugin/analysis/grab_service.hpp"
#include "plugins/barcode_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Str;

/// Finds the barcode in a camera's picture: `verify` is answered once the grab is accepted, then `cbReady` leaves
/// the orientation and the area in the client's record, or `cbFault` says that none was found.
class bcfindbc : public barcode::GrabService {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stGrab, stCancel };
    // Numbering starts at firstClassEvent, which keeps these events clear of the numbers below it.
    enum Event { evAnalyse = vorn::firstClassEvent, evGrab, evCancel, evGrabRsp, evDetach, evAbort };

    Port<ifindbc::Server> FindBC{this,
                                 "FindBC",
                                 {.detach = on(&bcfindbc::FindBC_detach),
                                  .abort = on(&bcfindbc::FindBC_abort),
                                  .verify = on(&bcfindbc::FindBC_verify),
                                  .cancel = on(&bcfindbc::FindBC_cancel)}};
    Attr<Str> Barcodeid{this, "Barcodeid"};
    Attr<int16_t> BarcodeWhite{this, "BarcodeWhite", {.init = 0, .min = 0, .max = 320}};
    Attr<int16_t> BarcodeBlack{this, "BarcodeBlack", {.init = 0, .min = 0, .max = 50}};

    vorn::image picture;
    int16_t type = 0;

public:
    bcfindbc() : GrabService("bcfindbc") {}

private:
    void sendFault(const cltpctxt& client) override { FindBC.cbFault(client); }
    void grabAnswered() override { fsm_event(evGrabRsp); }
    // The event carries no data, so the picture must be in the member before evAnalyse is raised.
    // Among the rows of this class only stIdle takes that event.
    void delivered(const vorn::image& p) override {
        picture = p;
        fsm_event(evAnalyse);
    }
    void dropPictures() override { picture.clear(); }

    void FindBC_verify(const cltpctxt& client, const Str& key, const vorn::Buffer<verify_data>& block) {
        if (accept(client, key, block))
            fsm_event(evGrab);
    }
    void FindBC_cancel(const cltpctxt& client) {
        if (acceptCancel(client))
            fsm_event(evCancel);
    }
    // Detach and abort raise their event only if forget returns true for this client; otherwise
    // the state machine is left alone.
    void FindBC_detach(const cltpctxt& client) {
        if (forget(client))
            fsm_event(evDetach);
    }
    void FindBC_abort(const cltpctxt& client) {
        if (forget(client))
            fsm_event(evAbort);
    }

    void analyse() {
        diagn(".bcfindbc_analyse\n");
        diagn(".bcfindbc_analyse(): find start TIME %ld\n", long(vorn::platform_getclock()));
        verify_data* v = request();
        // With no record to write into, the request is released and the picture dropped, and no
        // callback is sent from here.
        if (!v) {
            release();
            picture.clear();
            return;
        }
        // A name that barcodeType does not know leaves type as it was. It starts at 0, the number
        // of ean13; after "ean8" it is 2 and stays so until another known name is set.
        if (const auto t = barcode::barcodeType(*Barcodeid))
            type = *t;
        readZoom();
        imageScale(*v);
        // The filter takes the kind of the delivered picture instead of its default, Bgr.
        barcode::bcfindfilt filter(picture.kind());
        filter.config(int8_t(type), BarcodeWhite, BarcodeBlack, v);
        // A negative result means that no barcode was found, and it selects cbFault instead of
        // cbReady below.
        const int found = vorn::image_analyze(filter, picture);
        diagn(".bcfindbc_load_bitmap nach image_analyze()\n");
        diagn(found < 0 ? ".bcfindbc_analyse ifindbc_cbFault thrown\n" : ".bcfindbc_analyse ifindbc_cbReady thrown\n");
        sendReady([&](const cltpctxt& client) { found < 0 ? FindBC.cbFault(client) : FindBC.cbReady(client); });
        diagn(".bcfindbc_analyse(): find end TIME %ld\n", long(vorn::platform_getclock()));
        picture.clear();
    }

    void attr_postupd() override {
        if (Barcodeid->empty())
            diagn(".__bcfindbc_attr_preupd() No Barcodeid \n");
    }

    void enter_stOperational() {
        diagn(".bcfindbc_enter_stOperational\n");
        svrp_open();
    }
    // Mirrors the entry: the service is closed first, and only then does the base class do its own
    // leaving work.
    void leave_stOperational() {
        diagn(".bcfindbc_leave_stOperational\n");
        svrp_close();
        leaveOperational();
    }

    // The class's rows are joined to the shared resource rows. The resource part is told to start
    // at stOperational, which in turn starts in stIdle.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcfindbc;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stGrab,        stOperational, leaf,            &T::enter_stGrab},
            {stCancel,      stOperational, leaf,            &T::enter_stCancel},
        }));
        // Rows for the same state and event go from guarded to unguarded, so their order matters.
        // evGrab falls to answer_failed when has_channel is false, and evGrabRsp reaches answer_ok
        // only when neither grab_failed nor verify_gone holds. In these rows stCancel is left only
        // by evGrabRsp, so a new evGrab finds no row until then.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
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
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_bcfindbc = vorn::applclass<bcfindbc>("bcfindbc");
