/*
 * Translates between clients that name camera positions by text key and a position server that
 * numbers them. Start-up registers the main and the quick list, reads the key of each listed
 * number and then opens the server port; later changes of the main list add and remove keys. A
 * request leaves its client in `pending` and its number in `curPosId`, runs from `stIdle` through
 * the read, erase or save states, and is answered on the way to `stCheck`, where numbers listed
 * meanwhile are loaded before `stIdle` returns. Some guards of the transition table also do work,
 * so their order matters.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "ifaces/vistral_ifc/iposdata.hpp"
#include "ifaces/vistral_ifc/iposstore.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/port_attributes.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/coordination/reply.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

#include <algorithm>
#include <deque>
#include <optional>

namespace {

using namespace vistral::list_words;
using vorn::Mstr;
namespace Dscr = iposdata::DscrDef;

/// The adapter's layouts of a position's data, as the position server fills them by column name.
namespace CamDataDef {
constexpr vorn::Field<Str> SrcKey{"SrcKey"};
constexpr vorn::Field<vorn::Drect> CamRect{"CamRect"};
constexpr vorn::Field<Str> PrintSide{"PrintSide"};
constexpr vorn::Field<double> Iris{"Iris"};
} // namespace CamDataDef
namespace FlashDataDef {
constexpr vorn::Field<Str> Name{"Name"};
constexpr vorn::Field<double> Intensity{"Intensity"};
// Ties a flash to its camera, because the flashes of all cameras of a position are one flat list.
constexpr vorn::Field<Str> SrcKey{"SrcKey"};
} // namespace FlashDataDef
namespace ViewDef = iposdata::ViewBuf;
namespace PictureDef {
constexpr vorn::Field<Str> SrcKey{"SrcKey"};
constexpr vorn::Field<Str> CamName{"CamName"};
constexpr vorn::Field<vorn::image> Pict{"Pict"};
} // namespace PictureDef

Mrcrd cameraList() {
    return Mrcrd({CamDataDef::SrcKey, CamDataDef::CamRect, CamDataDef::PrintSide, CamDataDef::Iris});
}
Mrcrd flashList() {
    return Mrcrd({FlashDataDef::Name, FlashDataDef::Intensity, FlashDataDef::SrcKey});
}
Mrcrd pictureList() {
    return Mrcrd({PictureDef::SrcKey, PictureDef::CamName, PictureDef::Pict});
}

/// What the adapter knows of one listed position.
struct qposadaptdscr {
    // `positionOf` treats a descriptor with -1 here as having no position.
    std::int32_t posId = 0;
    Str posKey; ///< empty until its descriptor was read, or when it has none
};

/// Serves the stored camera positions by their text key: it follows the main list of position numbers, reads each
/// listed position's key, and turns saves, loads and erases by key into requests by number.
class qposadapt : public vorn::applobjct {
    // `stLoadPosKey` and `stReloadPosKey` both run `load_poskey`: the first before clients are let
    // in, where a failed read leads to `stFailure`, the second later, where the failed position is
    // skipped. `stCheck` and `stSaveWait` have no entry action: the one moves on by `evTrans`, the
    // other waits for the outcome of a store.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stRegMainList,
        stRegQuickList,
        stOperational,
        stIdle,
        stReloadPosKey,
        stCheck,
        stSave,
        stSaveWait,
        stErase,
        stReadImg,
        stReadData,
        stLoadPosKey,
        stFailure
    };
    // `evReadData`, `evReadImg`, `evSave` and `evErase` have rows in `stIdle` only, so the state
    // machine works on one request at a time.
    enum Event {
        evMainListRsp = vorn::firstClassEvent,
        evQuickListRsp,
        evPosRsp,
        evReadData,
        evReadImg,
        evSave,
        evErase,
        evMainListChg,
        evStoreOk,
        evStoreFault
    };

    // The key list is answered straight from `keys`, without the state machine. Loads, saves and
    // erases that have something to do post an event and are answered later through `pending`.
    Port<iposstore::Server> spStore{this,
                                    "spStore",
                                    {.detach = on(&qposadapt::spStore_abort),
                                     .abort = on(&qposadapt::spStore_abort),
                                     .getPoslist = [this] { return keys; },
                                     .load_posdata = on(&qposadapt::spStore_load_posdata),
                                     .load_posimg = on(&qposadapt::spStore_load_posimg),
                                     .save = on(&qposadapt::spStore_save),
                                     .erase = on(&qposadapt::spStore_erase)}};
    // A store reports in two steps: `cbRespond` for the request itself, then `cbStoreOk` or
    // `cbStoreFault` for its outcome. The next row of a save is therefore started from
    // `stSaveWait` and not on `evPosRsp`.
    Port<iposdata::Client> scpPosData{this,
                                      "scpPosData",
                                      required,
                                      {.cbRespond = [this](std::int16_t s) { posReply(s); },
                                       .cbStoreOk =
                                           [this] {
                                               diagn(".scpPosData_cbStoreOk()\n");
                                               fsm_event(evStoreOk);
                                           },
                                       .cbStoreFault =
                                           [this] {
                                               diagn(".scpPosData_cbStoreFault()\n");
                                               fsm_event(evStoreFault);
                                           }}};
    // A change of this list is only traced; the keys depend on the main list alone.
    Port<ilistdata::Client> scpQuickList{this,
                                         "scpQuickList",
                                         required,
                                         {.cbRespond = [this](std::int16_t s) { quickReply(s); },
                                          .cbListChange = [this] { diagn(".scpQuickList_cbListChange() \n"); }}};
    Port<ilistdata::Client> scpMainList{this,
                                        "scpMainList",
                                        required,
                                        {.cbRespond = [this](std::int16_t s) { mainReply(s); },
                                         .cbListChange =
                                             [this] {
                                                 diagn(".scpMainList_cbListChange() \n");
                                                 process_mainlistchg();
                                             }}};

    Mrcrd mainList{ilistdata::rdfIdxValList()}, quickList{ilistdata::rdfIdxValList()};
    // `curPosId` is the position in work, whether a key load, a request or a save row put it
    // there. Each overwrites the one before, so these must take turns.
    std::int32_t curPosId = 0, newPosId = 0;
    // The key a read was asked for, kept for its answer.
    Str curKey;
    Mrcrd dscrList{iposdata::rdfDscrDef()};
    // The main list as `process_mainlistchg` last saw it; comparing it with `mainList` shows what
    // changed.
    Mrcrd previousMain{ilistdata::rdfIdxValList()};
    Mstr keys;
    std::vector<qposadaptdscr> descriptors; ///< in the order of creation
    // Numbers whose key is still to be read. The one being read has already been taken out, so an
    // empty queue does not mean that no read is running.
    std::deque<std::int32_t> loadQueue;
    // Tells `stCheck` that numbers were queued while a state without a row for `evMainListChg` was
    // active. It can stay true after a running load has emptied the queue, which is why
    // `check_mainlistchg` asks the queue as well.
    bool mainListChanged = false;
    // Working lists shared by both directions: `prep_savedata` fills them for `store_data`, and
    // `query_data` fills them for the reads. They are members because the results are used on the
    // answer event, after the method that sent the query has returned.
    Mrcrd cameras = cameraList(), flashes = flashList(), views{iposdata::rdfViewBuf()}, pictures = pictureList();
    Mrcrd thumbnails{iposdata::rdfThumbBuf()};
    Mrcrd saveList;
    // The client whose request is in work. It is also empty when that client aborted; the work
    // then runs to its end and the answer is dropped.
    std::optional<cltpctxt> pending;
    std::size_t saveIndex = 0;
    // `saveError` remembers a refused row until the final answer. `mustSave` also tells `stErase`
    // whether the erase makes room for a store or is a request of its own.
    bool saveError = false, mustErase = false, mustSave = false;
    vistral::Reply posReply{*this, evPosRsp, "scpPosData"};
    vistral::Reply quickReply{*this, evQuickListRsp, "scpQuickList"};
    vistral::Reply mainReply{*this, evMainListRsp, "scpMainList"};

    /// The listed position of that key, if it has one.
    std::optional<std::int32_t> positionOf(const Mstr& requested) const {
        if (requested.empty())
            return std::nullopt;
        // Only the first requested key is looked up; further ones are ignored.
        const auto found = std::ranges::find(descriptors, requested.front(), &qposadaptdscr::posKey);
        if (found == descriptors.end() || found->posId == -1)
            return std::nullopt;
        return found->posId;
    }

    // The slot is emptied before the client is called, so a request is answered once and the slot
    // is already free while the answer runs.
    void answer(int status) {
        if (pending)
            std::exchange(pending, std::nullopt)->respond(status);
    }

    // Requests.

    void spStore_abort(const cltpctxt& client) {
        // The position server is not told: an erase or store already begun goes on without anyone
        // to answer.
        if (pending && *pending == client)
            pending.reset();
    }

    void spStore_load_posdata(const cltpctxt& client, const Mstr& requested) {
        diagn(".spStore_load_posdata() list=%s\n", vorn::toText(requested));
        const auto position = positionOf(requested);
        // An unknown key is answered with a list without rows, not with a failure, and the state
        // machine is left alone.
        if (!position)
            return iposstore::Server::load_posdata_respond(client, Mrcrd(iposstore::rdfPosdata()));
        curPosId = *position;
        curKey = requested.front();
        pending = client;
        fsm_event(evReadData);
    }

    void spStore_load_posimg(const cltpctxt& client, const Mstr& requested) {
        diagn(".spStore_load_imgdata() list=%s\n", vorn::toText(requested));
        const auto position = positionOf(requested);
        if (!position)
            return iposstore::Server::load_posimg_respond(client, Mrcrd(iposstore::rdfPosimg()));
        curPosId = *position;
        curKey = requested.front();
        pending = client;
        fsm_event(evReadImg);
    }

    void spStore_save(const cltpctxt& client, const Mrcrd& rows) {
        diagn(".spStore_save() size=%d\n", rows.size());
        if (rows.empty()) {
            diagn(".spStore_save() EMPTY\n");
            return client.respond(0);
        }
        saveIndex = 0;
        saveError = false;
        saveList = rows;
        // The first row is prepared before the request is accepted, so a bad one is answered with
        // -1 at once. Later rows are prepared in `check_more_erase`, where a bad one is skipped.
        if (!prep_savedata()) {
            diagn(".spStore_save() FAILURE\n");
            return client.respond(-1);
        }
        diagn(".spStore_save() working\n");
        pending = client;
        fsm_event(evSave);
    }

    void spStore_erase(const cltpctxt& client, const Mstr& requested) {
        diagn(".spStore_erase() list=%s\n", vorn::toText(requested));
        const auto position = positionOf(requested);
        // Nothing to erase is reported as success.
        if (!position)
            return client.respond(0);
        curPosId = *position;
        pending = client;
        fsm_event(evErase);
    }

    // The main list and the keys.

    static Str joined(const std::vector<std::int32_t>& ids) {
        Str text;
        for (const std::int32_t id : ids)
            text += (text.empty() ? "" : ",") + std::to_string(id);
        return text;
    }

    static std::vector<std::int32_t> idsOf(const Mrcrd& list) { return list.column(Element::Value); }

    // Compares the last list with the present one: with 3 and 5 before and 5 and 8 now, 8 is added
    // and 3 removed, while 5 keeps its descriptor and key. A number listed twice counts once.
    // Clients hear of removed keys at once, but of added ones when `keys_done` runs after they
    // were read.
    void process_mainlistchg() {
        const auto before = idsOf(previousMain), now = idsOf(mainList);
        std::vector<std::int32_t> added, removed;
        for (const std::int32_t id : now)
            if (std::ranges::find(before, id) == before.end() && std::ranges::find(added, id) == added.end())
                added.push_back(id);
        for (const std::int32_t id : before)
            if (std::ranges::find(now, id) == now.end() && std::ranges::find(removed, id) == removed.end())
                removed.push_back(id);
        diagn(".qposadapt_process_mainlistchg posids: add=%s rem=%s\n", joined(added), joined(removed));
        diagn(".qposadapt_process_mainlistchg oldlist=%s\n", vorn::toText(keys));

        bool keysChanged = false;
        for (const std::int32_t id : removed) {
            const auto found = std::ranges::find(descriptors, id, &qposadaptdscr::posId);
            if (found == descriptors.end())
                continue;
            if (!found->posKey.empty()) {
                const auto key = std::ranges::find(keys, found->posKey);
                if (key != keys.end()) {
                    keys.erase(key);
                    keysChanged = true;
                }
            }
            // A removed number needs no read any more. If its read is already running,
            // `check_more_keyload` finds no descriptor and drops the key.
            std::erase(loadQueue, id);
            descriptors.erase(found);
        }
        diagn(".qposadapt_process_mainlistchg newlist=%s\n", vorn::toText(keys));

        // Taken after the removals and before the additions, so the event is posted only when the
        // queue goes from empty to filled. If numbers were waiting already, the load that works
        // through them takes the new ones too.
        const bool wasEmpty = loadQueue.empty();
        for (const std::int32_t id : added) {
            diagn(".qposadapt_add_dscr posid=%d\n", id);
            descriptors.push_back({id, ""});
            loadQueue.push_back(id);
        }
        previousMain = mainList;
        if (keysChanged)
            spStore.cbPoslist();
        if (wasEmpty && !loadQueue.empty()) {
            mainListChanged = true;
            fsm_event(evMainListChg);
        }
    }

    // Run after a new registration. The empty previous list makes each listed number an added one,
    // so that all keys are queued for reading.
    void set_mainlist() {
        loadQueue.clear();
        descriptors.clear();
        previousMain.clear();
        mainListChanged = false;
        process_mainlistchg();
    }

    // Moves the next number into `curPosId` for `load_poskey`. False means that the queue is empty
    // and `curPosId` is unchanged.
    bool takeFromQueue() {
        const bool taken = !loadQueue.empty();
        if (taken) {
            curPosId = loadQueue.front();
            loadQueue.pop_front();
        }
        diagn(".check_prep_keyload ret=%d\n", taken);
        return taken;
    }

    bool check_prep_keyload() { return takeFromQueue(); }
    // The flag is cleared whether or not a number is left. If a running load has already drained
    // the queue, the result is false and `stCheck` goes on to `stIdle`.
    bool check_mainlistchg() { return std::exchange(mainListChanged, false) && takeFromQueue(); }
    void reset_chgflag() { mainListChanged = false; }

    void load_poskey() {
        diagn(".qposadapt_load_poskey(): posid=%d\n", curPosId);
        // Emptied first, so that an answer without a row is not taken for the key of the position
        // read before.
        dscrList.clear();
        posReply.sent(scpPosData.query_data(curPosId, {}, {}, {}, {}, {}, &dscrList));
    }

    // A guard with effects: it files the key just read under `curPosId` and then takes the next
    // number, so it must be asked once per answer and after the failure rows. A position without a
    // key keeps its descriptor but does not appear in `keys`.
    bool check_more_keyload() {
        if (!dscrList.empty()) {
            const Str key = dscrList.get(0, Dscr::PosKey);
            const auto found = std::ranges::find(descriptors, curPosId, &qposadaptdscr::posId);
            if (!key.empty() && found != descriptors.end()) {
                keys.push_back(key);
                found->posKey = key;
                diagn(".qposadapt_add_key =%s\n", key);
            }
        }
        return takeFromQueue();
    }

    /// A position whose key cannot be read is passed over; the others are still loaded.
    bool check_failed_more() {
        // False means either no failure or a failure with nothing left to load. The next row of
        // the table tells the two apart by asking `check_posrsp_fail` again.
        if (!check_posrsp_fail())
            return false;
        diagn(".qposadapt_load_poskey(): posid=%d failed\n", curPosId);
        return takeFromQueue();
    }

    void keys_done() {
        spStore.cbPoslist();
        diagn(".qposadapt_keys_done keylist=%s\n", vorn::toText(keys));
    }

    // Saving.

    /// The six lists of the save row at `saveIndex`. A row without sources, flashes or views is refused before
    /// anything is erased: the position server would not take it, and the old position would be lost.
    bool prep_savedata() {
        // The callers make sure that the row exists: `spStore_save` answers an empty list itself,
        // and `check_more_erase` tests the index.
        const auto row = saveList[saveIndex];
        const Str key = row[iposstore::Posdata::PosKey];
        const Mstr usage = row[iposstore::Posdata::Usage];
        diagn(".qposadapt_prep_savedata() idx=%d poskey=%s usage=%s\n", saveIndex, key, vorn::toText(usage));
        const auto position = positionOf({key});
        // A key that is already listed is replaced: its old position is erased first, then the row
        // is stored.
        mustErase = position.has_value();
        if (position)
            curPosId = *position;

        cameras.clear();
        flashes.clear();
        views.clear();
        pictures.clear();
        thumbnails.clear();
        dscrList.clear();
        // Turns the nested row into flat lists. Two sources, one with two flashes and one with a
        // single flash, give two rows in `cameras` and three in `flashes`, each flash carrying the
        // `SrcKey` of its source.
        for (const auto source : row[iposstore::Posdata::Source]) {
            cameras.append()
                .set(CamDataDef::SrcKey, source[iposstore::Source::SrcKey])
                .set(CamDataDef::CamRect, source[iposstore::Source::CamRect])
                .set(CamDataDef::PrintSide, source[iposstore::Source::PrintSide])
                .set(CamDataDef::Iris, source[iposstore::Source::Iris]);
            for (const auto flash : source[iposstore::Source::Flash])
                flashes.append()
                    .set(FlashDataDef::Name, flash[iposstore::Flash::Name])
                    .set(FlashDataDef::Intensity, flash[iposstore::Flash::Intensity])
                    .set(FlashDataDef::SrcKey, source[iposstore::Source::SrcKey]);
        }
        for (const auto view : row[iposstore::Posdata::View])
            views.append()
                .set(ViewDef::SrcKey, view[iposstore::View::SrcKey])
                .set(ViewDef::ViewName, view[iposstore::View::ViewName])
                .set(ViewDef::PrevView, view[iposstore::View::PrevView])
                .set(ViewDef::NextView, view[iposstore::View::NextView])
                .set(ViewDef::SrcRect, view[iposstore::View::SrcRect])
                .set(ViewDef::DstRect, view[iposstore::View::DstRect]);
        for (const auto image : row[iposstore::Posdata::Image])
            pictures.append()
                .set(PictureDef::SrcKey, image[iposstore::Image::SrcKey])
                .set(PictureDef::CamName, image[iposstore::Image::CamName])
                .set(PictureDef::Pict, image[iposstore::Image::Image]);
        thumbnails.append().set(iposdata::ThumbBuf::Thumbnail, row[iposstore::Posdata::Thumbnail]);
        dscrList.append().set(Dscr::PosKey, key).set(Dscr::Usage, usage);
        // Flashes are counted over all sources, so one source with a flash is enough; pictures are
        // not required. Both flags are cleared so that no erase or store follows for a refused
        // row.
        if (cameras.empty() || flashes.empty() || views.empty()) {
            diagn(".qposadapt_prep_savedata() FAILURE\n");
            mustErase = mustSave = false;
            return false;
        }
        mustSave = true;
        return true;
    }

    bool check_must_erase() const { return mustErase; }
    bool check_must_save() const { return mustSave; }
    bool check_posrsp_fail() const { return posReply.failed(); }
    bool check_mainlistrsp_fail() const { return mainReply.failed(); }
    bool check_quicklistrsp_fail() const { return quickReply.failed(); }

    // A guard with effects: it moves on to the next usable row. True leads to an erase; false
    // means either a row that can be stored at once, with `mustSave` true, or the end of the list,
    // with `mustSave` false. If the second of three rows is bad, index 1 sets `saveError`, index 2
    // is prepared, and the request ends with -1 even though rows 0 and 2 were stored.
    bool check_more_erase() {
        while (++saveIndex < saveList.size()) {
            if (prep_savedata())
                return mustErase;
            saveError = true;
        }
        return false;
    }

    // `keys` is not changed here; the key goes when the main list no longer shows the number.
    void erase() { posReply.sent(scpPosData.erase_data(curPosId)); }

    void save() {
        // Cleared as soon as the store is sent: after the last row `check_more_erase` prepares
        // nothing, and `check_must_save` must then be false for the save to end.
        mustSave = false;
        newPosId = 0;
        // The new position enters `keys` by way of the main list, once its number is listed there
        // and its key has been read back.
        posReply.sent(scpPosData.store_data(&newPosId, cameras, flashes, views, pictures, thumbnails, dscrList));
    }

    void save_ok() { answer(saveError ? -1 : 0); }
    void erase_ok() { answer(0); }

    // Ends the whole request, so rows after the failed one are not tried. The flags are cleared so
    // that a later plain erase does not go on to `stSave`.
    void fail() {
        mustSave = mustErase = false;
        answer(-1);
    }

    // Reading.

    void readdata() {
        diagn(".qposadapt_readdata(): posid=%d\n", curPosId);
        cameras = cameraList();
        flashes = flashList();
        views.clear();
        thumbnails.clear();
        dscrList.clear();
        // The empty argument stands in the place of the pictures, which `readimg` reads on their
        // own.
        posReply.sent(scpPosData.query_data(curPosId, &cameras, &flashes, &views, {}, &thumbnails, &dscrList));
    }

    void readdata_ok() {
        diagn(".qposadapt_build_readdata()\n");
        // Flashes and the thumbnail may be missing from the answer; the descriptor, the cameras
        // and the views may not.
        if (dscrList.empty() || cameras.empty() || views.empty()) {
            diagn(".qposadapt_build_readdata() FAILURE 1\n");
            return answer(-1);
        }
        Mrcrd sources(iposstore::rdfSource());
        for (const auto camera : cameras) {
            // Undoes the flattening of `prep_savedata`: a camera collects the flashes with its own
            // `SrcKey`, and one without flashes gets an empty list.
            Mrcrd lights(iposstore::rdfFlash());
            for (const auto flash : flashes)
                if (flash[FlashDataDef::SrcKey] == camera[CamDataDef::SrcKey])
                    lights.append()
                        .set(iposstore::Flash::Name, flash[FlashDataDef::Name])
                        .set(iposstore::Flash::Intensity, flash[FlashDataDef::Intensity]);
            sources.append()
                .set(iposstore::Source::SrcKey, camera[CamDataDef::SrcKey])
                .set(iposstore::Source::CamRect, camera[CamDataDef::CamRect])
                .set(iposstore::Source::Iris, camera[CamDataDef::Iris])
                .set(iposstore::Source::PrintSide, camera[CamDataDef::PrintSide])
                .set(iposstore::Source::Flash, lights);
        }
        Mrcrd shown(iposstore::rdfView());
        for (const auto view : views)
            shown.append()
                .set(iposstore::View::SrcKey, view[ViewDef::SrcKey])
                .set(iposstore::View::ViewName, view[ViewDef::ViewName])
                .set(iposstore::View::PrevView, view[ViewDef::PrevView])
                .set(iposstore::View::NextView, view[ViewDef::NextView])
                .set(iposstore::View::SrcRect, view[ViewDef::SrcRect])
                .set(iposstore::View::DstRect, view[ViewDef::DstRect]);
        Mrcrd result(iposstore::rdfPosdata());
        // The image column is left as an empty list; clients get the pictures through
        // `load_posimg`.
        result.append()
            .set(iposstore::Posdata::PosId, curPosId)
            .set(iposstore::Posdata::PosKey, curKey)
            .set(iposstore::Posdata::Usage, dscrList.get(0, Dscr::Usage))
            .set(iposstore::Posdata::Thumbnail,
                 thumbnails.empty() ? vorn::image{} : thumbnails.get(0, iposdata::ThumbBuf::Thumbnail))
            .set(iposstore::Posdata::Source, sources)
            .set(iposstore::Posdata::View, shown)
            .set(iposstore::Posdata::Image, Mrcrd(iposstore::rdfImage()));
        // `answer` carries just a status, so a result with rows goes through the port's own
        // response.
        if (pending)
            iposstore::Server::load_posdata_respond(*std::exchange(pending, std::nullopt), result);
    }

    void readimg() {
        pictures = pictureList();
        posReply.sent(scpPosData.query_data(curPosId, {}, {}, {}, &pictures, {}, {}));
    }

    void readimg_ok() {
        // No pictures is not a failure: the answer then has one row with the key and an empty
        // image list.
        Mrcrd images(iposstore::rdfImage());
        for (const auto picture : pictures)
            images.append()
                .set(iposstore::Image::SrcKey, picture[PictureDef::SrcKey])
                .set(iposstore::Image::CamName, picture[PictureDef::CamName])
                .set(iposstore::Image::Image, picture[PictureDef::Pict]);
        Mrcrd result(iposstore::rdfPosimg());
        result.append().set(iposstore::Posimg::PosKey, curKey).set(iposstore::Posimg::Images, images);
        if (pending)
            iposstore::Server::load_posimg_respond(*std::exchange(pending, std::nullopt), result);
    }

    // Start-up.

    void enter_stRscReady() { diagn(".qposadapt_enter_stRscReady\n"); }
    // `mainList` is handed over by address; it is read when the registration is answered and again
    // at each `cbListChange`.
    void reg_mainlist() { mainReply.sent(scpMainList.register_(&mainList)); }
    void reg_quicklist() { quickReply.sent(scpQuickList.register_(&quickList)); }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        // Opened after the keys were read, so that clients do not meet a key list still being
        // built at start-up.
        svrp_open();
    }

    // A waiting client gets no answer from here, as `pending` is just dropped. `descriptors` and
    // `loadQueue` keep their content until `set_mainlist` clears them at the next registration.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        scpPosData.abort();
        scpQuickList.abort();
        scpMainList.abort();
        mainListChanged = saveError = mustErase = mustSave = false;
        pending.reset();
        saveIndex = 0;
        keys.clear();
        previousMain.clear();
        dscrList.clear();
        saveList.clear();
        svrp_close();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = qposadapt;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stRegMainList, .entry = &T::enter_stRscReady}), rowsOf<S>({
            {stRegMainList,  stRscReady,    leaf,                   &T::reg_mainlist},
            {stRegQuickList, stRscReady,    leaf,                   &T::reg_quicklist},
            {stOperational,  stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,                   &T::run,                 &T::halt},
            {stReloadPosKey, stOperational, leaf,                   &T::load_poskey},
            {stCheck,        stOperational},
            {stSave,         stOperational, leaf,                   &T::save},
            {stSaveWait,     stOperational},
            {stErase,        stOperational, leaf,                   &T::erase},
            {stReadImg,      stOperational, leaf,                   &T::readimg},
            {stReadData,     stOperational, leaf,                   &T::readdata},
            {stLoadPosKey,   stRscReady,    leaf,                   &T::load_poskey},
            {stFailure,      stRscReady},
        }));
        // For one state and event the order of the rows counts: failures are tested first, guards
        // that do work come next, and the row without a guard takes the rest. Replacing a stored
        // position runs through `stErase`, `stSave` and `stSaveWait`, and from there to the next
        // row or to `stCheck`. In `stSaveWait`, `check_more_erase` must stand before
        // `check_must_save`, because it prepares the row that the latter asks about.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRegMainList,  evMainListRsp,  stFailure,      when(&T::check_mainlistrsp_fail)},
            {stRegMainList,  evMainListRsp,  stRegQuickList, then(&T::set_mainlist)},
            {stRegQuickList, evQuickListRsp, stFailure,      when(&T::check_quicklistrsp_fail)},
            {stRegQuickList, evQuickListRsp, stLoadPosKey,   when(&T::check_prep_keyload)},
            {stRegQuickList, evQuickListRsp, stOperational},
            {stIdle,         evReadData,     stReadData},
            {stIdle,         evReadImg,      stReadImg},
            {stIdle,         evSave,         stErase,        when(&T::check_must_erase)},
            {stIdle,         evSave,         stSave},
            {stIdle,         evErase,        stErase},
            {stIdle,         evMainListChg,  stReloadPosKey, when(&T::check_prep_keyload), then(&T::reset_chgflag)},
            {stReloadPosKey, evPosRsp,       stReloadPosKey, when(&T::check_failed_more)},
            {stReloadPosKey, evPosRsp,       stCheck,        when(&T::check_posrsp_fail), then(&T::keys_done)},
            {stReloadPosKey, evPosRsp,       stReloadPosKey, when(&T::check_more_keyload)},
            {stReloadPosKey, evPosRsp,       stCheck,        then(&T::keys_done)},
            {stCheck,        evTrans,        stReloadPosKey, when(&T::check_mainlistchg)},
            {stCheck,        evTrans,        stIdle},
            {stSave,         evPosRsp,       stCheck,        when(&T::check_posrsp_fail), then(&T::fail)},
            {stSave,         evPosRsp,       stSaveWait},
            {stSaveWait,     evStoreOk,      stErase,        when(&T::check_more_erase)},
            {stSaveWait,     evStoreOk,      stSave,         when(&T::check_must_save)},
            {stSaveWait,     evStoreOk,      stCheck,        then(&T::save_ok)},
            {stSaveWait,     evStoreFault,   stCheck,        then(&T::fail)},
            {stErase,        evPosRsp,       stCheck,        when(&T::check_posrsp_fail), then(&T::fail)},
            {stErase,        evPosRsp,       stSave,         when(&T::check_must_save)},
            {stErase,        evPosRsp,       stCheck,        then(&T::erase_ok)},
            {stReadImg,      evPosRsp,       stCheck,        when(&T::check_posrsp_fail), then(&T::fail)},
            {stReadImg,      evPosRsp,       stCheck,        then(&T::readimg_ok)},
            {stReadData,     evPosRsp,       stCheck,        when(&T::check_posrsp_fail), then(&T::fail)},
            {stReadData,     evPosRsp,       stCheck,        then(&T::readdata_ok)},
            {stLoadPosKey,   evPosRsp,       stFailure,      when(&T::check_posrsp_fail)},
            {stLoadPosKey,   evPosRsp,       stLoadPosKey,   when(&T::check_more_keyload)},
            {stLoadPosKey,   evPosRsp,       stOperational,  then(&T::keys_done)},
            {stFailure,      evRscChange,    stRegMainList},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_qposadapt = vorn::applclass<qposadapt>("qposadapt");
