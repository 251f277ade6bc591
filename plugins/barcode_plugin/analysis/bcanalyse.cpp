/*
 * Runs a barcode verification as a state machine: grab, filter if needed, grade, report. Client
 * calls and the callbacks of the grab and the filter raise events; the tables at the end map these
 * to states, whose entry and exit methods do the work. `grabbed`, `filtered` and `speed` carry the
 * picture from `delivered` to `enter_stAnalyse`, and the client's record, reached through
 * `request()`, takes the result. `leave_stAnalyse` publishes it and drops the pictures. A separate
 * listener on `spImage` can receive the picture with its scan lines.
 */
#include "ifaces/barcode_ifc/ianalyse.hpp"
#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/bmp.hpp"
#include "plugins/barcode_plugin/analysis/bcfilt.hpp"
#include "plugins/barcode_plugin/analysis/camera_scale.hpp"
#include "plugins/barcode_plugin/analysis/conv1d.hpp"
#include "plugins/barcode_plugin/analysis/grab_service.hpp"
#include "plugins/barcode_plugin/analysis/hri.hpp"
#include "plugins/barcode_plugin/classes.hpp"
#include "plugins/barcode_plugin/tables.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;

/// Grabs a camera's picture, smooths it down the columns when the web runs faster than `SpeedLimit`, and grades the
/// barcode in it into the client's verification record. `verify` is answered once the grab is accepted; `cbReady`
/// or `cbFault` ends it. The digits are shown on `HRIIf`.
class bcanalyse : public barcode::GrabService {
    // `stIdle` is more than rest: after an accepted grab, the wait for the picture and the wait
    // for a running filter are spent there too. That is why `evStartFilter`, `evAnalyse` and
    // `evFiltFlt` have rows in `stIdle`, and why a cancel there asks whether the filter runs.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stOperational,
        stIdle,
        stGrab,
        stCancel,
        stFiltCancel,
        stStartFilter,
        stAnalyse
    };
    // `evAnalyse` means that a picture is ready to grade, straight from the grab or after the
    // filter; `evFiltFlt` means that the filter ended with an error. Numbering starts at
    // `firstClassEvent` to stay clear of the values below it.
    enum Event {
        evAnalyse = vorn::firstClassEvent,
        evGrab,
        evCancel,
        evGrabRsp,
        evDetach,
        evAbort,
        evStartFilter,
        evFiltFlt
    };

    Port<ianalyse::Server> Analyse{this,
                                   "Analyse",
                                   {.detach = on(&bcanalyse::Analyse_detach),
                                    .abort = on(&bcanalyse::Analyse_abort),
                                    .verify = on(&bcanalyse::Analyse_verify),
                                    .cancel = on(&bcanalyse::Analyse_cancel)}};
    // A listener that detaches or aborts is dropped without a response; only an explicit
    // unregister request gets one.
    Port<ircrdlisten::Server> spImage{this,
                                      "spImage",
                                      {.detach = on(&bcanalyse::spImage_unregister),
                                       .abort = on(&bcanalyse::spImage_unregister),
                                       .register_ = on(&bcanalyse::spImage_register),
                                       .unregister = on(&bcanalyse::spImage_unregister_request)}};
    Port<iwebdrive::Client> scpWebPort{this, "scpWebPort", optional};
    Attr<double> SpeedLimit{this, "SpeedLimit", {.init = 200.0, .min = 0.0, .max = 1000.0}}; // m/min
    // One row per kernel element: `V` is the web speed it applies to, `Nbr` its position from 1 to
    // 63, `K` its factor. Rows with the same `V` form one kernel.
    Attr<Mrcrd> BcKoef{this, "BcKoef", {.columns = tables::rdfBcKoefBuf()}};
    Attr<int16_t> FiltWidth{this, "FiltWidth", {.init = 10, .min = 0, .max = 10000}};
    Attr<int16_t> Barcodetyp{this, "Barcodetyp", {.init = 0, .min = 0, .max = 4}}; // the type is `Barcodeid`'s
    Attr<Str> Barcodeid{this, "Barcodeid"};
    Attr<int16_t> BarcodeWhite{this, "BarcodeWhite", {.init = 0, .min = 0, .max = 320}};
    Attr<int16_t> BarcodeBlack{this, "BarcodeBlack", {.init = 0, .min = 0, .max = 50}};
    Attr<double> QZOffset{this, "QZOffset", {.init = 1.0, .min = 0.0, .max = 10.0}}; // modules
    /// 1: the picture analysed is also written to "temp/bc_sample.bmp"; 2: "saft.bmp" is analysed in its place.
    Attr<int16_t> TestOn{this, "TestOn", {.init = 0, .min = 0, .max = 2}};
    vorn::StrDisplay HRIIf{this, "HRIIf", {.onGetValue = [this] { return hri; }}};
    Attr<Str> JobDataBase{this, "JobDataBase"};

    // Its callback is the one place that clears `filterRunning`.
    barcode::conv1d filter{[this] { cbFilterDone(); }};
    barcode::bcfilt analysis;
    vorn::image grabbed, filtered;
    double speed = 0; ///< m/min, at the grab
    int16_t type = 0;
    Str hri;
    // `filterRunning` holds from a successful start until `cbFilterDone`. `filterError` says that
    // the start itself failed and steers the way out of `stStartFilter`.
    bool filterRunning = false, filterError = false;
    std::optional<cltpctxt> listener; ///< one only
    // Set and cleared together with `listener`; `setBcImgData` writes the rows into it.
    vorn::Buffer<Mrcrd> listenerRecord;

    void spImage_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& mirror) {
        // While one is registered, a further registration is refused with -1, even from the same
        // client.
        if (listener) {
            diagn(".spImage_register() ACHTUNG keine Clientverwaltung, nur ein Client erlaubt\n");
            return client.respond(-1);
        }
        listener = client;
        listenerRecord = mirror;
        client.respond(0);
    }
    void spImage_unregister(const cltpctxt& client) {
        // Other clients may come through here as well, so only the registered one clears the
        // entry.
        if (listener == client) {
            listener.reset();
            listenerRecord = {};
        }
    }
    void spImage_unregister_request(const cltpctxt& client) {
        spImage_unregister(client);
        client.respond(0);
    }

    // The picture and its scan lines for the image display; an unread symbol has no place.
    void setBcImgData(verify_data& v, bool readable) {
        // Without a listener, or when its buffer yields no record, the rows are not built at all.
        Mrcrd* mirror = listener ? listenerRecord.get() : nullptr;
        if (!mirror)
            return;
        namespace B = tables::BcImgData;
        if (!readable)
            v.BcRect = vorn::Drect{};
        // One row per scan line. The picture and `HriOk` stand in the first row only, while the
        // overall result and the area are repeated in each.
        Mrcrd rows(tables::rdfBcImgData(), 10);
        rows.set(0, B::Picture, grabbed);
        rows.set(0, B::HriOk, readable ? 1 : 0);
        for (size_t i = 0; i < 10; ++i) {
            const int32_t line = v.ScanlinePos[i];
            vorn::Lpnt start{0, 0}, end{0, 0};
            // The scan position is a y when the orientation is 0 and an x when it is 1, and the
            // symbol's bounds give the other coordinate. In other orientations both ends stay at
            // 0, 0.
            if (v.Orientation == 0)
                start = {v.StartX, line}, end = {v.EndX, line};
            else if (v.Orientation == 1)
                start = {line, v.StartY}, end = {line, v.EndY};
            // Grades are kept in tenths, so 35 is shown as 3.5; values below zero become 0.0.
            rows.set(i, B::ScanlineResult, v.ScanlineQuality[i] > 0 ? v.ScanlineQuality[i] / 10.0 : 0.0);
            rows.set(i, B::ScanlineStart, start);
            rows.set(i, B::ScanlineEnd, end);
            rows.set(i, B::Result, v.Overall / 10.0);
            rows.set(i, B::Area, vorn::Lrect{v.StartX, v.StartY, v.EndX, v.EndY});
            rows.set(i, B::Quietzone, v.QuietzoneQuality[i]);
            rows.set(i, B::LineDecodable, v.LineDecodable[i]);
            rows.set(i, B::LeftQuietzoneStart, vorn::Lpnt{v.LeftQzStartX[i], v.LeftQzStartY[i]});
            rows.set(i, B::LeftQuietzoneEnd, vorn::Lpnt{v.LeftQzEndX[i], v.LeftQzEndY[i]});
            rows.set(i, B::RightQuietzoneStart, vorn::Lpnt{v.RightQzStartX[i], v.RightQzStartY[i]});
            rows.set(i, B::RightQuietzoneEnd, vorn::Lpnt{v.RightQzEndX[i], v.RightQzEndY[i]});
        }
        diagn(".bcanalyse_setBcImgData() l: %i t: %i r: %i b: %i\n", v.StartX, v.StartY, v.EndX, v.EndY);
        *mirror = rows;
        // Comes after the buffer is filled, so that the listener finds the new rows when it is
        // told of the change.
        spImage.cbChg(*listener);
    }

public:
    bcanalyse() : GrabService("bcanalyse") {}

private:
    void sendFault(const cltpctxt& client) override { Analyse.cbFault(client); }
    void grabAnswered() override { fsm_event(evGrabRsp); }
    void dropPictures() override {
        grabbed.clear();
        filtered.clear();
    }
    void delivered(const vorn::image& picture) override {
        grabbed = picture;
        // A closed port or a missing reading counts as standstill. As `SpeedLimit` is at least 0,
        // the picture then goes unfiltered.
        const double driven = scpWebPort.isopen() ? scpWebPort.getSpeed().value_or(0.0) : 0.0; // mm/s
        // 5000 mm/s are 300 m/min, above the default limit of 200. The value is kept because
        // `koefSpeed` and `enter_stAnalyse` need the speed at the grab, not the current one.
        speed = driven * 60.0 / 1000.0;
        diagn(".BCGrab_cbDone(): Bahngeschwindigkeit beim Grabben %f [m/min]\n", speed);
        fsm_event(filtering() ? evStartFilter : evAnalyse);
    }

    void Analyse_verify(const cltpctxt& client, const Str& srcKey, const vorn::Buffer<verify_data>& block) {
        // Nothing is started for a call that `accept` turns down. Otherwise the client's answer
        // comes from the rows for `evGrab` and `evGrabRsp`, by `answer_ok` or `answer_failed`.
        if (!accept(client, srcKey, block))
            return;
        const vorn::Drect r = block.get()->Rect; // a copy: the record's doubles lie on 4-byte bounds
        diagn(".Analyse_verify rect: l: %le t: %le r: %le b: %le\n", r.x0, r.y0, r.x1, r.y1);
        fsm_event(evGrab);
    }
    void Analyse_cancel(const cltpctxt& client) {
        if (acceptCancel(client))
            fsm_event(evCancel);
    }
    // A verification that loses its client writes nothing more: a running filter is stopped as well.
    void lose(const cltpctxt& client, Event event) {
        if (!forget(client))
            return;
        // Done before the event, while the filter may still be working on the pictures. If it
        // reports afterwards, `cbFilterDone` finds no client and raises nothing.
        if (filterRunning)
            filter.cancel();
        fsm_event(event);
    }
    void Analyse_detach(const cltpctxt& client) { lose(client, evDetach); }
    void Analyse_abort(const cltpctxt& client) { lose(client, evAbort); }

    // A web at exactly the limit is not filtered. `delivered` chooses the path with this test and
    // `enter_stAnalyse` the picture, so both must keep using it.
    bool filtering() const { return speed > SpeedLimit; }

    void cbFilterDone() {
        diagn(".bcanalyse_cbFilterDone(): Filter End TIME %ld\n", long(vorn::platform_getclock()));
        // Cleared before the early return below. If it stayed set, a later cancel would enter
        // `stFiltCancel` and wait there for a filter that has already ended.
        filterRunning = false;
        if (!held() && !cancelling())
            return; // its client is gone
        // Any result but zero is a fault. After a cancel either event will do, since both lead
        // from `stFiltCancel` to `finish`.
        if (filter.getresult()) {
            diagn(".bcanalyse_cbFilterDone() evFiltFlt called\n");
            fsm_event(evFiltFlt);
        } else {
            diagn(".bcanalyse_cbFilterDone() evAnalyse thrown\n");
            fsm_event(evAnalyse);
        }
    }

    bool filter_running() const { return filterRunning; }
    bool filter_error() const { return filterError; }

    // The state is left only when `cbFilterDone` reports, so the verification is not finished
    // while the filter still works on its pictures.
    void enter_stFiltCancel() { filter.cancel(); }

    /// The speed of the rows whose speed lies closest below the web's; -1 for none.
    int koefSpeed() const {
        int chosen = -1, best = 0;
        bool found = false;
        for (size_t i = 0; i < BcKoef->size(); ++i) {
            const int v = BcKoef->get(i, tables::BcKoefBuf::V);
            const int d = int(speed - v); // toward zero: 0.4 below a row's speed still takes it
            if (d < 0)
                continue;
            // At 250 m/min, rows for 100, 200 and 300 give distances of 150, 50 and -50, so 200 is
            // chosen. `found` is needed because `best` starts at 0, which no distance could
            // undercut. On a tie the earlier row stays.
            if (!found || d < best) {
                found = true;
                best = d;
                chosen = v;
            }
        }
        diagn(".bcanalyse_calcKoefSpeed returns: %i\n", chosen);
        return chosen;
    }

    void enter_stStartFilter() {
        diagn(".bcanalyse_startFilter Filter aktiv FiltWidth: %i\n", *FiltWidth);
        diagn(".bcanalyse_getKoef size of src: %i\n", int(BcKoef->size()));
        const int v = koefSpeed();
        std::array<float, barcode::conv1d::maxLength> kernel{};
        // An empty table passes -1 on to `config`, a table without a fitting row passes 0.
        int length = BcKoef->empty() ? -1 : 0;
        for (size_t i = 0; i < BcKoef->size(); ++i) {
            const int nbr = BcKoef->get(i, tables::BcKoefBuf::Nbr);
            // When no speed fits, `v` is -1 and no row gets past this test. The length counts the
            // rows taken, not the highest position, so the positions of one speed must run from 1
            // without gaps or repeats.
            if (BcKoef->get(i, tables::BcKoefBuf::V) != v || nbr < 1 || nbr > 63)
                continue;
            kernel[nbr - 1] = float(BcKoef->get(i, tables::BcKoefBuf::K));
            diagn(".bcanalyse_getKoef Speed: %i K: %f at Pos: %i\n", v, kernel[nbr - 1], nbr);
            ++length;
        }
        diagn(".bcanalyse_getKoef returns Nbr of Elements: %i\n", length);
        filterError = false;
        // From here on each failure sets `filterError` and returns, and the guarded `evTrans` row
        // then ends the verification through `finish`.
        if (filter.config(FiltWidth, kernel.data(), length) < 0) {
            diagn(".bcanalyse_startFilter(): ERROR Filter falsch konfiguriert\n");
            filterError = true;
            return; // nothing is started with the kernel of an earlier configuration
        }
        if (grabbed.empty()) {
            diagn(".bcanalyse_startFilter(): Image empty\n");
            filterError = true;
            return;
        }
        filtered = grabbed; // rows that the kernel does not reach keep the picture's values
        if (vorn::image_filter(filter, grabbed, std::nullopt, filtered, std::nullopt) < 0) {
            diagn(".bcanalyse_startFilter(): ERROR Filteraufruf returns -1\n");
            filterError = true;
            return;
        }
        // Set only once the filter has accepted the work. The machine then returns to `stIdle` and
        // waits there for `cbFilterDone`.
        filterRunning = true;
    }

    void readType() {
        // An id that `barcodeType` does not know leaves `type` as it was.
        if (const auto t = barcode::barcodeType(*Barcodeid))
            type = *t;
    }

    void enter_stAnalyse() {
        diagn(".bcanalyse_enter_stAnalyse\n");
        // Without a client's record there is nowhere to put a result, so nothing is graded.
        verify_data* v = request();
        if (!v)
            return;
        if (*TestOn == 2)
            return analyseTestPicture(*v);
        readType();
        readZoom();
        imageScale(*v);
        // The same test as in `delivered`: above the limit `filtered` holds the finished output of
        // the filter, otherwise only `grabbed` is filled.
        const vorn::image& picture = filtering() ? filtered : grabbed;
        diagn(".bcanalyse_load_bitmap attr TestOn: %i\n", *TestOn);
        if (*TestOn == 1) {
            diagn(".bcanalyse_imgfile_write(): %s\n", "temp/bc_sample.bmp");
            vorn::writeBmp("temp/bc_sample.bmp", picture); // a sample only: a failure does not matter
        }
        analyse(picture, *v);
    }

    void analyse(const vorn::image& picture, verify_data& v) {
        // Made anew for the kind of this picture, so no setting of the previous analysis carries
        // over. It is given the client's record itself, from which `leave_stAnalyse` later takes
        // digits and grades.
        analysis = barcode::bcfilt(picture.kind());
        analysis.config(int8_t(type), BarcodeWhite, BarcodeBlack, float(*QZOffset), &v);
        vorn::image_analyze(analysis, picture);
    }

    // The stored test picture in place of the camera's, as position 2; the web's speed does not matter here.
    void analyseTestPicture(verify_data& v) {
        diagn(".bcanalyse_load_test_bitmap\n");
        v.PosId = 2;
        // The picture stays local: `grabbed` still holds the camera's, and that is what
        // `setBcImgData` shows the listener in this mode too.
        const std::optional<vorn::image> picture = vorn::readBmp("saft.bmp");
        if (!picture) {
            diagn(".bcanalyse_load_test_bitmap Error bmpstore_open()\n");
            return;
        }
        diagn(".bcanalyse_load_test_bitmap() width: %i height: %i\n", picture->width(), picture->height());
        readType();
        readZoom();
        imageScale(v);
        diagn(".bcanalyse_load_test_bitmap vor image_analyze()\n");
        analyse(*picture, v);
        diagn(".bcanalyse_load_test_bitmap nach image_analyze()\n");
    }

    void leave_stAnalyse() {
        diagn(".bcanalyse_exit_stAnalyse\n");
        if (verify_data* v = request()) {
            // The text is kept in `hri` because the display asks for it through `onGetValue`;
            // `update` therefore has to follow the assignment.
            hri = barcode::hriText(type, v->Digits);
            HRIIf.update();
            setBcImgData(*v,
                         std::none_of(std::begin(v->Digits), std::end(v->Digits), [](int16_t d) { return d == -1; }));
            // Set after the display and the listener are served and before `cbReady`, so the
            // client finds the mark in its record when it is called.
            v->ResultValid = 1;
            diagn(".bcanalyse_showData() Result for PosId: %i\n\n", v->PosId);
            diagn(".bcanalyse_showData() HRI: %s Overall: %i\n", hri, v->Overall);
        }
        sendReady([this](const cltpctxt& client) { Analyse.cbReady(client); });
        // Has to come last, since `setBcImgData` above still reads `grabbed`.
        dropPictures();
    }

    // Hides the base method of the same name, so the transitions that name `T::finish` also reset
    // the filter's error before the base ends the verification.
    void finish() {
        filterError = false;
        GrabService::finish();
    }

    void attr_postupd() override {
        if (Barcodeid->empty())
            diagn(".__bcanalyse_attr_preupd() No Barcodetyp \n");
        // The digits on display belong to the previous job, so a change of job clears them.
        if (JobDataBase.changed()) {
            hri.clear();
            HRIIf.update();
        }
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        // The filter and the listener are let go only after `svrp_close`, and the base class
        // cleans up last.
        svrp_close();
        filter.cancel();
        listener.reset();
        listenerRecord = {};
        leaveOperational();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = bcanalyse;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stGrab,        stOperational, leaf,            &T::enter_stGrab},
            {stCancel,      stOperational, leaf,            &T::enter_stCancel},
            {stFiltCancel,  stOperational, leaf,            &T::enter_stFiltCancel},
            {stStartFilter, stOperational, leaf,            &T::enter_stStartFilter},
            {stAnalyse,     stOperational, leaf,            &T::enter_stAnalyse,     &T::leave_stAnalyse},
        }));
        // Rows for the same state and event belong together: the guarded ones stand first and the
        // plain one is the fallback. For `evGrabRsp` in `stGrab` that means a failed grab, then a
        // client that has gone, then success. The order must be kept when rows are added.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stIdle,        evStartFilter, stStartFilter},
            {stIdle,        evAnalyse,     stAnalyse},
            {stIdle,        evGrab,        stGrab,     when(&T::has_channel)},
            {stIdle,        evGrab,        stIdle,     then(&T::answer_failed)},
            {stIdle,        evCancel,      stFiltCancel, when(&T::filter_running)},
            {stIdle,        evCancel,      stCancel},
            {stIdle,        evFiltFlt,     stIdle,     then(&T::finish)},
            {stIdle,        evAbort,       stCancel},
            {stIdle,        evDetach,      stCancel},
            {stCancel,      evGrabRsp,     stIdle,     then(&T::finish)},
            {stFiltCancel,  evAnalyse,     stIdle,     then(&T::finish)},
            {stFiltCancel,  evFiltFlt,     stIdle,     then(&T::finish)},
            {stGrab,        evGrabRsp,     stIdle,     when(&T::grab_failed), then(&T::answer_failed)},
            {stGrab,        evGrabRsp,     stCancel,   when(&T::verify_gone)},
            {stGrab,        evGrabRsp,     stIdle,     then(&T::answer_ok)},
            {stAnalyse,     evTrans,       stIdle},
            {stStartFilter, evTrans,       stIdle,     when(&T::filter_error), then(&T::finish)},
            {stStartFilter, evTrans,       stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class lies in an unnamed namespace, so this object is how the rest of the program reaches
// it.
const vorn::ApplClass class_bcanalyse = vorn::applclass<bcanalyse>("bcanalyse");
