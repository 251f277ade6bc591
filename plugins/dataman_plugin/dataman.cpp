// The data manager: serves the tables of one data store, in transactions, and tells clients of each other's changes.
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/dataman_plugin/dbtransact.hpp"

namespace {

using vorn::cltpctxt, vorn::Mrcrd, vorn::Mstr, vorn::Mstrpair, vorn::Out, vorn::Str, vorn::Strpair;

class dataman : public vorn::applobjct {
    enum State { stIni, stFault, stReady };

    /// A transaction that a client has begun. Anybody may work in it; only the owner ends it.
    struct Transaction {
        Transaction(dbstorage& storage, cltpctxt beginner) : work(storage), owner(std::move(beginner)) {}

        dbtransact work;
        cltpctxt owner;
        std::set<cltpctxt> watchers;
    };

    Attr<Str> DataStore{this, "DataStore", restarts};
    Port<idatabase::Server> DataBase{this,
                                     "DataBase",
                                     {
                                         .detach = on(&dataman::release),
                                         .abort = on(&dataman::DataBase_abort),
                                         .getArchlist = [this] { return live->archlist(); },
                                         .register_ = on(&dataman::DataBase_register),
                                         .unregister = on(&dataman::DataBase_unregister),
                                         .load = on(&dataman::DataBase_load),
                                         .unload = on(&dataman::DataBase_unload),
                                         .save = on(&dataman::DataBase_save),
                                         .attach = on(&dataman::DataBase_attach),
                                         .tbldef_query = on(&dataman::DataBase_tbldef_query),
                                         .tact_begin = on(&dataman::DataBase_tact_begin),
                                         .tact_control = on(&dataman::DataBase_tact_control),
                                         .access = on(&dataman::DataBase_access),
                                         .lock = on(&dataman::DataBase_lock),
                                         .unlock = on(&dataman::DataBase_unlock),
                                         .insert = on(&dataman::DataBase_insert),
                                         .erase = on(&dataman::DataBase_erase),
                                         .update = on(&dataman::DataBase_update),
                                         .query = on(&dataman::DataBase_query),
                                     },
                                     required};

    std::unique_ptr<dbstorage> live = std::make_unique<dbstorage>();
    std::unique_ptr<dbstorage> checked;  ///< read for an update that may yet be withdrawn
    std::unique_ptr<dbstorage> accepted; ///< goes into service at the next entry into stReady
    std::map<int32_t, Transaction> transactions;
    std::map<cltpctxt, std::set<Strpair>> watchedTables;
    uint32_t lastTan = 0;

    /// A store that cannot be read throws, and so refuses the update with the file and line.
    bool attr_check() override {
        checked = DataStore.changed() ? std::make_unique<dbstorage>(DataStore.next()) : nullptr;
        return true;
    }

    void attr_postupd() override {
        if (DataStore.changed())
            accepted = std::move(checked);
    }

    void enter_stOperational() {
        // A second reading of the live store may have missed the commits since.
        std::error_code missing;
        if (accepted && !equivalent(accepted->directory(), live->directory(), missing)) {
            live = std::move(accepted);
            live->dropUncommittedImages();
        }
        accepted.reset();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        transactions.clear();
        watchedTables.clear();
    }

    void DataBase_abort(const cltpctxt& client) {
        diagn(".DataBase_abort()\n");
        release(client);
    }

    void DataBase_register(const cltpctxt& client) {
        diagn(".DataBase_register()\n");
        client.respond(0);
    }

    void DataBase_unregister(const cltpctxt& client) {
        diagn(".DataBase_unregister()\n");
        client.respond(0);
    }

    void DataBase_load(const cltpctxt& client, const Str& first, const Str& second) {
        diagn(".DataBase_load(): %s %s\n", first, second);
        client.respond(-1);
    }

    void DataBase_save(const cltpctxt& client, const Str& first, const Str& second) {
        diagn(".DataBase_save(): %s %s\n", first, second);
        client.respond(-1);
    }

    void DataBase_unload(const cltpctxt& client, const Mstr& archives) {
        dbacccont erasures;
        for (const Str& archive : archives) {
            for (const Str& table : live->tablesOf(archive)) {
                diagn(".DataBase_unload(): %s:%s\n", archive, table);
                erasures.erase({archive, table}, idatabase::AllRows);
            }
        }
        answer(client, execute(client, 0, erasures));
    }

    void DataBase_attach(const cltpctxt& client, const Mstrpair& previous, const Mstrpair& next) {
        diagn(".DataBase_attach()\n");
        std::set<Strpair>& watched = watchedTables[client];
        for (const Strpair& archtbl : previous)
            if (std::ranges::count(next, archtbl) == 0)
                watched.erase(archtbl);
        for (const Strpair& archtbl : next)
            if (std::ranges::count(previous, archtbl) == 0 && live->find(archtbl))
                watched.insert(archtbl);
        client.respond(0);
    }

    void DataBase_tbldef_query(const cltpctxt& client, const Strpair& archtbl, const Out<Mrcrd>& definition) {
        diagn(".DataBase_tbldef_query()\n");
        const dbtable* table = live->find(archtbl);
        if (table)
            *definition = table->tbldef();
        answer(client, table != nullptr);
    }

    void DataBase_tact_begin(const cltpctxt& client, const Out<int32_t>& tan) {
        diagn(".DataBase_tact_begin()\n");
        do
            *tan = int32_t(++lastTan);
        while (*tan == 0 || !transactions.try_emplace(*tan, *live, client).second);
        client.respond(0);
    }

    void DataBase_tact_control(const cltpctxt& client, int32_t tan, int16_t control) {
        diagn(".DataBase_tact_control(): %ld %d\n", tan, control);
        answer(client, transactions.contains(tan) && controlTransaction(client, tan, control));
    }

    void DataBase_access(const cltpctxt& client, int32_t tan, const Out<dbacccont>& accesses) {
        diagn(".DataBase_access()\n");
        answer(client, execute(client, tan, *accesses));
    }

    void DataBase_lock(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Str& selection) {
        traceAccess("lock", tan, archtbl, selection);
        answer(client, execute(client, tan, dbacccont().lock(archtbl, selection)));
    }

    void DataBase_unlock(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Str& selection) {
        traceAccess("unlock", tan, archtbl, selection);
        answer(client, execute(client, tan, dbacccont().unlock(archtbl, selection)));
    }

    void DataBase_insert(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Mrcrd& rows) {
        diagn(".DataBase_insert(): %ld %s:%s\n", tan, archtbl.first, archtbl.second);
        answer(client, execute(client, tan, dbacccont().insert(archtbl, rows)));
    }

    void DataBase_erase(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Str& selection) {
        traceAccess("erase", tan, archtbl, selection);
        answer(client, execute(client, tan, dbacccont().erase(archtbl, selection)));
    }

    void DataBase_update(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Str& selection,
                         const Mrcrd& rows) {
        traceAccess("update", tan, archtbl, selection);
        answer(client, execute(client, tan, dbacccont().update(archtbl, selection, rows)));
    }

    void DataBase_query(const cltpctxt& client, int32_t tan, const Strpair& archtbl, const Str& selection,
                        const Out<Mrcrd>& rows) {
        traceAccess("query", tan, archtbl, selection);
        dbacccont accesses;
        const bool done = execute(client, tan, accesses.query(archtbl, selection, rows->descriptor()));
        *rows = accesses.result(0);
        answer(client, done);
    }

    void traceAccess(const char* request, int32_t tan, const Strpair& archtbl, const Str& selection) const {
        diagn(".DataBase_%s(): %ld %s:%s %s\n", request, tan, archtbl.first, archtbl.second, selection);
    }

    static void answer(const cltpctxt& client, bool done) { client.respond(done ? 0 : -1); }

    /// Stops at the first access that fails.
    bool execute(const cltpctxt& requester, int32_t tan, dbacccont& accesses) {
        if (tan == 0)
            return executeAndCommit(requester, accesses);
        const auto found = transactions.find(tan);
        if (found == transactions.end())
            return false;
        for (dbacc& access : accesses) {
            if (!found->second.work.execute(access))
                return false;
            if (!access.isQuery())
                notify_tamodify(requester, tan, access.archtbl());
        }
        return true;
    }

    bool executeAndCommit(const cltpctxt& requester, dbacccont& accesses) {
        dbtransact work(*live);
        for (dbacc& access : accesses)
            if (!work.execute(access))
                return false;
        const auto changed = work.commit();
        if (changed)
            notify_tblmodify(requester, *changed);
        return changed.has_value();
    }

    bool controlTransaction(const cltpctxt& requester, int32_t tan, int16_t control) {
        Transaction& transaction = transactions.at(tan);
        const bool owns = transaction.owner == requester;
        switch (control) {
        case idatabase::Control::Prepare: return !transaction.work.failed();
        case idatabase::Control::Commit: return owns && commitTransaction(tan);
        case idatabase::Control::Cancel:
            if (owns)
                cancelTransaction(tan);
            return owns;
        case idatabase::Control::Watch: transaction.watchers.insert(requester); return true;
        case idatabase::Control::Unwatch: transaction.watchers.erase(requester); return true;
        default: return false;
        }
    }

    bool commitTransaction(int32_t tan) {
        const cltpctxt owner = transactions.at(tan).owner;
        const auto changed = transactions.at(tan).work.commit();
        if (!changed) {
            cancelTransaction(tan);
            return false;
        }
        for (const cltpctxt& watcher : endTransaction(tan))
            DataBase.cbTaCommit(watcher, {.Tan = tan});
        notify_tblmodify(owner, *changed);
        return true;
    }

    void cancelTransaction(int32_t tan) {
        for (const cltpctxt& watcher : endTransaction(tan))
            DataBase.cbTaCancel(watcher, {.Tan = tan});
    }

    /// Destroys the transaction and returns the watchers that are to hear of it.
    std::set<cltpctxt> endTransaction(int32_t tan) {
        const auto ended = transactions.extract(tan);
        ended.mapped().watchers.erase(ended.mapped().owner);
        return std::move(ended.mapped().watchers);
    }

    /// Cancels the client's transactions and ends its watches.
    void release(const cltpctxt& client) {
        watchedTables.erase(client);
        std::vector<int32_t> owned;
        for (auto& [tan, transaction] : transactions) {
            transaction.watchers.erase(client);
            if (transaction.owner == client)
                owned.push_back(tan);
        }
        for (const int32_t tan : owned)
            cancelTransaction(tan);
    }

    void notify_tamodify(const cltpctxt& requester, int32_t tan, const Strpair& archtbl) {
        for (const auto& [client, watched] : watchedTables)
            if (client != requester && watched.contains(archtbl) && transactions.at(tan).watchers.contains(client))
                DataBase.cbTaModify(client, {.Tan = tan, .Tables = {archtbl}});
    }

    void notify_tblmodify(const cltpctxt& requester, const Mstrpair& changed) {
        for (const auto& [client, watched] : watchedTables) {
            idatabase::Notice notice;
            for (const Strpair& archtbl : changed)
                if (watched.contains(archtbl))
                    notice.Tables.push_back(archtbl);
            if (client != requester && !notice.Tables.empty())
                DataBase.cbTblModify(client, notice);
        }
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dataman;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady, top, leaf, &T::enter_stOperational, &T::leave_stOperational},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,   evTrans,     stReady, when(&T::rsc_check)},
            {stIni,   evTrans,     stFault},
            {stFault, evRscReady,  stReady},
            {stReady, evRscFault,  stFault},
            {stReady, evRscChange, stReady},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* dataman_plugin_getmodule() {
    static const vorn::Module module{"dataman_plugin", {vorn::applclass<dataman>("dataman")}};
    return &module;
}
