/*
 * Grants two jobs to clients and runs or halts the coordinated process of a job to match. Start-up
 * registers with the coordination, begins both processes in turn and then opens the server port. A
 * request that needs a run or a halt is parked in `pending`, with its job in `jobIndex`, until the
 * process has answered; meanwhile other acquires and releases are refused. A release with a client
 * waiting hands the running process over without a halt. What a vanished client leaves behind is
 * found by `check_run` and `check_halt`.
 */
#include "ifaces/vistral_ifc/iposcoord.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <array>
#include <map>
#include <optional>

namespace {

using vorn::cltpctxt;
using namespace icopctrl::Level;
namespace JobDef = iposcoord::JobState;

/// How a client stands to one job.
enum Use : std::int16_t { useNone = 0, useWaiting = 1, useGranted = 2 };

constexpr std::int16_t storeJob = 0;
constexpr std::int16_t gotoJob = 1;
constexpr std::size_t jobCount = 2;

/// What the coordinator keeps of one attached client.
struct qposcoordclt {
    std::array<std::int16_t, jobCount> state{}; ///< a `Use` per job
    cltpctxt request;                           ///< the acquire that waits for a holder's release
};

/// Hands out the store job (0) and the goto job (1) of the camera positioning, one client at a time each. Each job
/// is bound to a coordinated process, which runs while the job is held, so that the coordination's rules for that
/// process hold as long as the job does.
class qposcoord : public vorn::applobjct {
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopRegister,
        stProcBegin,
        stOperational,
        stCheck,
        stProcHalt,
        stProcRun,
        stIdle,
        stFailure
    };
    enum Event { evCopRsp = vorn::firstClassEvent, evRun, evHalt, evCheckRelease };

    Attr<vorn::Strpair> GotoProc{this, "GotoProc", required | restarts};
    Attr<vorn::Strpair> StoreProc{this, "StoreProc", required | restarts};
    Port<iposcoord::Server> spCoord{this,
                                    "spCoord",
                                    {.attachreq = [] { return true; },
                                     .attachackn = [this](const cltpctxt& client) { record(client); },
                                     .detach = [this](const cltpctxt& client) { spCoord_abort(client, true); },
                                     .abort = [this](const cltpctxt& client) { spCoord_abort(client, false); },
                                     .getJobState = [this] { return jobStates; },
                                     .acquire = on(&qposcoord::spCoord_acquire),
                                     .release = on(&qposcoord::spCoord_release)},
                                    required};
    CopPort scpCopCtrl{this,
                       "scpCopCtrl",
                       required,
                       {.cbRespond = traced(".scpCopCtrl_cbRespond(): %d\n", raise(evCopRsp)),
                        .cbProcLevel = on(&qposcoord::scpCopCtrl_cbProcLevel)}};

    std::array<vorn::Strpair, jobCount> procNames;
    std::array<CopProcess, jobCount> processes;
    // The level last reported for each process; a job is available at `lvRun` only. `running` is
    // separate: it tells whether the process was run for a job and not halted since.
    std::array<std::int16_t, jobCount> levels{lvNone, lvNone};
    std::array<bool, jobCount> running{};
    vorn::Mrcrd jobStates{iposcoord::rdfJobState(), jobCount};
    std::map<cltpctxt, qposcoordclt> clients; ///< in the order of attachment
    // Counts the processes during start-up, which leaves it at 2 and so at no job. Later it names
    // the job that `stProcRun` or `stProcHalt` works on and must be set before either is entered.
    std::size_t jobIndex = 0;
    std::optional<cltpctxt> pending; ///< the request that waits for a run or halt under way
    // Makes `stCheck` look for what a vanished client left behind. Once set, it stays so until
    // `stOperational` is left.
    bool detachFlag = false;
    bool unsent = false;

    qposcoordclt& record(const cltpctxt& client) { return clients[client.context()]; }

    // The cast lets one comparison cover both ends: -1 becomes 65535, which is not below 2.
    static bool validJob(std::int16_t job) { return static_cast<std::uint16_t>(job) < jobCount; }

    /// The first client whose use of `job` is one of those asked for.
    qposcoordclt* findUser(std::size_t job, bool waiting, bool granted) {
        for (auto& [context, client] : clients)
            if ((waiting && client.state[job] == useWaiting) || (granted && client.state[job] == useGranted))
                return &client;
        return nullptr;
    }

    // The client's use is not changed here; it becomes `useGranted` when `run_ok` grants the job.
    void waitForRun(const cltpctxt& request, std::size_t job) {
        pending = request;
        jobIndex = job;
        fsm_event(evRun);
    }

    // A free job is granted once its process runs, and a job in use is refused without `force`.
    // With `force`, if A holds the job, B waits and C asks, B is refused, A is asked to release
    // and C becomes the waiter.
    void spCoord_acquire(const cltpctxt& client, std::int16_t job, bool force) {
        diagn(".spCoord_acquire() job=%d force=%d\n", job, force);
        if (!validJob(job) || levels[job] != lvRun || pending)
            return client.respond(-1);
        auto& me = record(client);
        if (me.state[job] == useGranted)
            return grant(job, client);
        if (!findUser(job, true, true)) {
            diagn(".spCoord_acquire() no user-evRun\n");
            return waitForRun(client, job);
        }
        if (!force)
            return client.respond(-1);
        cancel_user(job);
        // Looked up afresh, because `cancel_user` has just changed the uses: if there were only
        // waiters, none is left.
        if (findUser(job, false, true)) {
            // Granted when the holder releases, however long that takes.
            me.state[job] = useWaiting;
            me.request = client;
            statechg(job);
            return;
        }
        if (running[job])
            return grant(job, client);
        diagn(".spCoord_acquire() user-evRun\n");
        waitForRun(client, job);
    }

    void spCoord_release(const cltpctxt& client, std::int16_t job) {
        diagn(".spCoord_release() job=%d\n", job);
        if (!validJob(job) || pending)
            return client.respond(-1);
        diagn(".spCoord_release() 1\n");
        auto& me = record(client);
        // Releasing a job that is not held succeeds without effect; a client that waits for it
        // goes on waiting.
        if (me.state[job] != useGranted)
            return client.respond(0);
        diagn(".spCoord_release() 2\n");
        qposcoordclt* waiter = findUser(job, true, false);
        if (!waiter) {
            diagn(".spCoord_release() 6\n");
            // The client still counts as the holder until `halt_ok` clears its use.
            pending = client;
            jobIndex = job;
            fsm_event(evHalt);
            return;
        }
        diagn(".spCoord_release() 3\n");
        diagn(".qposcoord_release() job=%d ctxt=%d\n", job, client.id());
        // The old holder is taken out and answered before the waiter is granted. With a waiter the
        // usage is 2 and stays 2 here, so nothing is reported; the grant then takes it to 1.
        me.state[job] = useNone;
        statechg(job);
        client.respond(0);
        if (running[job]) {
            grant(job, waiter->request);
        } else {
            diagn(".spCoord_release() 4\n");
            waitForRun(waiter->request, job);
        }
        diagn(".spCoord_release() 5\n");
    }

    /// An abort forgets the client's requests and uses; a detach also its record. A run or halt under way for it
    /// still completes, and the checks after it then halt what nobody holds.
    void spCoord_abort(const cltpctxt& client, bool detached) {
        diagn(detached ? ".spCoord_detach()\n" : ".spCoord_abort()\n");
        if (pending && *pending == client) {
            pending.reset();
            detachFlag = true;
        }
        auto& me = record(client);
        // Must be read before the uses are cleared. `me` must not be touched after the erase
        // below, which destroys the record.
        const bool used = me.state != std::array<std::int16_t, jobCount>{};
        me.state = {};
        if (detached)
            clients.erase(client.context());
        if (!used)
            return;
        // `evCheckRelease` has rows in `stIdle` only; during a run or halt a detach is noticed
        // through this flag instead.
        detachFlag = detachFlag || detached;
        fsm_event(evCheckRelease);
    }

    /// Waiting clients are refused, holders asked to release.
    void cancel_user(std::size_t job) {
        diagn(".qposcoord_cancel_user() job=%d \n", job);
        for (auto& [context, client] : clients) {
            if (client.state[job] == useWaiting) {
                // Cleared before the refusal, so the client is no longer a waiter when it is
                // called. A holder keeps its use until it releases.
                client.state[job] = useNone;
                refuse(client.request);
            } else if (client.state[job] == useGranted) {
                spCoord.cbReleaseReq(context, static_cast<std::int16_t>(job));
            }
        }
    }

    /// The answer comes before the fault, so that the client leaves its acquire first.
    void refuse(const cltpctxt& request) {
        request.respond(-1);
        spCoord.cbAcqFault(request);
    }

    void grant(std::size_t job, const cltpctxt& request) {
        diagn(".qposcoord_grant() job=%d ctxt=%d\n", job, request.id());
        // The use and the published state change first, so that a client reacting to the answer is
        // already the holder.
        record(request).state[job] = useGranted;
        statechg(job);
        request.respond(0);
        spCoord.cbAcqDone(request);
    }

    void statechg(std::size_t job) {
        const auto old = jobStates.get(job, JobDef::Usage);
        // Waiting outranks holding: 2 with a waiter, 1 with just a holder, 0 when free. Clients
        // are told only when the number changes.
        const std::int16_t usage = findUser(job, true, false) ? 2 : findUser(job, false, true) ? 1 : 0;
        diagn(".qposcoord_statechg() oldusage=%d usage=%d\n", old, usage);
        if (usage == old)
            return;
        jobStates.set(job, JobDef::Usage, usage);
        spCoord.cbJobState();
    }

    void scpCopCtrl_cbProcLevel() {
        diagn(".scpCopCtrl_cbProcLevel()\n");
        for (std::size_t job = 0; job < jobCount; ++job) {
            if (!scpCopCtrl.concerns(processes[job]))
                continue;
            // Steps into or out of `lvRun` change the availability; a move between two other
            // levels is just remembered.
            const auto old = std::exchange(levels[job], processes[job].level());
            if (old == lvRun && levels[job] != lvRun)
                process_levelchg(job, 0);
            else if (old != lvRun && levels[job] == lvRun)
                process_levelchg(job, 1);
            return;
        }
    }

    void process_levelchg(std::size_t job, std::int16_t available) {
        diagn(".process_levelchg() index=%d dir=%d\n", job, available);
        // Published before the cancelling, so that a refused client already finds the job
        // unavailable. A holder is asked to release, but the process is not halted here.
        jobStates.set(job, JobDef::Avail, available);
        spCoord.cbJobState();
        if (available == 0)
            cancel_user(job);
    }

    void run_fail() {
        if (!pending)
            return;
        // The client no longer waits: its acquire is answered.
        auto& state = record(*pending).state[jobIndex];
        // A waiter chosen by `check_run` or `spCoord_release` still has `useWaiting` and would be
        // picked again if it kept it. A client that found the job free has no use to clear.
        if (state == useWaiting)
            state = useNone;
        refuse(*std::exchange(pending, std::nullopt));
        statechg(jobIndex);
    }

    // `running` is set even when the client has gone, so that `check_halt` can find the process
    // and have it halted.
    void run_ok() {
        running[jobIndex] = true;
        if (pending)
            grant(jobIndex, *std::exchange(pending, std::nullopt));
    }

    // Also runs when the halt failed, since `stProcHalt` has no failure row: the job counts as
    // halted either way. Without `pending`, the halt came from `check_halt` or its client has
    // gone.
    void halt_ok() {
        running[jobIndex] = false;
        if (!pending)
            return;
        const cltpctxt request = *std::exchange(pending, std::nullopt);
        diagn(".qposcoord_release() job=%d ctxt=%d\n", jobIndex, request.id());
        record(request).state[jobIndex] = useNone;
        statechg(jobIndex);
        request.respond(0);
    }

    // A guard with effects: a waiter whose process runs is granted on the spot, and the first one
    // whose process does not run becomes `pending`. True then leads to `stProcRun`, and jobs after
    // that one are left to a later check.
    bool check_run() {
        for (std::size_t job = 0; job < jobCount; ++job) {
            qposcoordclt* waiter = findUser(job, true, false);
            if (!waiter)
                continue;
            if (!running[job]) {
                pending = waiter->request;
                jobIndex = job;
                return true;
            }
            grant(job, waiter->request);
        }
        return false;
    }

    // Finds a running process that nobody holds or waits for, such as one whose client detached
    // during the run. It picks one job per call.
    bool check_halt() {
        for (std::size_t job = 0; job < jobCount; ++job) {
            if (running[job] && !findUser(job, true, true)) {
                jobIndex = job;
                return true;
            }
        }
        return false;
    }

    bool check_no_detach_flag() const { return !detachFlag; }
    bool check_coprsp_fail() const { return unsent || scpCopCtrl.retval() < 0; }
    bool check_more_begprocs() const { return jobIndex <= 1; }

    // A negative status is handled as a call that brings no answer: the event is posted here, and
    // `unsent` makes `check_coprsp_fail` true whatever `retval` still holds.
    void sent(int status) {
        unsent = status < 0;
        if (unsent)
            fsm_event(evCopRsp);
    }

    void enter_stRscReady() {
        procNames[storeJob] = {StoreProc->first, ""};
        procNames[gotoJob] = {GotoProc->first, ""};
    }

    void copabort() { scpCopCtrl.abort(); }
    void cop_register() { sent(scpCopCtrl.register_()); }
    void clear_index() { jobIndex = 0; }

    /// The store process first, then the goto process.
    void cop_proc_begin() {
        // The index moves on at once, so `save_procdata` looks one back. Job 0 is begun and the
        // index becomes 1; its answer stores `levels[0]` and begins job 1; with the index at 2,
        // the second answer stores `levels[1]` and ends the sequence.
        const std::size_t job = jobIndex++;
        sent(scpCopCtrl.begin(processes[job], procNames[job]));
    }

    void save_procdata() { levels[jobIndex - 1] = processes[jobIndex - 1].level(); }

    void cop_proc_run() { sent(scpCopCtrl.run(processes[jobIndex])); }
    void cop_proc_halt() { sent(scpCopCtrl.halt(processes[jobIndex])); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Filled before the port opens, so that the first client reads valid rows and `statechg`
        // has a usage to compare with.
        for (std::size_t job = 0; job < jobCount; ++job) {
            jobStates.set(job, JobDef::JobId, static_cast<std::int16_t>(job));
            jobStates.set(job, JobDef::Avail, levels[job] == lvRun ? 1 : 0);
            jobStates.set(job, JobDef::Usage, 0);
        }
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        // Levels and runs belong to the registration that ends here. The client records stay, with
        // their uses cleared below, and no client is answered from here.
        levels = {lvNone, lvNone};
        running = {};
        jobIndex = 0;
        pending.reset();
        detachFlag = false;
        // The processes are begun afresh: nobody holds or waits for them.
        for (auto& [context, client] : clients)
            client.state = {};
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = qposcoord;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopRegister, .entry = &T::enter_stRscReady, .exit = &T::copabort}), rowsOf<S>({
            {stCopRegister, stRscReady,    leaf,                   &T::cop_register},
            {stProcBegin,   stRscReady,    leaf,                   &T::cop_proc_begin},
            {stOperational, stRscReady,    initial(stCheck),       &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stProcHalt,    stOperational, leaf,                   &T::cop_proc_halt},
            {stProcRun,     stOperational, leaf,                   &T::cop_proc_run},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
            {stFailure,     stRscReady},
        }));
        // In `stCheck` the first row goes straight to `stIdle` unless `detachFlag` is set. A
        // failed run returns to `stCheck` after refusing its client, whereas a failed registration
        // or begin leads to `stFailure`, which waits for `evRscChange`.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCopRegister,  evCopRsp,       stFailure,     when(&T::check_coprsp_fail)},
            {stCopRegister,  evCopRsp,       stProcBegin,   then(&T::clear_index)},
            {stProcBegin,    evCopRsp,       stFailure,     when(&T::check_coprsp_fail), then(&T::copabort)},
            {stProcBegin,    evCopRsp,       stProcBegin,   when(&T::check_more_begprocs), then(&T::save_procdata)},
            {stProcBegin,    evCopRsp,       stOperational, then(&T::save_procdata)},
            {stOperational,  evRscChange,    stCopRegister, then(&T::copabort)},
            {stCheck,        evTrans,        stIdle,        when(&T::check_no_detach_flag)},
            {stCheck,        evTrans,        stProcRun,     when(&T::check_run)},
            {stCheck,        evTrans,        stProcHalt,    when(&T::check_halt)},
            {stCheck,        evTrans,        stIdle},
            {stProcHalt,     evCopRsp,       stCheck,       then(&T::halt_ok)},
            {stProcRun,      evCopRsp,       stCheck,       when(&T::check_coprsp_fail), then(&T::run_fail)},
            {stProcRun,      evCopRsp,       stCheck,       then(&T::run_ok)},
            {stIdle,         evRun,          stProcRun},
            {stIdle,         evHalt,         stProcHalt},
            {stIdle,         evCheckRelease, stProcRun,     when(&T::check_run)},
            {stIdle,         evCheckRelease, stProcHalt,    when(&T::check_halt)},
            {stFailure,      evRscChange,    stCopRegister},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_qposcoord = vorn::applclass<qposcoord>("qposcoord");
