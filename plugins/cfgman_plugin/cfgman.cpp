// The configuration manager: copies values of the data store into the attributes of objects on other nodes, once at its
// start and then in its clients' transactions. docs/configuration-transactions.md has an overview.
#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "platform/vorn/interfaces/iconfig.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cfgman_plugin/cfgtables.hpp"

namespace {

using vorn::cltpctxt, vorn::Str;

// One state machine does the work. In stRscReady it reads CfgQuery and then CfgAssign into `plan`;
// if assignments result, stStrtup reads the values and takes the nodes through begin, the updates,
// prepare and commit. In stOperational a client drives the same steps: its `begin` reads, begins
// and writes, while `prepare` and `commit` are requests of their own. Answers come back as
// evDatRsp and evCfgRsp, and guards in the transitions judge them.
class cfgman : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stQryTblRead, stAssTblRead, stFailure,
        stStrtup, stStrtupDbRead, stStrtupBegin, stStrtupWrite, stStrtupPrepare, stStrtupCommit,
        stOperational, stIdle, stCfgCtrlDbRead, stCfgCtrlBegin, stCfgCtrlWrite, stCfgCtrlPrepare, stCfgCtrlCommit,
        stCfgCtrlCancel
    };
    // clang-format on
    enum Event {
        evDatRsp,
        evCfgRsp,     ///< all nodes that were asked have answered
        evCfgRefused, ///< one of them has, negatively
        evCfgBegin,
        evCfgPrepare,
        evCfgCommit,
        evCfgCancel,
        evCfgAbort, ///< the owner has aborted or gone
    };
    // The phase leaves `none` after the last update, so a `begin` that fails on its way has never
    // made the manager busy. With `prepareFailed` the transaction stays open, but both
    // `mayPrepare` and `mayCommit` turn its owner away.
    enum class Phase { none, begun, prepared, prepareFailed };
    using Nodes = MultiPort<iconfig::Client>;

    struct Transaction {
        cltpctxt owner; ///< from the moment its `begin` is taken up
        Phase phase = Phase::none;
        bool ownerLost = false;
        int result = 0; ///< for the request that ends it
    };

    Attr<Str> CfgArchiv{this, "CfgArchiv", required | restarts};
    Port<idatabase::Client> DataBase{
        this, "DataBase", required, {.cbRespond = traced(".DataBase_cbRespond %d\n", raise(evDatRsp))}};
    Nodes Config{this, "Config", required | restarts, [this](Nodes::Channel& node) {
                     return iconfig::Client::Handlers{
                         .cbRespond = [this, &node](int16_t status) { Config_cbRespond(node, status); }};
                 }};
    Port<icfgctrl::Server> CfgCtrl{
        this,
        "CfgCtrl",
        {
            .detach = on(&cfgman::clientLost),
            .abort = on(&cfgman::CfgCtrl_abort),
            .getBusy = on(&cfgman::isOpen),
            .begin = on(&cfgman::CfgCtrl_begin),
            .prepare = [this](const cltpctxt& client) { take(client, "prepare", evCfgPrepare); },
            .commit = [this](const cltpctxt& client) { take(client, "commit", evCfgCommit); },
            .cancel = [this](const cltpctxt& client) { take(client, "cancel", evCfgCancel); },
        }};

    // A member because the query is given its address and the rows arrive later, with evDatRsp.
    // The second table replaces the first, so `plan` must have been built from CfgQuery by then.
    vorn::Mrcrd tableRows;
    cfgtables plan;
    size_t written = 0; ///< assignments sent in the running write step
    cltpctxt requester; ///< the request being served; others are held meanwhile
    int32_t tan = 0;    ///< the data transaction whose values are read
    Transaction transaction;

    // A refusal is an event of its own so that the start-up can fail at the first one without
    // awaiting the other nodes. The states of a client's transaction have no row for it; they wait
    // for evCfgRsp and then look at `Config.retval()`.
    void Config_cbRespond(const Nodes::Channel& node, int16_t status) {
        diagn(".Config_cbRespond %d\n", status);
        if (status >= 0)
            return;
        diagn(".Config_cbRespond(): node %s refused\n", node.name);
        fsm_event(evCfgRefused);
    }

    void CfgCtrl_begin(const cltpctxt& client, int32_t dataTransaction) {
        // Stored before the state machine decides, so a refused `begin` overwrites it too. The
        // open transaction does not mind, as its values have been read by then, and the next
        // `begin` to be taken up brings its own number.
        tan = dataTransaction;
        take(client, "begin", evCfgBegin);
    }

    void take(const cltpctxt& client, const char* request, Event event) {
        diagn(".CfgCtrl_%s()\n", request);
        // Must precede the event: the guards compare `requester` with the owner, and `refuse` and
        // `accept` answer it.
        requester = client;
        fsm_event(event);
    }

    void CfgCtrl_abort(const cltpctxt& client) {
        diagn(".CfgCtrl_abort()\n");
        clientLost(client);
    }

    /// A running step ends first, and then finds the flag.
    void clientLost(const cltpctxt& client) {
        // Other clients may go without effect. If the owner leaves in stIdle, evCfgAbort starts
        // the cancel at once; in the commit step no guard looks at the flag, so a commit under way
        // is completed.
        if (client != transaction.owner)
            return;
        transaction.ownerLost = true;
        fsm_event(evCfgAbort);
    }

    void readTable(const char* table, vorn::Mrcrd columns) {
        tableRows = std::move(columns);
        DataBase.query(0, {*CfgArchiv, table}, idatabase::AllRows, &tableRows);
    }

    void enter_stQryTblRead() { readTable("CfgQuery", cfgtables::queryColumns()); }
    void enter_stAssTblRead() { readTable("CfgAssign", cfgtables::assignColumns()); }

    bool traceFailure(const char* format, cfgtables::Failure qryId) const {
        if (qryId)
            diagn(format, *qryId);
        return qryId.has_value();
    }

    // This guard also does the work: it builds the queries from the rows just read, and the next
    // row of the transitions relies on that. After a negative answer `||` stops before `tableRows`
    // is used.
    bool cfgqrybuild_fail() {
        return DataBase.retval() < 0 ||
               traceFailure(".cfgquery_build(): error in Table 'CfgQuery' - QryId %ld\n", plan.buildQueries(tableRows));
    }

    // Needs the queries of `cfgqrybuild_fail`, since each assignment refers to one by its
    // position. It must be tested before `hasAssignments`, which looks at the list that is filled
    // here.
    bool cfgassbuild_fail() {
        const auto hasChannel = [this](const Str& node) { return Config.find(node) != nullptr; };
        return DataBase.retval() < 0 || traceFailure(".cfgassign_build(): error in Table 'CfgAssign' - QryId %ld\n",
                                                     plan.buildAssignments(tableRows, hasChannel));
    }

    // Converts the results into the values that `writeNext` sends, so no write step may begin
    // before this has returned false.
    bool dbreadcheck_fail() {
        return DataBase.retval() < 0 || traceFailure(".dbreadcheck_fail(): QryId %ld\n", plan.convertResults());
    }

    bool hasAssignments() const { return !plan.assignments().empty(); }

    // The steps that the start-up and the clients' transactions share.

    void readValues() { DataBase.access(tan, &plan.accesses()); }

    template <int (iconfig::Client::*request)()>
    void askNodes() {
        // Nodes without an assignment are left out of begin, prepare, commit and cancel. If no
        // node takes part, evCfgRsp still comes, and transactions without assignments rely on
        // that.
        const auto takesPart = [this](const Nodes::Channel& node) { return plan.assignsTo(node.name); };
        Config.askThose(takesPart, request, raise(evCfgRsp));
    }

    void writeFirst() {
        written = 0;
        writeNext();
    }

    // Sends one assignment and counts it at once; its answer leads back here while `moreToWrite`
    // holds. With two assignments, `writeFirst` leaves `written` at 1; the first answer finds 1 <
    // 2 and sends the other; the second finds 2 < 2 false and ends the step. The list must not be
    // empty, which the `hasAssignments` guards ensure.
    void writeNext() {
        const cfgassign& next = plan.assignments()[written++];
        Config.askThose([&](const Nodes::Channel& node) { return node.name == next.node; },
                        [&](Nodes::Channel& node) { return node.update(next.destinations, plan.valueOf(next)); },
                        raise(evCfgRsp));
    }

    bool moreToWrite() const { return written < plan.assignments().size(); }

    /// Also makes the nodes drop what they have collected.
    void abortNodes() { Config.abort(); }

    // Also runs when evRscChange enters stRscReady anew, which reads both tables again: requests
    // still under way at the store and the nodes are dropped before the new start.
    void leave_stRscReady() {
        diagn(".leave_stReady\n");
        DataBase.abort();
        abortNodes();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        svrp_close();
        // A restart ends an open transaction without an answer to its client. `tan` goes back to 0
        // so that the next start-up does not read inside that client's data transaction.
        transaction = {};
        tan = 0;
    }

    bool isOpen() const { return transaction.phase != Phase::none; }
    bool fromOwner() const { return requester == transaction.owner; }
    bool mayPrepare() const { return fromOwner() && transaction.phase == Phase::begun; }
    bool mayCommit() const { return fromOwner() && transaction.phase == Phase::prepared; }
    bool ownerLost() const { return transaction.ownerLost; }
    // The owner is looked at first: if it has gone, the results need no conversion, and `giveUp`
    // ends the transaction before a node has heard of it.
    bool cannotRead() { return ownerLost() || dbreadcheck_fail(); }
    bool cannotBegin() const { return ownerLost() || Config.retval() < 0; }

    void refuse() { requester.respond(-1); }
    void accept() { requester.respond(0); }
    void claim() { transaction.owner = requester; }
    void noteFailure() { transaction.result = -1; }

    // Reached after the last update, or directly from stIdle if there is nothing to assign; in
    // that case `claim` has not run before. The phase changes before the clients are told, so that
    // `getBusy` agrees with the notice.
    void begun() {
        claim();
        transaction.phase = Phase::begun;
        CfgCtrl.cbBusy();
        accept();
    }

    void prepared() {
        transaction.phase = Config.retval() < 0 ? Phase::prepareFailed : Phase::prepared;
        requester.respond(Config.retval());
    }

    void finish() {
        // Cleared before anyone is told, so `isOpen` is already false when `cbBusy` goes out. A
        // `begin` that failed still has phase `none` and announces nothing. The result is 0 unless
        // `noteFailure` has set it to -1.
        const Transaction ended = std::exchange(transaction, {});
        if (ended.phase != Phase::none)
            CfgCtrl.cbBusy();
        requester.respond(ended.result);
    }

    void giveUp() {
        noteFailure();
        finish();
    }

    /// Every node has been asked to commit, and those that did keep their values: the transaction ends either way,
    /// but a refusal is the client's to hear.
    void committed() {
        if (Config.retval() < 0)
            noteFailure();
        finish();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = cfgman;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        using Node = iconfig::Client;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stQryTblRead, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stQryTblRead,     stRscReady,    leaf,                    &T::enter_stQryTblRead},
            {stAssTblRead,     stRscReady,    leaf,                    &T::enter_stAssTblRead},
            {stFailure,        stRscReady,    leaf,                    &T::abortNodes},

            {stStrtup,         stRscReady,    initial(stStrtupDbRead)},
            {stStrtupDbRead,   stStrtup,      leaf,                    &T::readValues},
            {stStrtupBegin,    stStrtup,      leaf,                    &T::askNodes<&Node::begin>},
            {stStrtupWrite,    stStrtup,      leaf,                    &T::writeFirst},
            {stStrtupPrepare,  stStrtup,      leaf,                    &T::askNodes<&Node::prepare>},
            {stStrtupCommit,   stStrtup,      leaf,                    &T::askNodes<&Node::commit>},

            {stOperational,    stRscReady,    initial(stIdle),         &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,           stOperational, leaf,                    &T::run,                 &T::halt},
            {stCfgCtrlDbRead,  stOperational, leaf,                    &T::readValues},
            {stCfgCtrlBegin,   stOperational, leaf,                    &T::askNodes<&Node::begin>},
            {stCfgCtrlWrite,   stOperational, leaf,                    &T::writeFirst},
            {stCfgCtrlPrepare, stOperational, leaf,                    &T::askNodes<&Node::prepare>},
            {stCfgCtrlCommit,  stOperational, leaf,                    &T::askNodes<&Node::commit>},
            {stCfgCtrlCancel,  stOperational, leaf,                    &T::askNodes<&Node::cancel>},
        }));
        // For one state and event the first row whose guard holds is taken, so a row without a
        // guard has to come last. A `begin` in stIdle, for example, is refused if a transaction is
        // open, otherwise claimed if there are assignments to read for, otherwise begun on the
        // spot. The row for evCfgRefused stands at stStrtup and so covers all its steps.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,       evRscChange,  stRscReady},
            {stQryTblRead,     evDatRsp,     stFailure,        when(&T::cfgqrybuild_fail)},
            {stQryTblRead,     evDatRsp,     stAssTblRead},
            {stAssTblRead,     evDatRsp,     stFailure,        when(&T::cfgassbuild_fail)},
            {stAssTblRead,     evDatRsp,     stStrtup,         when(&T::hasAssignments)},
            {stAssTblRead,     evDatRsp,     stOperational},

            {stStrtup,         evCfgRefused, stFailure},
            {stStrtupDbRead,   evDatRsp,     stFailure,        when(&T::dbreadcheck_fail)},
            {stStrtupDbRead,   evDatRsp,     stStrtupBegin},
            {stStrtupBegin,    evCfgRsp,     stStrtupWrite},
            {stStrtupWrite,    evCfgRsp,     internal,         when(&T::moreToWrite),    then(&T::writeNext)},
            {stStrtupWrite,    evCfgRsp,     stStrtupPrepare},
            {stStrtupPrepare,  evCfgRsp,     stStrtupCommit},
            {stStrtupCommit,   evCfgRsp,     stOperational},

            {stIdle,           evCfgBegin,   internal,         when(&T::isOpen),         then(&T::refuse)},
            {stIdle,           evCfgBegin,   stCfgCtrlDbRead,  when(&T::hasAssignments), then(&T::claim)},
            {stIdle,           evCfgBegin,   internal,                                   then(&T::begun)},
            {stIdle,           evCfgPrepare, stCfgCtrlPrepare, when(&T::mayPrepare)},
            {stIdle,           evCfgPrepare, internal,                                   then(&T::refuse)},
            {stIdle,           evCfgCommit,  stCfgCtrlCommit,  when(&T::mayCommit)},
            {stIdle,           evCfgCommit,  internal,                                   then(&T::refuse)},
            {stIdle,           evCfgCancel,  internal,         unless(&T::isOpen),       then(&T::accept)},
            {stIdle,           evCfgCancel,  stCfgCtrlCancel,  when(&T::fromOwner)},
            {stIdle,           evCfgCancel,  internal,                                   then(&T::refuse)},
            {stIdle,           evCfgAbort,   stCfgCtrlCancel},
            {stCfgCtrlDbRead,  evDatRsp,     stIdle,           when(&T::cannotRead),     then(&T::giveUp)},
            {stCfgCtrlDbRead,  evDatRsp,     stCfgCtrlBegin},
            {stCfgCtrlBegin,   evCfgRsp,     stCfgCtrlCancel,  when(&T::cannotBegin),    then(&T::noteFailure)},
            {stCfgCtrlBegin,   evCfgRsp,     stCfgCtrlWrite},
            {stCfgCtrlWrite,   evCfgRsp,     stCfgCtrlCancel,  when(&T::cannotBegin),    then(&T::noteFailure)},
            {stCfgCtrlWrite,   evCfgRsp,     internal,         when(&T::moreToWrite),    then(&T::writeNext)},
            {stCfgCtrlWrite,   evCfgRsp,     stIdle,                                     then(&T::begun)},
            {stCfgCtrlPrepare, evCfgRsp,     stCfgCtrlCancel,  when(&T::ownerLost)},
            {stCfgCtrlPrepare, evCfgRsp,     stIdle,                                     then(&T::prepared)},
            {stCfgCtrlCommit,  evCfgRsp,     stIdle,                                     then(&T::committed)},
            {stCfgCtrlCancel,  evCfgRsp,     stIdle,                                     then(&T::finish)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// Has C linkage so that it can be found by its plain name. The module is static, so the returned
// pointer stays valid after the call.
extern "C" const vorn::Module* cfgman_plugin_getmodule() {
    static const vorn::Module module{"cfgman_plugin", {vorn::applclass<cfgman>("cfgman")}};
    return &module;
}
