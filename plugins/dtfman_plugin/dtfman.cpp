// The data-transfer manager: brings a job onto the machine in one transaction over the converters, the data manager and
// the configuration manager. docs/configuration-transactions.md has an overview.
#include "ifaces/cfgman_ifc/icfgctrl.hpp"
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "ifaces/jobman_ifc/iarchacc.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

#include <list>

namespace {

using vorn::cltpctxt, vorn::Str;

/// One client's transaction.
struct dtfproc {
    // Compared with the caller on each later request and when a client goes.
    cltpctxt owner;
    int32_t tan = 0;          ///< the data manager's number; 0 until it has answered
    Str archive;              ///< the job; without one, only the data manager takes part
    // Stays set until the transaction is removed, even when the transfer fails, so the manager
    // remains busy until the client cancels.
    bool makesBusy = false;   ///< a transfer was asked for
    // A commit is accepted only with this mark.
    bool transferred = false; ///< and has succeeded
    bool holdsConfig = false; ///< the configuration manager's one transaction is this one's
    bool aborted = false;     ///< the owner has gone, so it is to be cancelled
};

// A state machine that serves one request at a time. A handler checks the request, notes the
// client and the transaction and raises an event; each following state sends one call, and its
// answer moves the machine on. A transfer runs through stConvert, stCfgBegin, stCfgPrepare and
// stDataPrepare, a commit through stDataCommit and stCfgCommit, a cancel through stDataCancel and
// stCfgCancel. Each path ends in stCheck, which cancels transactions of lost clients before stIdle
// takes the next request.
class dtfman : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stOperational, stIdle, stCheck, stDataBegin,
        stConvert, stCfgBegin, stCfgPrepare, stDataPrepare, stDataCommit, stCfgCommit, stDataCancel, stCfgCancel
    };
    // clang-format on
    enum Event { evDatRsp, evCfgRsp, evConvRsp, evBegin, evTransfer, evCommit, evCancel, evAbort };
    using Converters = MultiPort<iarchacc::Client>;

    Port<idatabase::Client> scpDatabase{
        this, "scpDatabase", required, {.cbRespond = traced(".scpDatabase_cbRespond(): %d\n", raise(evDatRsp))}};
    Port<icfgctrl::Client> scpCfgctrl{
        this, "scpCfgctrl", required, {.cbRespond = traced(".scpCfgctrl_cbRespond(): %d\n", raise(evCfgRsp))}};
    // A closed converter fails a transfer, but does not end the transactions: a commit may well restart converters.
    Converters mcpConvert{this, "mcpConvert", plain, [this](Converters::Channel&) {
                              return iarchacc::Client::Handlers{.cbRespond = on(&dtfman::mcpConvert_cbRespond)};
                          }};
    Port<idtfctrl::Server> spDtfctrl{this,
                                     "spDtfctrl",
                                     {
                                         .detach = on(&dtfman::clientLost),
                                         .abort = on(&dtfman::spDtfctrl_abort),
                                         .getBusy = on(&dtfman::busy),
                                         .begin = on(&dtfman::spDtfctrl_begin),
                                         .transfer = on(&dtfman::spDtfctrl_transfer),
                                         .commit = on(&dtfman::spDtfctrl_commit),
                                         .cancel = on(&dtfman::spDtfctrl_cancel),
                                     }};

    // A list, because its elements keep their addresses while others come and go: current points
    // into it, and the data manager's number is written into an element.
    std::list<dtfproc> transactions;
    // Guards and entry functions use it without a check, so it must be set before a step starts.
    // It is null once its transaction has been removed.
    dtfproc* current = nullptr; ///< the one that the running step works on
    cltpctxt requester;         ///< the request being served; others are held meanwhile

    // Only logs the single answer; the step itself ends with the evConvRsp that askAll raises.
    void mcpConvert_cbRespond(int16_t status) const { diagn(".mcpConvert_cbRespond(): %d\n", status); }

    void spDtfctrl_begin(const cltpctxt& client) {
        diagn(".spDtfctrl_begin()\n");
        // The record exists before the data manager has numbered it, so that the number has a
        // place to go. If the begin fails, beginFailed removes it again.
        serve(client, transactions.emplace_back(dtfproc{.owner = client}), evBegin);
    }

    void spDtfctrl_transfer(const cltpctxt& client, int32_t tan, const Str& archive) {
        diagn(".spDtfctrl_transfer() %ld %s\n", tan, archive);
        dtfproc* transaction = find(client, tan);
        // A transaction takes one job only. Even after a failed transfer a second one is refused,
        // and the client has to cancel. A transfer without a job leaves the archive empty and may
        // be repeated.
        if (!transaction || !transaction->archive.empty())
            return client.respond(-1);
        transaction->archive = archive;
        // Matters for a repeated transfer without a job: if it fails, the success of the earlier
        // one must not allow a commit.
        transaction->transferred = false;
        // Set before the notice, so that a client that asks at once already gets the busy state.
        transaction->makesBusy = true;
        spDtfctrl.cbBusy();
        serve(client, *transaction, evTransfer);
    }

    void spDtfctrl_commit(const cltpctxt& client, int32_t tan) {
        diagn(".spDtfctrl_commit() %ld\n", tan);
        dtfproc* transaction = find(client, tan);
        // A commit that the data manager refuses leaves the transaction and this mark in place, so
        // the client may commit again or cancel.
        if (!transaction || !transaction->transferred)
            return client.respond(-1);
        serve(client, *transaction, evCommit);
    }

    void spDtfctrl_cancel(const cltpctxt& client, int32_t tan) {
        diagn(".spDtfctrl_cancel() %ld\n", tan);
        dtfproc* transaction = find(client, tan);
        // No transfer is needed here: a transaction can be cancelled straight after its begin.
        if (!transaction)
            return client.respond(-1);
        serve(client, *transaction, evCancel);
    }

    void spDtfctrl_abort(const cltpctxt& client) {
        diagn(".spDtfctrl_abort()\n");
        clientLost(client);
    }

    /// A running step ends first; stCheck then finds the marks.
    void clientLost(const cltpctxt& client) {
        // Existing marks are kept, and one client may own several transactions.
        for (dtfproc& transaction : transactions)
            transaction.aborted |= transaction.owner == client;
        // Only stIdle reacts to this event. In any other step it has no effect, and the marks
        // wait.
        fsm_event(evAbort);
    }

    // Both members are set before the event, because the guards and the entry functions that it
    // sets off read them. The client's answer comes later, from the action that ends the path.
    void serve(const cltpctxt& client, dtfproc& transaction, Event event) {
        requester = client;
        current = &transaction;
        fsm_event(event);
    }

    /// Only the client that began a transaction may move it on.
    dtfproc* find(const cltpctxt& client, int32_t tan) {
        // An unknown number and another client's transaction give the same null, so the caller
        // cannot tell them apart.
        const auto found = std::ranges::find_if(transactions, [&](const dtfproc& transaction) {
            return transaction.tan == tan && transaction.owner == client;
        });
        return found == transactions.end() ? nullptr : &*found;
    }

    bool busy() const { return std::ranges::any_of(transactions, &dtfproc::makesBusy); }
    bool anyAborted() const { return std::ranges::any_of(transactions, &dtfproc::aborted); }
    bool hasJob() const { return !current->archive.empty(); }

    /// The configuration manager cannot tell our transactions apart, and would cancel another one's.
    bool cancelsConfig() const {
        // Suppose B holds the configuration and A's begin there failed: cancelling A must leave
        // the configuration manager alone. If nobody holds it, the cancel is sent anyway. Without
        // a job it was never asked.
        return hasJob() && (current->holdsConfig || std::ranges::none_of(transactions, &dtfproc::holdsConfig));
    }

    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        svrp_open();
    }

    /// The aborts make the two managers cancel what is open there.
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        // The server closes first, so no new request can arrive while the transactions are being
        // dropped.
        svrp_close();
        scpDatabase.abort();
        scpCfgctrl.abort();
        mcpConvert.abort();
        current = nullptr;
        transactions.clear();
    }

    // The number is written into the record itself, which therefore must stay in the list until
    // the answer.
    void enter_stDataBegin() { scpDatabase.tact_begin(&current->tan); }
    void enter_stDataPrepare() { scpDatabase.tact_control(current->tan, idatabase::Control::Prepare); }
    void enter_stDataCommit() { scpDatabase.tact_control(current->tan, idatabase::Control::Commit); }
    void enter_stDataCancel() { scpDatabase.tact_control(current->tan, idatabase::Control::Cancel); }

    void enter_stConvert() {
        // Each converter gets the same transaction number and job. One failure among them is
        // enough to refuse the transfer, before the configuration manager is asked.
        mcpConvert.askAll([this](auto& converter) { return converter.exec(current->tan, current->archive); },
                          raise(evConvRsp));
    }

    // Hands over the data manager's number, so that both managers work on the same transaction.
    void enter_stCfgBegin() { scpCfgctrl.begin(current->tan); }
    void enter_stCfgCommit() { scpCfgctrl.commit(); }
    void enter_stCfgCancel() { scpCfgctrl.cancel(); }

    void enter_stCfgPrepare() {
        // Reached only after the begin has succeeded. The mark is set before the answer to the
        // prepare, so that a failed prepare still leaves this transaction as the one whose cancel
        // goes to the configuration manager.
        current->holdsConfig = true;
        scpCfgctrl.prepare();
    }

    // Runs only behind the guard anyAborted, so the search finds one. Each pass takes a single
    // transaction, and the way back through stCheck fetches the next.
    void takeAborted() { current = &*std::ranges::find_if(transactions, &dtfproc::aborted); }
    // Only answers. The transaction stays open, with whatever the managers already hold for it,
    // until its owner cancels or goes.
    void refuse() { requester.respond(-1); }
    void begun() { spDtfctrl.begin_respond(requester, current->tan); }

    void beginFailed() {
        // The data manager has opened nothing, so there is nothing to cancel there and the record
        // can go at once.
        destroyCurrent();
        refuse();
    }

    void transferred() {
        // Marked before the answer, so that a commit sent in reply to it is accepted.
        current->transferred = true;
        requester.respond(0);
    }

    void finish() { end(0); }

    /// The data are committed and the configuration manager has ended its transaction, so this one ends too.
    void configNotCommitted() { end(-1); }

    void end(int16_t result) {
        // Clients are told only when the last busy transaction ends. With two of them, ending the
        // first leaves busy() true and sends nothing; ending the second sends the notice. The
        // state has to be read before the removal and again after it.
        const bool wasBusy = busy();
        destroyCurrent();
        if (wasBusy && !busy())
            spDtfctrl.cbBusy();
        requester.respond(result); // nobody hears it if the transaction was aborted
    }

    void destroyCurrent() {
        // Compares addresses, since a transaction whose begin failed has no number to go by. The
        // pointer is cleared afterwards, as its element no longer exists.
        transactions.remove_if([this](const dtfproc& transaction) { return &transaction == current; });
        current = nullptr;
    }

    // For one state and event the rows with a guard stand before the row without, which takes the
    // remaining cases. Swapping them would, for example, send a transfer with a job straight to
    // stDataPrepare.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = dtfman;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        constexpr auto dataFailed = failed<&T::scpDatabase>;
        constexpr auto cfgFailed = failed<&T::scpCfgctrl>;
        constexpr auto convertFailed = failed<&T::mcpConvert>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                 &T::halt},
            {stCheck,       stOperational},
            {stDataBegin,   stOperational, leaf,            &T::enter_stDataBegin},
            {stConvert,     stOperational, leaf,            &T::enter_stConvert},
            {stCfgBegin,    stOperational, leaf,            &T::enter_stCfgBegin},
            {stCfgPrepare,  stOperational, leaf,            &T::enter_stCfgPrepare},
            {stDataPrepare, stOperational, leaf,            &T::enter_stDataPrepare},
            {stDataCommit,  stOperational, leaf,            &T::enter_stDataCommit},
            {stCfgCommit,   stOperational, leaf,            &T::enter_stCfgCommit},
            {stDataCancel,  stOperational, leaf,            &T::enter_stDataCancel},
            {stCfgCancel,   stOperational, leaf,            &T::enter_stCfgCancel},
        }));
        // The data manager prepares last and commits first, so the configuration is committed only
        // once the data are. A failure before the data commit leaves the transaction open; after
        // it the transaction ends even if the configuration fails. The cancel steps do not look at
        // failures, so a transaction being cancelled always leaves the list.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stOperational, evRscChange, stOperational},

            {stIdle,        evBegin,     stDataBegin},
            {stIdle,        evTransfer,  stConvert,     when(&T::hasJob)},
            {stIdle,        evTransfer,  stDataPrepare},
            {stIdle,        evCommit,    stDataCommit},
            {stIdle,        evCancel,    stDataCancel},
            {stIdle,        evAbort,     stCheck},
            {stCheck,       evTrans,     stDataCancel,  when(&T::anyAborted), then(&T::takeAborted)},
            {stCheck,       evTrans,     stIdle},

            {stDataBegin,   evDatRsp,    stCheck,       when(dataFailed),     then(&T::beginFailed)},
            {stDataBegin,   evDatRsp,    stCheck,                             then(&T::begun)},

            {stConvert,     evConvRsp,   stCheck,       when(convertFailed),  then(&T::refuse)},
            {stConvert,     evConvRsp,   stCfgBegin},
            {stCfgBegin,    evCfgRsp,    stCheck,       when(cfgFailed),      then(&T::refuse)},
            {stCfgBegin,    evCfgRsp,    stCfgPrepare},
            {stCfgPrepare,  evCfgRsp,    stCheck,       when(cfgFailed),      then(&T::refuse)},
            {stCfgPrepare,  evCfgRsp,    stDataPrepare},
            {stDataPrepare, evDatRsp,    stCheck,       when(dataFailed),     then(&T::refuse)},
            {stDataPrepare, evDatRsp,    stCheck,                             then(&T::transferred)},

            {stDataCommit,  evDatRsp,    stCheck,       when(dataFailed),     then(&T::refuse)},
            {stDataCommit,  evDatRsp,    stCfgCommit,   when(&T::hasJob)},
            {stDataCommit,  evDatRsp,    stCheck,                             then(&T::finish)},
            {stCfgCommit,   evCfgRsp,    stCheck,       when(cfgFailed),      then(&T::configNotCommitted)},
            {stCfgCommit,   evCfgRsp,    stCheck,                             then(&T::finish)},

            {stDataCancel,  evDatRsp,    stCfgCancel,   when(&T::cancelsConfig)},
            {stDataCancel,  evDatRsp,    stCheck,                             then(&T::finish)},
            {stCfgCancel,   evCfgRsp,    stCheck,                             then(&T::finish)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The module is built at the first call and lives until the program ends, so the caller may keep
// the pointer and must not delete it.
extern "C" const vorn::Module* dtfman_plugin_getmodule() {
    static const vorn::Module module{"dtfman_plugin", {vorn::applclass<dtfman>("dtfman")}};
    return &module;
}
