/*
 * Takes measurements, keeps a bounded history and running counts, and turns warnings and errors
 * into an overlay, a thumbnail and an album entry whose pictures go to an external store.
 * spDovResult_store does the immediate part: record, count, draw, notify and answer. It then
 * raises evNewImage, and the state machine does the rest in steps: build the entry, delete the
 * displaced picture, store the new one, send the album to its clients. Both parts share the
 * results list and the image fields, so the newest result must be the one whose images are held
 * when stPrepareOverlay is entered.
 */
#include "ifaces/dov_ifc/idovresult.hpp"
#include "ifaces/dov_ifc/iimagealbum.hpp"
#include "ifaces/dov_ifc/image/error_functions.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/images/geometry.hpp"
#include "platform/vorn/interfaces/iresult.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/clients/client_record.hpp"
#include "plugins/dov_plugin/results/grading.hpp"
#include "plugins/dov_plugin/tables.hpp"

#include <ctime>
#include <deque>
#include <map>
#include <set>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;
namespace Album = tables::ImageAlbum;
namespace Data = tables::AlbumData;

/// One attached client of the album.
using imagealbumclt = ClientRecord<Mrcrd>;

/// Collects the sheet inspection's results: a bounded list of the latest, counts by grade, the last correlation on
/// the panel, and for every warning or error an overlay with a thumbnail at the front of a bounded album, whose
/// pictures go to a data store. Clients ask for results and counts through `iresult` and follow the album.
class dovresult : public vorn::applobjct {
    // stClear and stOperational are children of stRscReady, and the last four states are children
    // of stOperational, so leaving the operational part from one of those four also runs
    // leave_stOperational.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stClear,
        stOperational,
        stIdle,
        stPrepareOverlay,
        stDeletePict,
        stNotifyOverlay
    };
    // evAlbumDataRsp ends the waits in stClear, stDeletePict and stNotifyOverlay and does not say
    // which request it answers, so no second store request may be sent while one is pending.
    enum Event { evAlbumDataRsp, evNewImage };

    Port<idovresult::Server> spDovResult{this, "spDovResult", {.store = on(&dovresult::spDovResult_store)}};
    // A detach or an abort drops the client without an answer, while an explicit unregister goes
    // through the handler that also responds.
    Port<iresult::Server> spResult{this,
                                   "spResult",
                                   {.detach = on(&dovresult::spResult_unregister),
                                    .abort = on(&dovresult::spResult_unregister),
                                    .getMode = on(&dovresult::spResult_getMode),
                                    .getResult = on(&dovresult::spResult_getResult),
                                    .register_ = on(&dovresult::spResult_register),
                                    .unregister = on(&dovresult::spResult_unregister_request),
                                    .results_query = on(&dovresult::spResult_results_query),
                                    .stats_query = on(&dovresult::spResult_stats_query)}};
    // The overlay and its source key are read on demand; cbImage in enter_stPrepareOverlay tells
    // clients that there is a new pair to fetch.
    Port<iimagesvr::Server> spOverlay{
        this, "spOverlay", {.getImage = [this] { return overlay; }, .getSrckey = [this] { return srcKey; }}};
    Port<iimagealbum::Server> spAlbum{this,
                                      "spAlbum",
                                      {.detach = [this](const cltpctxt& client) { albumClients.erase(client); },
                                       .register_ = on(&dovresult::spAlbum_register),
                                       .unregister = on(&dovresult::spAlbum_unregister)}};
    Port<idatamap::Client> scpAlbumData{
        this, "scpAlbumData", required, {.cbRespond = on(&dovresult::scpAlbumData_cbRespond)}};
    // The minimum of 1 matters: with 0, the trimming loop in enter_stPrepareOverlay would still
    // hold for an empty album and never end.
    Attr<int16_t> AlbumSize{this, "AlbumSize", {.init = 50, .min = 1, .max = 1000}};
    // The minimum of 1 guarantees that the entry just pushed survives the trimming in
    // spDovResult_store, so that results.back() is valid in enter_stPrepareOverlay.
    Attr<int16_t> ListSize{this, "ListSize", {.init = 5000, .min = 1, .max = 32000}};
    Attr<double> SheetW{this, "SheetW", {.init = 500.0, .min = 0, .max = 99999}}; // declared; not used here
    Attr<double> SheetH{this, "SheetH", {.init = 800.0, .min = 0, .max = 99999}};
    Attr<int16_t> OutlineMargin{this, "OutlineMargin", {.init = 10, .min = 1, .max = 25}}; // pixels
    Attr<int16_t> OutlineWidth{this, "OutlineWidth", {.init = 1, .min = 1, .max = 10}};    // pixels
    // Both tolerances are read at each grading. A change therefore affects later measurements and
    // queries by rectangle, but not the running counts or the status already written to the album.
    Attr<double> WrnTol{this, "WrnTol", {.init = 20.0, .min = 0, .max = 100}};
    Attr<double> ErrTol{this, "ErrTol", {.init = 10.0, .min = 0, .max = 100}};
    Attr<int16_t> ThumbWidth{this, "ThumbWidth", {.init = 100, .min = 1, .max = 500}};
    Attr<int16_t> ThumbHeight{this, "ThumbHeight", {.init = 75, .min = 1, .max = 500}};
    Attr<bool> CropThumb{this, "CropThumb"};
    vorn::StrDisplay OkValDspIf{this, "OkValDspIf", {.onGetValue = [this] { return shown("OkValDspIf", ok); }}};
    vorn::StrDisplay WrnValDspIf{this, "WrnValDspIf", {.onGetValue = [this] { return shown("WrnValDspIf", wrn); }}};
    vorn::StrDisplay ErrValDspIf{this, "ErrValDspIf", {.onGetValue = [this] { return shown("ErrValDspIf", err); }}};
    vorn::StrDisplay XCorrDspIf{this, "XCorrDspIf", {.onGetValue = [this] { return shown("XCorrDspIf", corr.x); }}};
    // The sign is turned for the panel only: a stored y of 2.5 is shown as -2.5, while corr and
    // the stored record keep the original value.
    vorn::StrDisplay YCorrDspIf{this, "YCorrDspIf", {.onGetValue = [this] { return shown("YCorrDspIf", -corr.y); }}};
    vorn::StrDisplay CorrOkDspIf{this, "CorrOkDspIf", {.onGetValue = on(&dovresult::CorrOkDspIf_onGetValue)}};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts}; // only its changes count

    std::deque<dovresultmeasure> results; ///< oldest first, without images
    // Running counts since the last stClear; they do not go down when old entries drop out of
    // results.
    int32_t ok = 0, wrn = 0, err = 0, lrn = 0;
    int16_t mode = 0;
    // errorImage and labelImage hold the pictures of the last flawed measurement until
    // enter_stPrepareOverlay has copied them into albumData; overlay and thumbnail stay until the
    // next successful drawing or stClear.
    vorn::image errorImage, labelImage, overlay, thumbnail;
    Str srcKey; ///< of the last warning or error
    vorn::Dpnt corr;
    // False when the last measurement carried the noCorrelation mark; corr is then zero, so this
    // flag is what tells a missing correlation from a real zero.
    bool corrValid = true;
    std::set<cltpctxt> resultClients; ///< those that get the details of warnings and errors
    std::map<cltpctxt, imagealbumclt> albumClients;
    Mrcrd album{tables::rdfImageAlbum()}; ///< newest first
    // Key of the last picture; it is incremented before use, so the first picture after a clear
    // gets key 0.
    int32_t pictureCounter = -1;
    // Key of the picture pushed out of the full album, or -1 when there is none;
    // has_pictureToDelete tests for this.
    int32_t pictureToDelete = -1;
    int16_t albumDataStatus = 0;
    // The row for the store, built in stPrepareOverlay and sent in stNotifyOverlay, because the
    // deletion of an old picture may come in between.
    Mrcrd albumData{tables::rdfAlbumData()};
    uint32_t timing = 0; ///< ms, framework clock

    template <class T>
    Str shown(std::string_view element, T value) const {
        diagn(std::is_integral_v<T> ? ".%s_onGetValue(): %ld\n" : ".%s_onGetValue(): %lf\n", element, value);
        return fmt::format("{}", value);
    }

    Str CorrOkDspIf_onGetValue() const {
        diagn(".CorrOkDspIf_onGetValue(): %d\n", corrValid);
        return corrValid ? "OK" : "NOK";
    }

    // The displays fetch their values through onGetValue, so this must run after the counts or the
    // correlation have changed, not before.
    void refreshDisplays() {
        for (vorn::StrDisplay* display :
             {&OkValDspIf, &WrnValDspIf, &ErrValDspIf, &XCorrDspIf, &YCorrDspIf, &CorrOkDspIf})
            display->update();
    }

    // Compares the values about to take effect, so both sizes can be changed together. The
    // defaults, 5000 and 50, pass; an album larger than the result list is refused.
    bool attr_check() override { return ListSize.next() >= AlbumSize.next(); }

    // The measurement is recorded and counted before the drawing is tried. When the drawing fails,
    // the client gets -1, and neither cbResult nor evNewImage follows, but the result and its
    // count stay.
    void spDovResult_store(const cltpctxt& client, const dovresultmeasure& measure) {
        diagn(".spDovResult_store(): %f\n", measure.Rating);
        diagn(".dovresult_extend_ResultList()\n");
        dovresultmeasure entry = measure;
        // The history can reach 32000 entries, so the pictures are dropped from the copy; the
        // drawing below uses the caller's measure, which still has them.
        entry.LabelImg.clear();
        entry.ErrorImg.clear();
        // The time of arrival replaces the timestamp that came with the measurement.
        entry.Timestamp = int32_t(std::time(nullptr));
        results.push_back(std::move(entry));
        while (std::ssize(results) > *ListSize)
            results.pop_front();

        const Grade graded = grade(measure, *WrnTol, *ErrTol);
        count(graded);
        const bool none = measure.Correlation == dovresultmeasure::noCorrelation;
        corr = none ? vorn::Dpnt{} : measure.Correlation;
        corrValid = !none;
        refreshDisplays();
        // Clients hear of a mode only when it differs from the last one. As the start value is 0,
        // a first measurement in mode 0 causes no call.
        if (measure.Mode != mode) {
            mode = measure.Mode;
            spResult.cbMode();
        }
        const bool flawed = graded == Grade::Warning || graded == Grade::Error;
        if (flawed && !prepareImages(measure))
            return client.respond(-1);
        spResult.cbResult();
        client.respond(0);
        // Raised last, when the images, srcKey and the newest result belong together;
        // enter_stPrepareOverlay reads all of them.
        if (flawed)
            fsm_event(evNewImage);
    }

    void count(Grade graded) {
        switch (graded) {
        case Grade::Learn: ++lrn; break;
        case Grade::Error: ++err; break;
        case Grade::Warning: ++wrn; break;
        case Grade::Ok: ++ok; break;
        // Such a result stays in the list but raises no count.
        case Grade::None: break;
        }
    }

    /// The details to the result clients, the overlay and the thumbnail. False when they cannot be drawn.
    bool prepareImages(const dovresultmeasure& measure) {
        const uint32_t start = vorn::platform_getclock();
        Mrcrd detail(iresult::rdfDetail());
        detail.append()
            .set(iresult::Detail::ErrorImg, measure.ErrorImg)
            .set(iresult::Detail::LabelImg, measure.LabelImg)
            .set(iresult::Detail::PosId, measure.PosId)
            .set(iresult::Detail::Rating, measure.Rating);
        // The details go out before the drawing, so registered clients get them even when the
        // drawing then fails.
        for (const cltpctxt& client : resultClients) {
            diagn(".globalset_copyDovDataToClientBuf() globalsetclt buffer found \n");
            spResult.cbDetail(client, detail);
        }
        srcKey = measure.SrcKey;
        errorImage = measure.ErrorImg;
        labelImage = measure.LabelImg;
        const vorn::Lpnt margin{*OutlineMargin, *OutlineMargin}, width{*OutlineWidth, *OutlineWidth};
        // Drawn into a local image first, so that a failure leaves the previous overlay in place;
        // the thumbnail is handled in the same way.
        vorn::image drawn;
        if (!dovimgfunc::draw_error(errorImage, labelImage, {}, margin, width, drawn))
            return false;
        overlay = drawn;
        vorn::image thumb(vorn::ImageKind::Bgr, *ThumbWidth, *ThumbHeight);
        // With CropThumb the thumbnail shows a cutout around the error, drawn anew from the source
        // images; otherwise it is the whole overlay scaled to the thumbnail size. Having no cutout
        // rectangle counts as a failure.
        if (*CropThumb) {
            const auto clip = dovimgfunc::find_error_cliprect(labelImage, *ThumbWidth, *ThumbHeight);
            if (!clip || !dovimgfunc::draw_error(errorImage, labelImage, *clip, margin, width, thumb))
                return false;
        } else {
            vorn::rgbzoomop zoom;
            if (vorn::image_filter(zoom, overlay, {}, thumb) < 0)
                return false;
        }
        thumbnail = thumb;
        diagn(".->dovresult_fill_images: %lu\n", vorn::platform_getclock() - start);
        return true;
    }

    std::optional<int16_t> spResult_getMode() const {
        diagn(".spResult_getMode() mod=%d\n", mode);
        return mode;
    }

    // Gives the latest entry whatever its mode or grade, and an empty optional while nothing has
    // been stored since the last clear.
    std::optional<iresult::Result> spResult_getResult() const {
        if (results.empty()) {
            diagn(".spResult_getResult() failed: no results\n");
            return {};
        }
        const dovresultmeasure& newest = results.back();
        const vorn::Drect& r = newest.SheetRect;
        diagn(".spResult_getResult() res=%6.2f (%f,%f,%f,%f)\n", newest.Rating, r.x0, r.y0, r.x1, r.y1);
        return iresult::Result{r, newest.Rating};
    }

    // The set is keyed by the client's context, so a repeated registration changes nothing and is
    // answered with 0 as well.
    void spResult_register(const cltpctxt& client) {
        resultClients.insert(client.context());
        client.respond(0);
    }

    void spResult_unregister(const cltpctxt& client) { resultClients.erase(client.context()); }

    void spResult_unregister_request(const cltpctxt& client) {
        spResult_unregister(client);
        client.respond(0);
    }

    void spResult_results_query(const cltpctxt& client, const vorn::Drect& rect, const vorn::Out<Mrcrd>& list) {
        // The number of rows in the client's list is the limit for the answer: with 10 rows it
        // gets at most the 10 newest matches, and with an empty list none.
        const size_t room = list.peek().size();
        Mrcrd found(iresult::rdfRes());
        // Walks from the newest entry back, so the ratings come newest first. Only results of mode
        // 2 are given out.
        for (auto result = results.rbegin(); result != results.rend() && found.size() < room; ++result)
            if (result->Mode == 2 && matches(result->SheetRect, rect))
                found.append().set(iresult::Res::Res, result->Rating);
        diagn(".spResult_results_query(%f,%f,%f,%f): %ld results\n", rect.x0, rect.y0, rect.x1, rect.y1, found.size());
        *list = std::move(found);
        client.respond(0);
    }

    void spResult_stats_query(const cltpctxt& client, const vorn::Drect& rect) {
        int32_t counts[5] = {};
        // An all-zero rectangle asks for the running totals, which include results that have
        // already left the list. Another rectangle regrades the kept entries with the present
        // tolerances. After 6000 measurements with a ListSize of 5000, the totals cover 6000 and a
        // rectangle at most 5000.
        if (rect == vorn::Drect{}) {
            counts[int(Grade::Ok)] = ok;
            counts[int(Grade::Warning)] = wrn;
            counts[int(Grade::Error)] = err;
            counts[int(Grade::Learn)] = lrn;
        } else {
            for (const dovresultmeasure& result : results)
                if (matches(result.SheetRect, rect))
                    ++counts[int(grade(result, *WrnTol, *ErrTol))];
        }
        const int32_t o = counts[int(Grade::Ok)], w = counts[int(Grade::Warning)], e = counts[int(Grade::Error)],
                      l = counts[int(Grade::Learn)];
        diagn(".spResult_stats_query(%f,%f,%f,%f): ok=%ld wrn=%ld err=%ld lrn=%ld\n", rect.x0, rect.y0, rect.x1,
              rect.y1, o, w, e, l);
        iresult::Server::stats_query_respond(client, o, w, e, l);
    }

    void spAlbum_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& list) {
        imagealbumclt& record = albumClients[client.context()];
        // A registration that is not refused fills the client's buffer with the present album at
        // once, so the client need not wait for the next change.
        const Registration registration = record.register_(list);
        if (registration != Registration::Refused)
            *record.get() = album;
        client.respond(answerOf(registration));
    }

    void spAlbum_unregister(const cltpctxt& client) {
        imagealbumclt& record = albumClients[client.context()];
        if (!record.get())
            return client.respond(-1);
        record.unregister();
        client.respond(0);
    }

    // The event is raised whatever the status, so a failed request moves the state machine on just
    // as a successful one does.
    void scpAlbumData_cbRespond(int16_t status) {
        albumDataStatus = status;
        diagn(".scpAlbumData_cbRespond(): %d time=%lu\n", status, vorn::platform_getclock() - timing);
        fsm_event(evAlbumDataRsp);
    }

    /// Sends a request to the album store; one that cannot leave counts as answered.
    void askAlbumData(int sent) {
        timing = vorn::platform_getclock();
        // No answer will come for a request that was not sent. Without this call the state machine
        // would stay in the waiting state for good.
        if (sent < 0)
            scpAlbumData_cbRespond(-1);
    }

    void enter_stClear() {
        diagn(".enter_stClear()\n");
        results.clear();
        ok = wrn = err = lrn = 0;
        mode = 0;
        errorImage.clear();
        labelImage.clear();
        overlay.clear();
        thumbnail.clear();
        srcKey.clear();
        corr = {};
        corrValid = true;
        refreshDisplays();
        // The keys start again at 0, which is why the store is told to erase everything below,
        // before new pictures arrive under the same keys.
        pictureCounter = pictureToDelete = -1;
        album = Mrcrd(tables::rdfImageAlbum());
        // stOperational is entered only after the answer to this request.
        askAlbumData(scpAlbumData.eraseAll());
    }

    void enter_stOperational() { svrp_open(); }

    void leave_stOperational() {
        svrp_close();
        // stClear waits for the same evAlbumDataRsp, so a late answer to an old request could be
        // taken for the end of its eraseAll.
        scpAlbumData.abort();
    }

    void enter_stPrepareOverlay() {
        spOverlay.cbImage();
        const int32_t picture = ++pictureCounter;
        // The key of the oldest entry must be read before the loop erases its row. With an
        // AlbumSize of 50, the pictures 0 to 49 fill the album; picture 50 finds it full, so key 0
        // is noted for deletion and its row is removed.
        const bool full = std::ssize(album) >= *AlbumSize;
        pictureToDelete = full ? album.get(album.size() - 1, Album::Pict) : -1;
        // Trims to one below AlbumSize, because the new entry is inserted right after.
        while (std::ssize(album) >= *AlbumSize)
            album.erase(album.size() - 1);
        // The history entry supplies the figures and the member images the pictures, as the entry
        // itself was stored without them.
        const dovresultmeasure& newest = results.back();
        const int16_t status = albumStatus(newest.Rating, *WrnTol, *ErrTol);
        // Row 0 is the newest, which leaves the oldest at the end, where the trimming above takes
        // it.
        album.insert(0)
            .set(Album::Pict, picture)
            .set(Album::PosId, newest.PosId)
            .set(Album::SheetRect, newest.SheetRect)
            .set(Album::SrcKey, newest.SrcKey)
            .set(Album::Status, status)
            .set(Album::Timestamp, uint32_t(newest.Timestamp))
            .set(Album::Thumbnail, thumbnail);
        albumData = Mrcrd(tables::rdfAlbumData());
        // KeyId is the same number as Pict in the album row; the later erase relies on this match
        // to find the stored pictures.
        albumData.append()
            .set(Data::KeyId, picture)
            .set(Data::Image, labelImage)
            .set(Data::ImageMaster, errorImage)
            .set(Data::Thumbnail, thumbnail)
            .set(Data::PosId, newest.PosId)
            .set(Data::SheetRect, newest.SheetRect)
            .set(Data::Status, status)
            .set(Data::Correlation, newest.Correlation)
            .set(Data::CorrQuality, newest.CorrQuality)
            .set(Data::LuminanceQuot, newest.LuminanceQuot)
            .set(Data::Timestamp, uint32_t(newest.Timestamp));
        // albumData has taken the images over by now, so the members need not hold them until the
        // next flawed measurement.
        labelImage.clear();
        errorImage.clear();
    }

    bool has_pictureToDelete() const { return pictureToDelete >= 0; }

    void enter_stDeletePict() { askAlbumData(scpAlbumData.erase(pictureToDelete)); }

    void enter_stNotifyOverlay() {
        // Leaves an empty record behind, so the pictures are not kept in the member after the
        // request.
        const Mrcrd rows = std::exchange(albumData, Mrcrd(tables::rdfAlbumData()));
        askAlbumData(scpAlbumData.store(rows));
    }

    // Runs once the store has answered, so clients learn of a new entry after its pictures were
    // sent there. Each buffer is filled before its client is called; records without a buffer are
    // skipped.
    void send_album() {
        diagn(".dovresult_send_album(): %lu\n", vorn::platform_getclock() - timing);
        for (auto& [client, record] : albumClients)
            if (Mrcrd* list = record.get()) {
                *list = album;
                spAlbum.cbAlbumChange(client);
            }
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dovresult;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stClear, .entry = traceEntry, .exit = traceExit}), rowsOf<S>({
            {stClear,          stRscReady,    leaf,             &T::enter_stClear},
            {stOperational,    stRscReady,    initial(stIdle),  &T::enter_stOperational,    &T::leave_stOperational},
            {stIdle,           stOperational, leaf,             &T::run,                    &T::halt},
            {stPrepareOverlay, stOperational, leaf,             &T::enter_stPrepareOverlay},
            {stDeletePict,     stOperational, leaf,             &T::enter_stDeletePict},
            {stNotifyOverlay,  stOperational, leaf,             &T::enter_stNotifyOverlay},
        }));
        // The two evTrans rows of stPrepareOverlay form a choice: the guarded one goes by way of
        // the deletion when a picture was pushed out, the other goes straight to storing.
        // evNewImage has a row only for stIdle, so an album update runs to its end before the next
        // one starts.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,       evRscChange,    stRscReady},
            {stClear,          evAlbumDataRsp, stOperational},
            {stIdle,           evNewImage,     stPrepareOverlay},
            {stPrepareOverlay, evTrans,        stDeletePict,    when(&T::has_pictureToDelete)},
            {stPrepareOverlay, evTrans,        stNotifyOverlay},
            {stDeletePict,     evAlbumDataRsp, stNotifyOverlay},
            {stNotifyOverlay,  evAlbumDataRsp, stIdle,          then(&T::send_album)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dovresult = vorn::applclass<dovresult>("dovresult");
