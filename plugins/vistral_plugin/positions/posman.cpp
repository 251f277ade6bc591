/*
 * Runs each client request as a chain of database and list server calls, one state for each call,
 * with the replies driving the steps. On the way to stIdle it registers with both servers,
 * attaches to the view table and reads that table whole to learn the numbers in use and the
 * reference counts. A request leaves stIdle, collects its data in rows and returns there with an
 * answer. pending, code, posId, rows and counts belong to the request in hand, so a request may
 * begin only in stIdle.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"
#include "plugins/vistral_plugin/positions/position_tables.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Out;
using vorn::Str;

/// Keeps the camera positions of the job in five tables of the job database, one request at a time, and keeps the
/// position list of a list server in step: a stored position is appended to it, an erased one removed.
class posman : public vorn::applobjct {
    // clang-format off
    enum State {
        // The states form four chains: stListRegister to stPosIdMax for starting up, then
        // stGetView to stGetFlash for a query, stStoreConvert to stStoreList for a store and
        // stEraseGetView to stEraseList for an erase. The last three begin and end in stIdle.
        stIni, stRscFault, stRscReady, stOperational, stListRegister, stDbRegister, stDbAttach, stPosIdMax, stIdle,
        stGetView, stGetPosData, stGetSrc, stGetDscr, stGetFlash, stStoreConvert, stStoreData, stStoreList,
        stEraseGetView, stEraseData, stEraseList
    };
    // clang-format on
    enum Event { evDataRsp, evDataMdfy, evGetPosData, evStorePos, evErasePos, evListRsp, evSkip };

    Port<iposdata::Server> PosData{this,
                                   "PosData",
                                   {.query_data = on(&posman::PosData_query_data),
                                    .store_data = on(&posman::PosData_store_data),
                                    .erase_data = on(&posman::PosData_erase_data)},
                                   required};
    Port<idatabase::Client> DataPort{
        this,
        "DataPort",
        required,
        {.cbRespond = on(&posman::DataPort_cbRespond), .cbTblModify = on(&posman::DataPort_cbTblModify)}};
    Port<ilistdata::Client> ListPort{this, "ListPort", required, {.cbRespond = on(&posman::ListPort_cbRespond)}};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};
    // A view whose key is listed here shows a live camera; any other key is taken for a master.
    Attr<Mrcrd> PrintSideCfg{this, "PrintSideCfg", {.columns = {PSDef::Id, PSDef::PrintSide}}, restarts};
    Attr<bool> SmartModeOn{this, "SmartModeOn"};

    cltpctxt pending;
    // Outcome of the step in hand: 0 or more lets the chain go on, and a negative value lasts
    // until the client has been answered.
    std::int16_t code = 0;
    std::int32_t posId = 0; ///< of the request in hand
    PositionQuery query;
    PositionSet stored;
    // Where the client wants the new number; written only when the store is answered.
    Out<std::int32_t> newPosId;
    PositionNumbers numbers;
    Mrcrd counts{MastRefCntDef::descriptor()}; ///< the reference counts once the request in hand has been written
    // Filled by the reads of a query or an erase, or by the conversion of a store.
    PositionRows rows;
    Mrcrd allViews{tables::rdfVlView()};
    Mrcrd posList = idxValList();
    std::int32_t scratchIdx = 0;
    // A member and not a local, because it is handed over by address and the reply comes later.
    dbacccont accesses;
    bool tableModified = false; ///< another client changed `VlView` while a request was in hand

    vorn::Strpair table(const char* name) const { return {*JobDataBase, name}; }

    void PosData_query_data(const cltpctxt& client, std::int32_t id, const Out<Mrcrd>& cameras,
                            const Out<Mrcrd>& flashes, const Out<Mrcrd>& views, const Out<Mrcrd>& pictures,
                            const Out<Mrcrd>& thumbnail, const Out<Mrcrd>& descriptor) {
        pending = client;
        posId = id;
        query = {cameras, flashes, views, pictures, thumbnail, descriptor};
        code = 0;
        // check_GetView tells a missing position by the lack of view rows, so rows of an earlier
        // request must be gone. The source layout is chosen after this, as the reset brings the
        // full one back.
        rows = {};
        // Without the picture column the read of the sources does not fetch pictures that nobody
        // asked for.
        rows.sources.redef(pictures.wanted() ? tables::rdfVlSource() : sourcesWithoutPicture());
        fsm_event(evGetPosData);
    }

    void PosData_store_data(const cltpctxt& client, const Out<std::int32_t>& id, const Mrcrd& cameras,
                            const Mrcrd& flashes, const Mrcrd& views, const Mrcrd& pictures, const Mrcrd& thumbnail,
                            const Mrcrd& descriptor) {
        pending = client;
        newPosId = id;
        stored = {cameras, flashes, views, pictures, thumbnail, descriptor};
        fsm_event(evStorePos);
    }

    void PosData_erase_data(const cltpctxt& client, std::int32_t id) {
        pending = client;
        posId = id;
        // Emptied for the same reason as in a query: leftover view rows would make an unknown
        // position look found.
        rows = {};
        fsm_event(evErasePos);
    }

    void DataPort_cbRespond(std::int16_t status) {
        // The first failure counts; a later good status does not hide it.
        if (code >= 0)
            code = status;
        fsm_event(evDataRsp);
    }

    void DataPort_cbTblModify() {
        // The event has an effect only in stIdle. The flag keeps the news while a request is
        // running, and stIdle looks at it on return.
        tableModified = true;
        fsm_event(evDataMdfy);
    }

    void ListPort_cbRespond(std::int16_t status) {
        if (code >= 0)
            code = status;
        fsm_event(evListRsp);
    }

    /// A request that cannot be sent counts as a refused one.
    void sent(int status, Event answer = evDataRsp) {
        if (status >= 0)
            return;
        code = -1;
        fsm_event(answer);
    }

    bool check_rspval() const { return code >= 0; }
    bool modified() const { return tableModified; }

    // A guard that also sets code: when it refuses, the next row for the same event answers the
    // client, and by then code must be -1. The row with this guard therefore has to stand first.
    bool check_GetView() {
        if (!rows.views.empty())
            return true;
        diagn(".check_GetView() ERROR: PosId=%d not found\n", posId);
        code = -1;
        return false;
    }

    void posman_print_cblist() {
        for (const auto element : posList)
            diagn(".Idx=%d  Value=%d\n", element[ilistdata::IdxValList::Idx], element[ilistdata::IdxValList::Value]);
    }

    void posman_respond() {
        pending.respond(code);
        pending = {};
        code = 0;
    }

    // posIdMax is still the number this store took, since the numbers are rebuilt only in
    // stPosIdMax, which is reached from stIdle and not during a request.
    void posman_store_rsp() {
        *newPosId = numbers.posIdMax;
        // pending is emptied before the answer goes out, so a request made from within the
        // callback is not mixed up with this one.
        answerStore(PosData, std::exchange(pending, {}), code);
        code = 0;
    }

    // Entered again on a resource change, which starts the whole chain of registrations anew.
    void enter_stOperational() {
        halt();
        PosData.open();
    }

    void leave_stOperational() {
        // Outstanding calls are given up before the server closes, so that a late reply does not
        // drive the next run.
        DataPort.abort();
        ListPort.abort();
        PosData.close();
    }

    void enter_stListRegister() { sent(ListPort.register_(&posList), evListRsp); }
    void enter_stDbRegister() { sent(DataPort.register_()); }
    void enter_stDbAttach() {
        // Only the view table is watched, as the numbers and reference counts are drawn from it
        // alone.
        sent(DataPort.attach({}, {table("VlView")}));
        code = 0;
    }

    void enter_stPosIdMax() {
        // Cleared before the query is sent and not after its reply: a change that arrives during
        // the read sets it again, and stIdle then has the table read once more.
        tableModified = false;
        allViews.clear();
        sent(DataPort.query(0, table("VlView"), idatabase::AllRows, &allViews));
    }

    // The numbers are worked out on leaving the state, so they are ready before stIdle takes the
    // first request.
    void leave_stPosIdMax() {
        numbers.rebuild(allViews, *SmartModeOn);
        diagn(".leave_stPosIdMax() PosId Max=%d\tSrcId Max=%d\n", numbers.posIdMax, numbers.srcId);
    }

    void enter_stGetView() { sent(DataPort.query(0, table("VlView"), selection::position(posId), &rows.views)); }

    // The thumbnail is read only if wanted; evSkip leads on to the sources without a reply. The
    // status of a read is not tested on leaving this state: a failure stays in code and ends the
    // query at the guard after stGetSrc.
    void enter_stGetPosData() {
        if (!query.thumbnail.wanted()) {
            diagn(".enter_stGetPosData() Skip Thumbnail\n");
            return fsm_event(evSkip);
        }
        sent(DataPort.query(0, table("VlThumbData"), selection::thumbnailRead(posId), &rows.thumbnails));
    }

    /// Every list but the descriptor and the thumbnail is made from source rows.
    void enter_stGetSrc() {
        if (!query.cameras.wanted() && !query.flashes.wanted() && !query.views.wanted() && !query.pictures.wanted()) {
            diagn(".enter_stGetSrc() Skip Sources\n");
            // Stands in for the database's reply: code is unchanged, so the guard lets the query
            // go on to the descriptor.
            return fsm_event(evDataRsp);
        }
        sent(DataPort.query(0, table("VlSource"), selection::sourcesOfViews(rows.views), &rows.sources));
    }

    void enter_stGetDscr() {
        sent(DataPort.query(0, table("VlPosDscr"), selection::position(posId), &rows.descriptors));
    }

    void enter_stGetFlash() {
        if (!query.flashes.wanted())
            return fsm_event(evDataRsp);
        // Asks for flashes of camera sources only, matching the conversion, which finds no client
        // key for the flash of a master.
        sent(DataPort.query(0, table("VlFlash"), selection::cameraSources(rows.views), &rows.flashes));
    }

    void convert_data_load() {
        // The leading colons pick the free function; without them the name would mean this method.
        // Its result becomes the client's answer, so a view without a source still fails a query
        // whose reads all succeeded.
        code = std::int16_t(::convert_data_load(rows, query, *this));
        posman_respond();
    }

    // Makes no call to a server, so no reply follows: the transitions on evTrans go by code.
    // counts receives the reference counts as they will be if the write succeeds.
    void enter_stStoreConvert() {
        auto converted = convert_data_store(stored, *PrintSideCfg, *SmartModeOn, numbers, counts, *this);
        if (!converted) {
            code = -1;
            return;
        }
        rows = std::move(*converted);
    }

    void enter_stStoreData() {
        // The container is shared with the erase, whose entries must not be sent again.
        accesses.clear();
        accesses.insert(table("VlView"), rows.views)
            .insert(table("VlSource"), rows.sources)
            .insert(table("VlFlash"), rows.flashes)
            .insert(table("VlThumbData"), rows.thumbnails)
            .insert(table("VlPosDscr"), rows.descriptors);
        // The five tables go out in one access, so one reply decides for the whole position.
        sent(DataPort.access(0, &accesses));
    }

    /// Only now that the rows are written do the reference counts change.
    void adopt_counts() {
        if (*SmartModeOn)
            numbers.refCounts = counts;
    }

    // Comes after the database write, so the list does not name a position whose rows were
    // refused.
    void enter_stStoreList() { sent(ListPort.list_insert_last(&scratchIdx, numbers.posIdMax), evListRsp); }

    // The same read as for a query, but in a state of its own, because its reply has to lead to
    // the erase.
    void enter_stEraseGetView() { enter_stGetView(); }

    void enter_stEraseData() {
        // The position's camera sources belong to it alone and go in any case. Masters may be
        // shown by other positions, so in smart mode those whose count runs out are added, and
        // outside it none are.
        Str sources = selection::cameraSources(rows.views);
        counts = numbers.refCounts;
        if (*SmartModeOn)
            releaseMasters(rows.views, counts, sources, *this);
        accesses.clear();
        // One text selects both sources and flashes, as both tables have the type and number
        // columns. A position with camera source 3 whose master 5 is no longer shown gives the
        // lines "0 3" and "1 5" below the column names.
        accesses.erase(table("VlView"), selection::position(posId))
            .erase(table("VlSource"), sources)
            .erase(table("VlFlash"), sources)
            .erase(table("VlThumbData"), selection::thumbnailErase(posId))
            .erase(table("VlPosDscr"), selection::position(posId));
        sent(DataPort.access(0, &accesses));
    }

    // Uses the number the client gave; the rows are already gone from the database by now.
    void enter_stEraseList() { sent(ListPort.value_erase(posId), evListRsp); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = posman;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,     top,           leaf,                    traceEntry},
            {stRscReady,     top,           initial(stOperational),  traceEntry},
            {stOperational,  stRscReady,    initial(stListRegister), &T::enter_stOperational, &T::leave_stOperational},
            {stListRegister, stOperational, leaf,                    &T::enter_stListRegister},
            {stDbRegister,   stOperational, leaf,                    &T::enter_stDbRegister},
            {stDbAttach,     stOperational, leaf,                    &T::enter_stDbAttach},
            {stPosIdMax,     stOperational, leaf,                    &T::enter_stPosIdMax,    &T::leave_stPosIdMax},
            {stIdle,         stOperational, leaf,                    &T::run,                 &T::halt},
            {stGetView,      stOperational, leaf,                    &T::enter_stGetView},
            {stGetPosData,   stOperational, leaf,                    &T::enter_stGetPosData},
            {stGetSrc,       stOperational, leaf,                    &T::enter_stGetSrc},
            {stGetDscr,      stOperational, leaf,                    &T::enter_stGetDscr},
            {stGetFlash,     stOperational, leaf,                    &T::enter_stGetFlash},
            {stStoreConvert, stOperational, leaf,                    &T::enter_stStoreConvert},
            {stStoreData,    stOperational, leaf,                    &T::enter_stStoreData},
            {stStoreList,    stOperational, leaf,                    &T::enter_stStoreList},
            {stEraseGetView, stOperational, leaf,                    &T::enter_stEraseGetView},
            {stEraseData,    stOperational, leaf,                    &T::enter_stEraseData},
            {stEraseList,    stOperational, leaf,                    &T::enter_stEraseList},
        };
        // For one state and event the guarded row stands before the plain one, which is the way
        // out on failure; swapped, the failure would always win. While starting up, a failure
        // leads to stRscFault; during a request it leads to stIdle with an answer. The list steps
        // at the end have no guard, as both outcomes answer the client and code tells them apart.
        // adopt_counts hangs on the successful writes only. In stIdle, a table change is picked up
        // by evDataMdfy as it arrives, or by the modified guard when it came during a request.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,     evRscChange,  stRscReady,     when(&T::rsc_check)},
            {stOperational,  evRscChange,  stOperational},
            {stListRegister, evListRsp,    stDbRegister,   when(&T::check_rspval), then(&T::posman_print_cblist)},
            {stListRegister, evListRsp,    stRscFault},
            {stDbRegister,   evDataRsp,    stDbAttach,     when(&T::check_rspval)},
            {stDbRegister,   evDataRsp,    stRscFault},
            {stDbAttach,     evDataRsp,    stPosIdMax,     when(&T::check_rspval)},
            {stDbAttach,     evDataRsp,    stRscFault},
            {stPosIdMax,     evDataRsp,    stIdle,         when(&T::check_rspval)},
            {stPosIdMax,     evDataRsp,    stRscFault},
            {stIdle,         evGetPosData, stGetView},
            {stIdle,         evStorePos,   stStoreConvert},
            {stIdle,         evErasePos,   stEraseGetView},
            {stIdle,         evDataMdfy,   stPosIdMax},
            {stIdle,         evTrans,      stPosIdMax,     when(&T::modified)},
            {stEraseGetView, evDataRsp,    stEraseData,    when(&T::check_GetView)},
            {stEraseGetView, evDataRsp,    stIdle,         then(&T::posman_respond)},
            {stEraseData,    evDataRsp,    stEraseList,    when(&T::check_rspval), then(&T::adopt_counts)},
            {stEraseData,    evDataRsp,    stIdle,         then(&T::posman_respond)},
            {stEraseList,    evListRsp,    stIdle,         then(&T::posman_respond)},
            {stStoreConvert, evTrans,      stStoreData,    when(&T::check_rspval)},
            {stStoreConvert, evTrans,      stIdle,         then(&T::posman_store_rsp)},
            {stStoreData,    evDataRsp,    stStoreList,    when(&T::check_rspval), then(&T::adopt_counts)},
            {stStoreData,    evDataRsp,    stIdle,         then(&T::posman_store_rsp)},
            {stStoreList,    evListRsp,    stIdle,         then(&T::posman_store_rsp)},
            {stGetView,      evDataRsp,    stGetPosData,   when(&T::check_GetView)},
            {stGetView,      evDataRsp,    stIdle,         then(&T::posman_respond)},
            {stGetPosData,   evDataRsp,    stGetSrc},
            {stGetPosData,   evSkip,       stGetSrc},
            {stGetSrc,       evDataRsp,    stGetDscr,      when(&T::check_rspval)},
            {stGetSrc,       evDataRsp,    stIdle,         then(&T::posman_respond)},
            {stGetDscr,      evDataRsp,    stGetFlash,     when(&T::check_rspval)},
            {stGetDscr,      evDataRsp,    stIdle,         then(&T::posman_respond)},
            {stGetFlash,     evDataRsp,    stIdle,         when(&T::check_rspval), then(&T::convert_data_load)},
            {stGetFlash,     evDataRsp,    stIdle,         then(&T::posman_respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_posman = vorn::applclass<posman>("posman");
