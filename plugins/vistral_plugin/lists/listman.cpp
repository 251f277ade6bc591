#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/lists/linked_rows.hpp"
#include "plugins/vistral_plugin/lists/list_clients.hpp"
#include "plugins/vistral_plugin/lists/list_server.hpp"
#include "plugins/vistral_plugin/lists/list_words.hpp"

namespace {

using namespace vistral::list_words;

/// Serves one ordered list of the job, kept in a table of the job database: a position list, a quick-store list,
/// an automatic list. Every change is made on the rows in memory, written back whole, and announced to every client
/// that registered a mirror, after the requester's answer. A change that is refused, or not written, reads the table
/// again, so that the rows in memory never hold what the requester was told failed.
class listman : public ListServer<listman> {
    friend ListServer<listman>;

    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stWaitRegister, stWaitAttach, stGetTable, stOperational, stIdle, stGetNewTable,
        stEraseAll, stEraseIt, stInsertIt, stInsertIdx, stEraseIdx, stEraseValue, stStoreList, stListRegister
    };
    // clang-format on
    enum Event {
        evDataRsp,
        evDataMdfy,
        evRegister,
        evStoreList,
        evEraseValue,
        evEraseIdx,
        evInsertIdx,
        evInsertIt,
        evEraseIt,
        evEraseAll
    };

    Port<ilistdata::Server> ListPort{this,
                                     "ListPort",
                                     {.attachackn = [this](const cltpctxt& client) { clients.attach(client); },
                                      .detach = [this](const cltpctxt& client) { clients.detach(client); },
                                      .register_ = on(&listman::ListPort_register),
                                      .unregister = on(&listman::ListPort_unregister),
                                      .list_store = on(&listman::ListPort_list_store),
                                      .list_insert = on(&listman::ListPort_list_insert),
                                      .list_insert_last = on(&listman::ListPort_list_insert_last),
                                      .list_erase = on(&listman::ListPort_list_erase),
                                      .list_clear = on(&listman::ListPort_list_clear),
                                      .value_erase = on(&listman::ListPort_value_erase),
                                      .iter_first = on(&listman::ListPort_iter_first),
                                      .iter_next = on(&listman::ListPort_iter_next),
                                      .iter_last = on(&listman::ListPort_iter_last),
                                      .iter_get = on(&listman::ListPort_iter_get),
                                      .iter_insert = on(&listman::ListPort_iter_insert),
                                      .iter_erase = on(&listman::ListPort_iter_erase)},
                                     required};
    Port<idatabase::Client> DataPort{
        this,
        "DataPort",
        required,
        {.cbRespond = on(&listman::DataPort_cbRespond), .cbTblModify = on(&listman::DataPort_cbTblModify)}};
    Attr<Str> DbTable{this, "DbTable", required};
    Attr<Str> JobDataBase{this, "JobDataBase", required | restarts};

    const Mrcrd& served() const { return clientList; }
    cltpctxt pending;
    std::int16_t code = 0;
    LinkedRows table;
    Mrcrd readRows{tables::rdfDbList()};
    Mrcrd clientList = idxValList();
    dbacccont write;
    std::int32_t wantedKey = 0;
    std::int32_t wantedValue = 0;
    std::size_t wantedPosition = 0;
    std::vector<std::int32_t> storedValues;
    bool tableModified = false; ///< another client changed the table while a request was in hand

    vorn::Strpair archtbl() const { return {*JobDataBase, *DbTable}; }

    void take(const cltpctxt& client, Event event) {
        pending = client;
        fsm_event(event);
    }

    void ListPort_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& mirror) {
        if (registers(client, mirror))
            take(client, evRegister);
    }

    void ListPort_list_store(const cltpctxt& client, const Mrcrd& values) {
        diagn(".ListPort_list_store()\n");
        storedValues = values.column(ilistdata::IdxValList::Value);
        take(client, evStoreList);
    }

    void ListPort_list_insert(const cltpctxt& client, const Out<std::int32_t>& idx, std::int32_t value) {
        wantedKey = idx.peek();
        wantedValue = value;
        *idx = table.largestKey() + 1;
        diagn(".ListPort_list_insert() Idx=%d Val=%d newIdx=%d\n", wantedKey, value, *idx);
        take(client, evInsertIdx);
    }

    void ListPort_list_insert_last(const cltpctxt& client, const Out<std::int32_t>& idx, std::int32_t value) {
        diagn(".ListPort_list_insert_last() Val=%d\n", value);
        wantedPosition = table.count();
        wantedValue = value;
        *idx = table.largestKey() + 1;
        take(client, evInsertIt);
    }

    void ListPort_iter_insert(const cltpctxt& client, std::int32_t value) {
        diagn(".ListPort_iter_insert()\n");
        wantedPosition = std::size_t(std::max(0, clients.of(client).iterator));
        wantedValue = value;
        take(client, evInsertIt);
    }

    void ListPort_list_erase(const cltpctxt& client, std::int32_t idx) {
        diagn(".ListPort_list_erase() Idx=%d\n", idx);
        wantedKey = idx;
        take(client, evEraseIdx);
    }

    void ListPort_value_erase(const cltpctxt& client, std::int32_t value) {
        diagn(".ListPort_value_erase() %d\n", value);
        wantedValue = value;
        take(client, evEraseValue);
    }

    void ListPort_list_clear(const cltpctxt& client) {
        diagn(".ListPort_list_clear()\n");
        take(client, evEraseAll);
    }

    void ListPort_iter_erase(const cltpctxt& client) {
        diagn(".ListPort_iter_erase() \n");
        const std::int32_t position = clients.of(client).iterator;
        if (position < 0 || std::size_t(position) >= clientList.size())
            return client.respond(-1);
        clients.moveIterators(position, -1);
        wantedPosition = std::size_t(position);
        take(client, evEraseIt);
    }

    void DataPort_cbRespond(std::int16_t status) {
        diagn(".DataPort_cbRespond(): %d\n", status);
        if (code >= 0)
            code = status;
        fsm_event(evDataRsp);
    }

    void DataPort_cbTblModify() {
        diagn(".DataPort_cbTblModify()\n");
        tableModified = true;
        fsm_event(evDataMdfy);
    }

    bool check_rspval() const { return code >= 0; }
    bool modified() const { return tableModified; }

    void enter_stWaitRegister() { sendOrFail(DataPort.register_()); }
    void enter_stWaitAttach() {
        sendOrFail(DataPort.attach({}, {archtbl()}));
        code = 0;
    }
    void enter_stGetTable() { sendOrFail(DataPort.query(0, archtbl(), idatabase::AllRows, &readRows)); }
    void leave_stGetTable() { table.assign(readRows); }

    void enter_stOperational() {
        halt();
        svrp_open();
    }
    void leave_stOperational() {
        DataPort.abort();
        svrp_close();
    }

    void enter_stGetNewTable() {
        tableModified = false;
        table.clear();
        readRows.clear();
        sendOrFail(DataPort.query(0, archtbl(), idatabase::AllRows, &readRows));
    }
    void leave_stGetNewTable() {
        table.assign(readRows);
        clientList = table.elements();
    }

    void enter_stListRegister() {
        clientList = table.elements();
        clients.fill(pending, clientList);
    }

    void enter_stEraseAll() {
        table.clear();
        clientList = table.elements();
        clients.setIterators(0);
        sendOrFail(DataPort.erase(0, archtbl(), idatabase::AllRows));
    }
    void enter_stEraseIt() { change(table.eraseAt(wantedPosition), false); }
    void enter_stInsertIt() { change(table.insertAt(wantedPosition, wantedValue), false); }
    void enter_stInsertIdx() { change(table.insertBefore(wantedKey, wantedValue), false); }
    void enter_stEraseIdx() { change(table.eraseKey(wantedKey), true); }
    void enter_stEraseValue() { change(table.eraseValue(wantedValue), true); }
    void enter_stStoreList() {
        table.store(storedValues);
        change(true, true);
    }

    /// Writes the rows back whole, or ends the chain as after a failed write.
    void change(bool done, bool zeroIterators) {
        if (!done) {
            code = -1;
            return fsm_event(evDataRsp);
        }
        if (zeroIterators)
            clients.setIterators(0);
        clientList = table.elements();
        write.clear();
        write.erase(archtbl(), idatabase::AllRows).insert(archtbl(), table.rows());
        sendOrFail(DataPort.access(0, &write));
    }

    void sendOrFail(int sent) {
        if (sent < 0) {
            code = -1;
            fsm_event(evDataRsp);
        }
    }

    void listman_respond() {
        pending.respond(code);
        pending = {};
        code = 0;
    }

    void listman_rsp_listchg() {
        pending.respond(code);
        pending = {};
        if (code >= 0)
            clients.announce(clientList, ListPort);
        code = 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = listman;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stWaitRegister, .entry = traceEntry}), rowsOf<S>({
            {stWaitRegister, stRscReady,    leaf, &T::enter_stWaitRegister},
            {stWaitAttach,   stRscReady,    leaf, &T::enter_stWaitAttach},
            {stGetTable,     stRscReady,    leaf, &T::enter_stGetTable,     &T::leave_stGetTable},
            {stOperational,  stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf, &T::run,                  &T::halt},
            {stGetNewTable,  stOperational, leaf, &T::enter_stGetNewTable,  &T::leave_stGetNewTable},
            {stEraseAll,     stOperational, leaf, &T::enter_stEraseAll},
            {stEraseIt,      stOperational, leaf, &T::enter_stEraseIt},
            {stInsertIt,     stOperational, leaf, &T::enter_stInsertIt},
            {stInsertIdx,    stOperational, leaf, &T::enter_stInsertIdx},
            {stEraseIdx,     stOperational, leaf, &T::enter_stEraseIdx},
            {stEraseValue,   stOperational, leaf, &T::enter_stEraseValue},
            {stStoreList,    stOperational, leaf, &T::enter_stStoreList},
            {stListRegister, stOperational, leaf, &T::enter_stListRegister},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscFault,     evRscChange,  stRscReady,    when(&T::rsc_check)},
            {stWaitRegister, evDataRsp,    stWaitAttach,  when(&T::check_rspval)},
            {stWaitRegister, evDataRsp,    stRscFault},
            {stWaitAttach,   evDataRsp,    stGetTable,    when(&T::check_rspval)},
            {stWaitAttach,   evDataRsp,    stRscFault},
            {stGetTable,     evDataRsp,    stOperational, when(&T::check_rspval)},
            {stGetTable,     evDataRsp,    stRscFault},
            {stOperational,  evRscChange,  stWaitRegister},
            {stIdle,         evRegister,   stListRegister},
            {stIdle,         evStoreList,  stStoreList},
            {stIdle,         evEraseValue, stEraseValue},
            {stIdle,         evEraseIdx,   stEraseIdx},
            {stIdle,         evInsertIdx,  stInsertIdx},
            {stIdle,         evInsertIt,   stInsertIt},
            {stIdle,         evEraseIt,    stEraseIt},
            {stIdle,         evEraseAll,   stEraseAll},
            {stIdle,         evDataMdfy,   stGetNewTable},
            {stIdle,         evTrans,      stGetNewTable, when(&T::modified)},
            {stGetNewTable,  evDataRsp,    stIdle,        then(&T::listman_rsp_listchg)},
            {stEraseAll,     evDataRsp,    stGetNewTable, unless(&T::check_rspval)},
            {stEraseAll,     evDataRsp,    stIdle,        then(&T::listman_rsp_listchg)},
            {stEraseIt,      evDataRsp,    stGetNewTable},
            {stInsertIt,     evDataRsp,    stGetNewTable, unless(&T::check_rspval)},
            {stInsertIt,     evDataRsp,    stIdle,        then(&T::listman_rsp_listchg)},
            {stInsertIdx,    evDataRsp,    stGetNewTable, unless(&T::check_rspval)},
            {stInsertIdx,    evDataRsp,    stIdle,        then(&T::listman_rsp_listchg)},
            {stEraseIdx,     evDataRsp,    stGetNewTable},
            {stEraseValue,   evDataRsp,    stGetNewTable},
            {stStoreList,    evDataRsp,    stGetNewTable, unless(&T::check_rspval)},
            {stStoreList,    evDataRsp,    stIdle,        then(&T::listman_rsp_listchg)},
            {stListRegister, evTrans,      stIdle,        then(&T::listman_respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_listman = vorn::applclass<listman>("listman");
