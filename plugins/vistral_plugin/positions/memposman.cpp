/*
 * Keeps stored positions in a vector and tells a list server of each one added or removed. A query
 * is answered within its own call, straight from the vector. A store or an erase changes the
 * vector first, notes the client in pending and then raises an event that leads from stIdle to a
 * state that calls the list server. The client gets its answer when the list server has replied,
 * or when the call could not be sent. code carries the outcome up to that answer and is 0 again
 * afterwards.
 */
#include "ifaces/vistral_ifc/ilistdata.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/positions/position_tables.hpp"

#include <array>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Out;
using vorn::Str;

// Kept with the camera rows here, whereas the conversion to database rows takes over only the
// rectangle and the iris.
constexpr vorn::Field<double> Focus{"Focus"};

/// The layouts in which the positions are kept: camera, flash, view, picture and thumbnail data.
const std::array<vorn::Rcrddscr, 5>& layouts() {
    namespace Camera = iposdata::VlCamera;
    namespace Flash = iposdata::VlFlash;
    namespace View = iposdata::ViewBuf;
    namespace Picture = iposdata::ImgBuf;
    static const std::array<vorn::Rcrddscr, 5> kept{
        vorn::Rcrddscr{Camera::SrcKey, Camera::CamRect, Camera::Iris, Focus},
        vorn::Rcrddscr{Flash::SrcKey, Flash::Name, Flash::Intensity},
        vorn::Rcrddscr{View::ViewName, View::SrcKey, View::PrevView, View::NextView, View::SrcRect, View::DstRect},
        vorn::Rcrddscr{Picture::SrcKey, Picture::Pict},
        tables::rdfVlThumbData(),
    };
    return kept;
}

/// One stored position: its number and the five lists, each column that both layouts have copied by name.
struct Position {
    std::int32_t posId = 0;
    std::array<Mrcrd, 5> lists;
};

// The copy has the layout used here and not the client's, so a column that only the client has is
// left behind.
Mrcrd keep(const Mrcrd& given, const vorn::Rcrddscr& layout) {
    Mrcrd kept(layout);
    kept.appendAll(given);
    return kept;
}

/// Serves the positions of one job from memory, as `posman` does from the job database; they are forgotten when
/// the object becomes operational again, as when `JobDataBase` changes. A position list is kept in step.
class memposman : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stIdle, stInsertList, stEraseList };
    enum Event { evInsertList, evEraseList, evListRsp };

    Port<iposdata::Server> PosData{this,
                                   "PosData",
                                   {.query_data = on(&memposman::PosData_query_data),
                                    .store_data = on(&memposman::PosData_store_data),
                                    .erase_data = on(&memposman::PosData_erase_data)},
                                   required};
    Port<ilistdata::Client> ListPort{this, "ListPort", required, {.cbRespond = on(&memposman::ListPort_cbRespond)}};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts}; // only its changes count
    Attr<std::int32_t> MinPosId{this, "MinPosId", {.init = 0, .min = 0, .max = 2147483647}};

    cltpctxt pending;
    // Outcome of the request in hand: 0 between requests, negative once something has failed.
    std::int32_t code = 0;
    std::vector<Position> positions;
    // Starts at MinPosId and only grows while the object stays operational, so an erased number is
    // not given out again. With MinPosId 100 the first position stored is 101.
    std::int32_t lastPosId = 0;
    std::int32_t posId = 0; ///< of the request in hand
    std::int32_t scratchIdx = 0;

    // The sixth list, the descriptor, is ignored. The new number is written to the client's
    // variable here, but the answer follows only after the list server's reply.
    void PosData_store_data(const cltpctxt& client, const Out<std::int32_t>& id, const Mrcrd& cameras,
                            const Mrcrd& flashes, const Mrcrd& views, const Mrcrd& pictures, const Mrcrd& thumbnail,
                            const Mrcrd&) {
        Position position{lastPosId + 1, {}};
        const std::array<const Mrcrd*, 5> given{&cameras, &flashes, &views, &pictures, &thumbnail};
        for (std::size_t list = 0; list < given.size(); ++list) {
            position.lists[list] = keep(*given[list], layouts()[list]);
            for (std::size_t row = 0; row < given[list]->size(); ++row)
                diagn(".PosData_store_data() %s\n", vorn::toText(position.lists[list].select(std::array{row})));
        }
        positions.push_back(std::move(position));
        lastPosId = posId = positions.back().posId;
        *id = lastPosId;
        // Must be set before the event, whose handling can already end in an answer to this
        // client.
        pending = client;
        fsm_event(evInsertList);
    }

    void PosData_query_data(const cltpctxt& client, std::int32_t id, const Out<Mrcrd>& cameras,
                            const Out<Mrcrd>& flashes, const Out<Mrcrd>& views, const Out<Mrcrd>& pictures,
                            const Out<Mrcrd>& thumbnail, const Out<Mrcrd>&) {
        const auto found = std::ranges::find(positions, id, &Position::posId);
        if (found == positions.end())
            return client.respond(-1);
        const std::array<const Out<Mrcrd>*, 5> wanted{&cameras, &flashes, &views, &pictures, &thumbnail};
        for (std::size_t list = 0; list < wanted.size(); ++list) {
            // A list the client did not ask for must not be dereferenced.
            if (!wanted[list]->wanted())
                continue;
            Mrcrd& rows = **wanted[list];
            // Earlier rows of the client's list are replaced, not added to.
            rows.clear();
            rows.appendAll(found->lists[list]);
        }
        client.respond(0);
    }

    void PosData_erase_data(const cltpctxt& client, std::int32_t id) {
        // An unknown number is not refused here: the list server is asked to remove it all the
        // same, and its reply decides the outcome.
        if (const auto found = std::ranges::find(positions, id, &Position::posId); found != positions.end())
            positions.erase(found);
        posId = id;
        pending = client;
        fsm_event(evEraseList);
    }

    void ListPort_cbRespond(std::int16_t status) {
        // A failure noted earlier is not overwritten by a later good status.
        if (code >= 0)
            code = status;
        fsm_event(evListRsp);
    }

    void memposman_respond() {
        pending.respond(code);
        pending = {};
        code = 0;
    }

    void memposman_store_rsp() {
        // pending is emptied before the client is called, so a new request made from within the
        // callback does not find the old one there.
        answerStore(PosData, std::exchange(pending, {}), code);
        code = 0;
    }

    /// A request that cannot be sent counts as a refused one.
    void sent(int status) {
        // From 0 upwards the request is on its way and its reply comes through ListPort_cbRespond.
        if (status >= 0)
            return;
        // Set before the event, because the action on leaving the state passes code to the client.
        code = -1;
        fsm_event(evListRsp);
    }

    void attr_postupd() override {
        if (JobDataBase.changed())
            diagn(".memposman_attr_postupd() new JobDataBase %s\n", *JobDataBase);
    }

    // Also runs on a resource change, as that transition leads from this state back into itself.
    // MinPosId is read only here, so a new value counts from the next entry.
    void enter_stOperational() {
        halt();
        positions.clear();
        lastPosId = *MinPosId;
        PosData.open();
    }

    void leave_stOperational() {
        // An outstanding list request is given up first, so that its reply cannot reach a later
        // request.
        ListPort.abort();
        PosData.close();
    }

    // The index that the call takes by address is not used afterwards.
    void enter_stInsertList() { sent(ListPort.list_insert_last(&scratchIdx, posId)); }
    void enter_stEraseList() { sent(ListPort.value_erase(posId)); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = memposman;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault,    top,           leaf,                   traceEntry},
            {stRscReady,    top,           initial(stOperational), traceEntry},
            {stOperational, stRscReady,    initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
            {stInsertList,  stOperational, leaf,                   &T::enter_stInsertList},
            {stEraseList,   stOperational, leaf,                   &T::enter_stEraseList},
        };
        // Store and erase start from stIdle alone, which keeps pending, posId and code to one
        // request at a time. The rows for evListRsp have no guard: success and failure take the
        // same way back, and code tells them apart for the client.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational,  evRscChange,  stOperational},
            {stIdle,         evInsertList, stInsertList},
            {stIdle,         evEraseList,  stEraseList},
            {stEraseList,    evListRsp,    stIdle,        then(&T::memposman_respond)},
            {stInsertList,   evListRsp,    stIdle,        then(&T::memposman_store_rsp)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_memposman = vorn::applclass<memposman>("memposman");
