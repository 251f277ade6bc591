#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/vistral_ifc/idatamap.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Out;
using vorn::Str;

constexpr vorn::Field<std::int32_t> KeyId{"KeyId"};

/// Offers a table of the job database as records by an integer key. It holds nothing itself: each request becomes one
/// request of the data manager, whose answer is the answer. The table and archive names take effect at the next
/// request.
class datamap : public vorn::applobjct {
    // clang-format off
    enum State { stIni, stFault, stReady, stOperational, stIdle, stWaitGetData, stWaitSetData, stWaitErase, stWaitErsAll };
    // clang-format on
    enum Event { evDataRsp, evGetDataMap, evSetDataMap, evEraseDataMap, evEraseAllDataMap, evLoadAll };

    Port<idatamap::Server> DataMap{this,
                                   "DataMap",
                                   {.query = on(&datamap::DataMap_query),
                                    .store = on(&datamap::DataMap_store),
                                    .erase = on(&datamap::DataMap_erase),
                                    .eraseAll = on(&datamap::DataMap_eraseAll),
                                    .load = on(&datamap::DataMap_load)},
                                   required};
    Port<idatabase::Client> DataPort{this, "DataPort", required, {.cbRespond = on(&datamap::DataPort_cbRespond)}};
    Attr<Str> DbTable{this, "DbTable", required};
    Attr<Str> JobDataBase{this, "JobDataBase", required};

    vorn::Strpair archtbl;
    cltpctxt requester;
    std::int16_t code = 0;
    std::int32_t keyId = 0;
    Out<Mrcrd> result;
    Mrcrd data;
    Str selection;
    dbacccont accesses;

    void take(const cltpctxt& client, Event event) {
        requester = client;
        fsm_event(event);
    }

    void DataMap_query(const cltpctxt& client, std::int32_t key, const Out<Mrcrd>& rows) {
        diagn(".DataMap_query() KeyId=%d\n", key);
        keyId = key;
        result = rows;
        take(client, evGetDataMap);
    }

    void DataMap_store(const cltpctxt& client, const Mrcrd& rows) {
        diagn(".DataMap_store() \n");
        data = rows;
        take(client, evSetDataMap);
    }

    void DataMap_erase(const cltpctxt& client, std::int32_t key) {
        diagn(".DataMap_erase() KeyId=%d\n", key);
        keyId = key;
        take(client, evEraseDataMap);
    }

    void DataMap_eraseAll(const cltpctxt& client) {
        diagn(".DataMap_eraseAll() \n");
        take(client, evEraseAllDataMap);
    }

    void DataMap_load(const cltpctxt& client, const Out<Mrcrd>& rows) {
        diagn(".DataMap_load()\n");
        result = rows;
        take(client, evLoadAll);
    }

    void DataPort_cbRespond(std::int16_t status) {
        if (code >= 0)
            code = status;
        diagn(".DataPort_cbRespond(): %d\n", code);
        fsm_event(evDataRsp);
    }

    void attr_postupd() override { archtbl = {*JobDataBase, *DbTable}; }

    bool make_keyid_string() {
        selection = "[]\nKeyId\n" + std::to_string(keyId);
        return true;
    }

    /// The keys of the rows to store, each run of one key once.
    bool make_keyid_string_mrcrd() {
        if (!data.empty() && !data.descriptor().contains(KeyId)) {
            diagn(".make_keyid_string_mrcrd() ERROR\n");
            return false;
        }
        selection = "[]\nKeyId";
        std::int32_t previous = -1;
        for (const auto row : data) {
            if (row[KeyId] == previous)
                continue;
            previous = row[KeyId];
            selection += "\n" + std::to_string(previous);
        }
        return true;
    }

    bool all_rows() {
        selection = idatabase::AllRows;
        return true;
    }

    /// A request that cannot be sent is answered as a refused one.
    void sent(int status) {
        if (status >= 0)
            return;
        code = -1;
        fsm_event(evDataRsp);
    }

    void enter_stWaitGetData() {
        diagn(".enter_stWaitGetData() Selstr: %s\n", selection);
        sent(DataPort.query(0, archtbl, selection, &*result));
    }

    void enter_stWaitSetData() {
        diagn(".enter_stWaitSetData() Selstr: %s\n", selection);
        accesses.clear();
        accesses.erase(archtbl, selection).insert(archtbl, data);
        sent(DataPort.access(0, &accesses));
    }

    void enter_stWaitErase() {
        diagn(".enter_stWaitErase() Selstr: %s\n", selection);
        sent(DataPort.erase(0, archtbl, selection));
    }

    void enter_stWaitErsAll() {
        selection = idatabase::AllRows;
        diagn(".enter_stWaitErsAll() Selstr: %s\n", selection);
        sent(DataPort.erase(0, archtbl, selection));
    }

    void refuse() {
        requester.respond(-1);
        requester = {};
        data = {};
    }

    void datamap_respond() {
        diagn(".datamap_respond(): %d \n", code);
        requester.respond(code);
        requester = {};
        result = {};
        code = 0;
    }

    void datamap_respond_modify() {
        diagn(".datamap_respond_modify(): %d \n", code);
        requester.respond(code);
        requester = {};
        if (code == 0)
            DataMap.cbModify();
        code = 0;
        data = {};
    }

    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        DataPort.abort();
        svrp_close();
    }

    void enter_stIdle() {
        diagn(".enter_stIdle() \n");
        run();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = datamap;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault,       top,           leaf,                   [](T& self) { self.diagn(".enter_stFault()\n"); }},
            {stReady,       top,           initial(stOperational), [](T& self) { self.diagn(".enter_stReady()\n"); }},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::enter_stIdle,        &T::halt},
            {stWaitGetData, stOperational, leaf,                   &T::enter_stWaitGetData},
            {stWaitSetData, stOperational, leaf,                   &T::enter_stWaitSetData},
            {stWaitErase,   stOperational, leaf,                   &T::enter_stWaitErase},
            {stWaitErsAll,  stOperational, leaf,                   &T::enter_stWaitErsAll},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stOperational,  evRscChange,       stOperational},
            {stIdle,         evGetDataMap,      stWaitGetData, when(&T::make_keyid_string)},
            {stIdle,         evGetDataMap,      stIdle,        then(&T::refuse)},
            {stIdle,         evSetDataMap,      stWaitSetData, when(&T::make_keyid_string_mrcrd)},
            {stIdle,         evSetDataMap,      stIdle,        then(&T::refuse)},
            {stIdle,         evEraseDataMap,    stWaitErase,   when(&T::make_keyid_string)},
            {stIdle,         evEraseDataMap,    stIdle,        then(&T::refuse)},
            {stIdle,         evEraseAllDataMap, stWaitErsAll},
            {stIdle,         evLoadAll,         stWaitGetData, when(&T::all_rows)},
            {stWaitGetData,  evDataRsp,         stIdle,        then(&T::datamap_respond)},
            {stWaitSetData,  evDataRsp,         stIdle,        then(&T::datamap_respond_modify)},
            {stWaitErase,    evDataRsp,         stIdle,        then(&T::datamap_respond_modify)},
            {stWaitErsAll,   evDataRsp,         stIdle,        then(&T::datamap_respond_modify)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_datamap = vorn::applclass<datamap>("datamap");
