/*
 * Shares out the turn to work among attached clients and steers one process of the coordination
 * port to match. Requests through `AutoCtrl` and level notices through `CopCtrl` update the worker
 * list and `IntState`, then raise events for the state table, whose entry functions ask the
 * process to run, halt or suspend. Some events can arrive in a state without a row for them, so a
 * pending flag is set beside them and read again in stEvCheck. A turn is given by `cbStartAssign`;
 * its holder passes it on by calling schedule, terminate or abort.
 */
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/vistral_plugin/auto/cop_answer.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <algorithm>
#include <vector>

namespace {

using vorn::cltpctxt;

/// Decides which of the automatic workers that attach to it may move the camera, turn by turn, and runs one
/// coordinated process while any of them wants work: the process level says whether they all may work, may finish
/// their turn before a suspension, or must stop.
class autoctrl : public vorn::applobjct {
    // stEvCheck does no work of its own: stEnable and each answered halt or suspend pass through
    // it, so that what was flagged in the meantime is acted on before the machine comes to rest in
    // stIdle.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stCopBegin,
        stOperational,
        stIdle,
        stCopRun,
        stEnable,
        stEvCheck,
        stCopDisable,
        stCopSusp
    };
    // evCopLvlSusp, evCopLvlFlt, evRun and evAllSuspended can be raised while an answer of the
    // process is still awaited, and among the operational states only stIdle has rows for them.
    // That is why each of the four has a pending flag.
    enum Event {
        evUpdAttr = vorn::firstClassEvent,
        evFlt,
        evCopRsp,
        evCopRun,
        evRunFlt,
        evCopLvlSusp = 12,
        evCopLvlFlt,
        evRun,
        evAllSuspended = 16
    };

    /// One attached worker.
    struct Worker {
        cltpctxt client;
        bool work = false;   ///< it wants work
        bool commit = false; ///< it has given its work back while the control is suspended
        // What getState returns to this worker. A level change sets it for all workers at once, so
        // it can already be Enabled while `IntState` still waits for stEnable.
        std::int16_t state = 3;
    };

    Port<ischedule::Server> AutoCtrl{this,
                                     "AutoCtrl",
                                     {.attachreq = [this] { return attachreq(); },
                                      .attachackn = on(&autoctrl::AutoCtrl_attachackn),
                                      .detach = on(&autoctrl::AutoCtrl_detach),
                                      .abort = on(&autoctrl::AutoCtrl_abort),
                                      .getState = on(&autoctrl::AutoCtrl_getState),
                                      .getWork = on(&autoctrl::AutoCtrl_getWork),
                                      .schedule = on(&autoctrl::AutoCtrl_schedule),
                                      .terminate = on(&autoctrl::AutoCtrl_terminate)},
                                     required};
    // Answers to register, begin, halt and susp all come back as evCopRsp or evFlt; the state that
    // is waiting tells which request was answered. A successful run is different: stCopRun has no
    // row for evCopRsp and goes on only with evCopRun from cbProcRun.
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = vistral::copAnswer(this, evFlt, evCopRsp),
                     .cbProcLevel = on(&autoctrl::CopCtrl_cbProcLevel),
                     .cbProcRun = on(&autoctrl::CopCtrl_cbProcRun)}};
    Attr<vorn::Strpair> AutoCtrlProc{this, "AutoCtrlProc", required};

    std::vector<Worker> workers; ///< in attach order
    // It outlives the call that set it: `enter_stEnable` runs later, on the process's notice, and
    // `chooseWorker` then still decides for this client.
    cltpctxt requester;          ///< whose request is being handled
    cltpctxt working;            ///< who holds the turn; nobody at start
    CopProcess process;
    vorn::Strpair procName; ///< the name that the next begin uses
    std::int16_t level = -1;
    // Selects the branch that schedule and giveBack take. Suspended and Disabled are set as soon
    // as the level changes, but Enabled waits for stEnable if somebody wants work, because the
    // process must run first.
    std::int16_t IntState = ischedule::State::Disabled;
    bool running = false; ///< the process was last asked to run
    std::int16_t workerCount = 0;
    // The four flags repeat an event for stEvCheck, which tests them in the order all suspended,
    // level suspend, level fault, run. A flag is cleared by the row or entry function that acts on
    // it, so one that is not cleared there would start the same action again.
    bool allSuspendedPending = false;
    bool levelSuspendPending = false;
    bool levelFaultPending = false;
    bool runPending = false;

    void attr_postupd() override {
        if (!AutoCtrlProc.changed())
            return;
        procName = *AutoCtrlProc;
        // The event leaves and enters stRscReady again, which aborts the old process and registers
        // and begins anew, this time with the new `procName`.
        fsm_event(evUpdAttr);
    }

    // The pointer goes into `workers`, so it must not be kept across an attach or detach. Null
    // means that the client is not attached.
    Worker* recordOf(const cltpctxt& client) {
        const auto found = std::ranges::find(workers, client, &Worker::client);
        return found == workers.end() ? nullptr : &*found;
    }

    // Accepting a request records nothing; the worker is entered only in `AutoCtrl_attachackn`.
    bool attachreq() {
        diagn(".AutoCtrl_attachreq()\n");
        return true;
    }

    /// A new worker takes the state that the control has now.
    void AutoCtrl_attachackn(const cltpctxt& client) {
        // A repeated acknowledgement must not add a second record, since the work count and the
        // round robin go by records.
        if (recordOf(client))
            return;
        workers.push_back({.client = client.context(), .state = IntState});
        diagn(".AutoCtrl_attachreq() ok\n");
    }

    /// A worker that goes away gives up its work and its turn first.
    void AutoCtrl_detach(const cltpctxt& client) {
        if (!recordOf(client))
            return;
        // This must come before the erase: `setWork` needs the record, and `nextWorker` needs the
        // position of the leaving client to find who follows it.
        AutoCtrl_abort(client);
        std::erase_if(workers, [&](const Worker& worker) { return worker.client == client; });
        // While the control is disabled or suspended, giveBack leaves the turn with its holder if
        // others still want work, so a leaving holder has to be cleared here.
        if (working == client)
            working = {};
    }

    std::int16_t AutoCtrl_getState(const cltpctxt& client) {
        const Worker* worker = recordOf(client);
        const std::int16_t state = worker ? worker->state : ischedule::State::Disabled;
        diagn(".AutoCtrl_getState() state: %i\n", state);
        return state;
    }

    // Returns the count that `setWork` stored, which is the number of workers wanting work and not
    // the number attached.
    std::int16_t AutoCtrl_getWork() const {
        diagn(".AutoCtrl_getWork() workers: %i\n", workerCount);
        return workerCount;
    }

    bool someoneWorks() const {
        diagn(".autoctrl_check_work\n");
        return std::ranges::any_of(workers, &Worker::work);
    }

    int positionOf(const cltpctxt& client) const {
        if (!client)
            return -1;
        const auto found = std::ranges::find(workers, client, &Worker::client);
        return found == workers.end() ? -1 : int(found - workers.begin());
    }

    // A worker without work needs no commit, and an empty list counts as done. With A and B
    // working, A's commit alone gives false and B's then gives true.
    bool commitsDone() const {
        diagn(".autoctrl_check_CommitFlags\n");
        const bool done =
            std::ranges::all_of(workers, [](const Worker& worker) { return !worker.work || worker.commit; });
        if (!done)
            diagn(".autoctrl_check_CommitFlags false\n");
        return done;
    }

    void setWork(bool work) {
        Worker* worker = recordOf(requester);
        if (!worker) {
            diagn(".autoctrl_Obj_set_work() no Obj found\n");
            return;
        }
        diagn(".autoctrl_Obj_set_work() to %i \n", int(work));
        worker->work = work;
        diagn(".autoctrl_cntWorkers\n");
        // Counted afresh instead of stepped up or down, so a worker that schedules twice in a row
        // is still counted once and causes no second notice.
        const auto count = std::int16_t(std::ranges::count_if(workers, &Worker::work));
        if (count == workerCount)
            return;
        workerCount = count;
        diagn(".autoctrl_sendCbWorkers\n");
        // The loop runs over a copy, so a callback that leads to an attach or detach cannot
        // invalidate it.
        for (const Worker& each : std::vector(workers))
            AutoCtrl.cbWork(each.client);
    }

    /// Round robin from the working client on; the last step reaches it again.
    bool nextWorker() {
        diagn(".autoctrl_get_next_Obj\n");
        // -1 when nobody holds the turn or the holder is no longer attached; the loop is then
        // skipped and nobody is chosen.
        const int from = positionOf(working);
        const int count = int(workers.size());
        // With three workers and the turn at position 1, the positions tried are 2, 0 and 1. A
        // holder that is the only one wanting work thus gets the turn again.
        for (int step = 1; from >= 0 && step <= count; ++step) {
            const int at = (from + step) % count;
            if (workers[at].work) {
                working = workers[at].client;
                diagn(".autoctrl_get_next_Obj Obj Pos: %i\n", at);
                return true;
            }
        }
        diagn(".autoctrl_get_next_Obj no one will work\n");
        return false;
    }

    // Settles `working` and returns whether a start should go to it. Without a holder only the
    // requester can take the turn, and only if it wants work.
    bool chooseWorker() {
        diagn(".autoctrl_set_working_Obj\n");
        const Worker* asking = recordOf(requester);
        if (!working) {
            if (!asking || !asking->work) {
                diagn(".autoctrl_set_working_Obj work = false\n");
                return false;
            }
            working = requester;
            diagn(".autoctrl_set_working_Obj() WorkPos changed to: %i WorkCtxt=ActCtxt\n", positionOf(working));
            return true;
        }
        diagn(".autoctrl_set_working_Obj nicht NULL\n");
        // The holder itself has asked, so its turn is over: the next one in the ring takes it, or
        // nobody if no worker wants work.
        if (working == requester) {
            if (nextWorker())
                return true;
            working = {};
            return false;
        }
        diagn(".autoctrl_IsActAutoAlone\n");
        // Somebody else holds the turn. It stays there as long as any worker besides the requester
        // wants work; otherwise the ring is searched, which can only end at the requester.
        if (std::ranges::any_of(workers, [&](const Worker& w) { return w.work && !(w.client == requester); })) {
            diagn(".autoctrl_IsActAutoAlone No\n");
            return true;
        }
        diagn(".autoctrl_IsActAutoAlone Yes\n");
        return nextWorker();
    }

    // `trace` must contain exactly one integer placeholder, for the position. `working` has to be
    // set before the call.
    void assignTurn(const char* trace) {
        diagn(trace, positionOf(working));
        AutoCtrl.cbStartAssign(working);
    }

    void setCommit() {
        if (Worker* worker = recordOf(requester)) {
            worker->commit = true;
            diagn(".autoctrl_set_CommitFlag() to %i\n", 1);
        }
    }

    void raiseRun() {
        // The flag is set before the event so that a run asked for outside stIdle is not lost:
        // stEvCheck finds it later.
        runPending = true;
        fsm_event(evRun);
    }

    void AutoCtrl_schedule(const cltpctxt& client) {
        requester = client.context();
        diagn(".AutoCtrl_schedule() coplvl: %i\n", level);
        setWork(true);
        // The caller has its answer before any cbStartAssign that the same call may lead to.
        client.respond(0);
        if (IntState == ischedule::State::Disabled) {
            diagn(".AutoCtrl_schedule() IntState = DISABLED\n");
            // Disabled together with lvRun occurs when the level already allows work but stEnable
            // has not been reached. At other levels the wish is only recorded, and `levelChanged`
            // raises the run when lvRun comes.
            if (!working && level == icopctrl::Level::lvRun) {
                diagn(".AutoCtrl_schedule evRun thrown()\n");
                raiseRun();
            }
            return;
        }
        if (IntState == ischedule::State::Enabled) {
            diagn(".AutoCtrl_schedule() IntState = ENABLED\n");
            diagn(".autoctrl_reset_commitFlags\n");
            // Commits belong to one suspension. Left standing, they would let the next suspension
            // count workers as finished that have begun new work.
            for (Worker& worker : workers)
                worker.commit = false;
            if (!running) {
                if (level == icopctrl::Level::lvRun) {
                    diagn(".AutoCtrl_schedule() evRun thrown\n");
                    raiseRun();
                }
                return;
            }
            // A free turn goes straight to the caller. If the caller holds it, calling schedule
            // again ends its turn and the ring moves on. Any other caller just stays marked as
            // wanting work until the ring reaches it.
            if (!working && recordOf(requester)) {
                working = requester;
                assignTurn(".AutoCtrl_schedule() ischedule_cbStartAssign to auto thrown Pos: %i\n");
            } else if (working == requester && chooseWorker()) {
                assignTurn(".AutoCtrl_schedule() ischedule_cbStartAssign to auto thrown Pos: %i\n");
            }
            return;
        }
        diagn(".AutoCtrl_schedule() IntState: SUSPENDED\n");
        // During a suspension, schedule means that the caller has finished its turn but wants to
        // go on later: its work flag stays set, and only the commit is added.
        setCommit();
        if (!commitsDone()) {
            diagn(".AutoCtrl_schedule() evAllSuspended not thrown\n");
            return;
        }
        diagn(".AutoCtrl_schedule() evAllSuspended thrown\n");
        allSuspendedPending = true;
        fsm_event(evAllSuspended);
    }

    void AutoCtrl_terminate(const cltpctxt& client) {
        requester = client.context();
        diagn(".AutoCtrl_terminate() \n");
        giveBack("AutoCtrl_terminate");
        client.respond(0);
    }

    void AutoCtrl_abort(const cltpctxt& client) {
        requester = client.context();
        diagn(".AutoCtrl_abort() \n");
        giveBack("AutoCtrl_abort");
    }

    /// Terminate and abort alike; `handler` names which in the traces.
    void giveBack(const char* handler) {
        // The work flag must fall first, because everything below asks who still wants work.
        setWork(false);
        if (!someoneWorks())
            working = {};
        if (IntState == ischedule::State::Suspended) {
            diagn(".%s() IntState: SUSPENDED\n", handler);
            setCommit();
            // With the work flag already down, the caller no longer holds up the suspension; only
            // the others' commits count.
            if (commitsDone()) {
                allSuspendedPending = true;
                fsm_event(evAllSuspended);
            }
        } else if (IntState == ischedule::State::Enabled) {
            diagn(".%s() IntState: ENABLED\n", handler);
            // `working` may just have been cleared above. An abort by a worker that does not hold
            // the turn leaves the turn alone.
            if (working && working == requester && chooseWorker()) {
                diagn(".%s() ischedule_cbStartAssign to auto thrown Pos: %i\n", handler, positionOf(working));
                AutoCtrl.cbStartAssign(working);
            }
        } else {
            diagn(".%s() IntState: DISABLED\n", handler);
            diagn(".autoctrl_chk_term\n");
            if (someoneWorks())
                diagn(".%s() not all autos are terminated\n", handler);
        }
        if (someoneWorks())
            return;
        diagn(".AutoCtrl_terminate() evCopLvlFlt thrown no one will work\n");
        // With nobody left to work, the process is halted just as after a level fault. If a
        // suspension is under way at that moment, the flag leads from stEvCheck to stCopDisable
        // once the suspension is answered.
        levelFaultPending = true;
        fsm_event(evCopLvlFlt);
    }

    void CopCtrl_cbProcRun() {
        if (!CopCtrl.concerns(process))
            return;
        // A run notice at another level does not count as started: evFlt takes stCopRun back to
        // stIdle, and no turn is given.
        if (CopCtrl.notice().Level == icopctrl::Level::lvRun) {
            diagn(".CopCtrl_cbProcRun() evCopRun thrown\n");
            fsm_event(evCopRun);
            return;
        }
        diagn(".CopCtrl_cbProcRun() ATTENTION evCopRun not thrown ProcLevel != lvRun\n");
        fsm_event(evFlt);
    }

    void CopCtrl_cbProcLevel() {
        if (!CopCtrl.concerns(process))
            return;
        diagn(".CopCtrl_cbProcLevel() \n");
        levelChanged(CopCtrl.notice().Level);
    }

    /// Also applied to the level that the begin gives, which no level callback announces.
    void levelChanged(std::int16_t now) {
        level = now;
        std::int16_t state = ischedule::State::Disabled;
        if (now == icopctrl::Level::lvSusp) {
            diagn(".CopCtrl_cbProcLevel() evCopLvlSusp thrown\n");
            IntState = state = ischedule::State::Suspended;
            // Only an idle control may suspend at once. If somebody works, stIdle stays put and
            // waits for evAllSuspended, which the last missing commit raises.
            if (!someoneWorks())
                levelSuspendPending = true;
            fsm_event(evCopLvlSusp);
        } else if (now == icopctrl::Level::lvRun) {
            state = ischedule::State::Enabled;
            // `IntState` is left as it is here; `enter_stEnable` sets it once the process really
            // runs. Without work no run is started, so Enabled can be set at once, and the first
            // schedule then raises evRun.
            if (someoneWorks()) {
                diagn(".CopCtrl_cbProcLevel() evRun thrown\n");
                raiseRun();
            } else {
                IntState = ischedule::State::Enabled;
            }
        } else {
            diagn(".CopCtrl_cbProcLevel() evCopLvlFlt thrown\n");
            IntState = ischedule::State::Disabled;
            // As with the suspension, workers that are still active delay the halt: the last one
            // to give its work back raises evCopLvlFlt again from giveBack.
            if (!someoneWorks())
                levelFaultPending = true;
            fsm_event(evCopLvlFlt);
        }
        diagn(".autoctrl_send_cbStates\n");
        // All states are stored before the first callback goes out, so a worker that answers it
        // with getState reads the new value.
        for (Worker& worker : workers) {
            worker.state = state;
            diagn(".autoctrl_set_States(): %i\n", state);
        }
        for (const Worker& worker : std::vector(workers))
            AutoCtrl.cbState(worker.client);
    }

    void enter_stRscReady() {
        diagn(".autoctrl_enter_stRscReady\n");
        svrp_open();
    }

    /// Aborting ends the old process, so that the next begin may take the name again.
    void leave_stRscReady() {
        diagn(".autoctrl_leave_stRscReady\n");
        svrp_close();
        CopCtrl.abort();
        // The old level belongs to the aborted process. Until the next begin supplies one, a
        // schedule only records the wish to work.
        level = -1;
        running = false;
    }

    void enter_stCopReg() {
        diagn(".autoctrl_enter_stCopReg\n");
        if (CopCtrl.register_() < 0) {
            diagn(".autoctrl_enter_stCopReg icopctrl_register fault \n");
            fsm_event(evFlt);
        }
    }

    void enter_stCopBegin() {
        diagn(".autoctrl_enter_stCopBegin\n");
        if (CopCtrl.begin(process, procName) < 0) {
            diagn(".autoctrl_enter_stCopBegin icopctrl_begin fault \n");
            fsm_event(evFlt);
        }
    }

    void copctrl_abort() {
        diagn(".autoctrl_copctrl_abort() \n");
        CopCtrl.abort();
    }

    void take_handle() { levelChanged(process.level()); }

    void enter_stOperational() { diagn(".autoctrl_enter_stOperational\n"); }

    void enter_stIdle() {
        diagn(".autoctrl_enter_stIdle\n");
        run();
    }

    void leave_stIdle() {
        halt();
        diagn(".autoctrl_leave_stIdle\n");
    }

    void enter_stCopRun() {
        diagn(".autoctrl_enter_stCopRun **************************************\n");
        // Cleared on entry, since this run serves every request made so far; one that comes later
        // sets the flag again for stEvCheck.
        runPending = false;
        diagn(".autoctrl_CopRun ***********************************************\n");
        if (CopCtrl.run(process, false) < 0) {
            diagn(".autoctrl_CopRun evRunFlt thrown\n");
            fsm_event(evRunFlt);
            return;
        }
        // Set when the request is accepted, before the process reports that it runs. A schedule
        // that finds it set raises no second evRun.
        running = true;
    }

    void enter_stEnable() {
        IntState = ischedule::State::Enabled;
        diagn(".autoctrl_enter_stEnable IntState=ENABLED\n");
        // A holder that still wants work keeps its turn across a suspension and is started again
        // before anyone else is considered.
        if (const Worker* worker = recordOf(working); worker && worker->work) {
            diagn(".autoctrl_enter_stEnable workpos: %i\n", positionOf(working));
            AutoCtrl.cbStartAssign(working);
            return;
        }
        if (working)
            diagn(".autoctrl_enter_stEnable autoctrlclt wont work\n");
        if (!chooseWorker() || !working) {
            diagn(".autoctrl_enter_stEnable() no ischedule_cbStartAssign thrown\n");
            if (!working)
                diagn(".autoctrl_enter_stEnable m_WorkCtxt = NULL\n");
            return;
        }
        assignTurn(".autoctrl_enter_stEnable() ischedule_cbStartAssign to auto thrown Pos: %i\n");
    }

    void enter_stCopDisable() {
        diagn(".autoctrl_enter_stCopDisable\n");
        running = false;
        diagn(".autoctrl_CopStop **********************************************\n");
        if (CopCtrl.halt(process) < 0)
            fsm_event(evFlt);
    }

    void enter_stCopSusp() {
        diagn(".autoctrl_enter_stCopSusp **************************************\n");
        // The suspension now being requested is the one the flag asked for. A flag left set would
        // make stEvCheck suspend a second time after the answer.
        allSuspendedPending = false;
        running = false;
        if (CopCtrl.susp(process) < 0)
            fsm_event(evFlt);
    }

    bool flag_allSuspended() const { return allSuspendedPending; }
    bool flag_levelSuspend() const { return levelSuspendPending; }
    bool flag_levelFault() const { return levelFaultPending; }
    bool flag_run() const { return runPending; }
    void clear_allSuspended() { allSuspendedPending = false; }
    void clear_levelSuspend() { levelSuspendPending = false; }
    void clear_levelFault() { levelFaultPending = false; }
    void clear_run() { runPending = false; }
    bool check_work() const { return someoneWorks(); }

    // Entering stOperational always leads to stIdle first, also after evRscChange. From there the
    // usual cycle is stCopRun, stEnable, stEvCheck and back to stIdle, where the control stays
    // while the workers take their turns.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = autoctrl;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = &T::enter_stRscReady, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stCopReg,      stRscReady,    leaf,              &T::enter_stCopReg},
            {stCopBegin,    stRscReady,    leaf,              &T::enter_stCopBegin},
            {stOperational, stRscReady,    initial(stIdle),   &T::enter_stOperational},
            {stIdle,        stOperational, leaf,              &T::enter_stIdle,       &T::leave_stIdle},
            {stCopRun,      stOperational, leaf,              &T::enter_stCopRun},
            {stEnable,      stOperational, leaf,              &T::enter_stEnable},
            {stEvCheck,     stOperational},
            {stCopDisable,  stOperational, leaf,              &T::enter_stCopDisable},
            {stCopSusp,     stOperational, leaf,              &T::enter_stCopSusp},
        }));
        // For one state and event, the guarded rows stand above the unguarded row, which is the
        // fallback. In stIdle this makes a suspension or level fault wait while `check_work`
        // holds. A failed run, halt or suspend returns to stIdle, while a failed register or begin
        // aborts the port and ends in stRscFault.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,    evUpdAttr,      stRscReady},
            {stCopReg,      evCopRsp,       stCopBegin},
            {stCopReg,      evFlt,          stRscFault,    then(&T::copctrl_abort)},
            {stCopBegin,    evCopRsp,       stOperational, then(&T::take_handle)},
            {stCopBegin,    evFlt,          stRscFault,    then(&T::copctrl_abort)},
            {stOperational, evRscChange,    stOperational},
            {stIdle,        evCopLvlSusp,   stIdle,        when(&T::check_work)},
            {stIdle,        evCopLvlSusp,   stCopSusp,     then(&T::clear_levelSuspend)},
            {stIdle,        evAllSuspended, stCopSusp},
            {stIdle,        evCopLvlFlt,    stIdle,        when(&T::check_work)},
            {stIdle,        evCopLvlFlt,    stCopDisable,  then(&T::clear_levelFault)},
            {stIdle,        evRun,          stCopRun},
            {stCopRun,      evCopRun,       stEnable},
            {stCopRun,      evRunFlt,       stIdle},
            {stCopRun,      evFlt,          stIdle},
            {stEnable,      evTrans,        stEvCheck},
            {stEvCheck,     evTrans,        stCopSusp,     when(&T::flag_allSuspended), then(&T::clear_allSuspended)},
            {stEvCheck,     evTrans,        stCopSusp,     when(&T::flag_levelSuspend), then(&T::clear_levelSuspend)},
            {stEvCheck,     evTrans,        stCopDisable,  when(&T::flag_levelFault),   then(&T::clear_levelFault)},
            {stEvCheck,     evTrans,        stCopRun,      when(&T::flag_run),          then(&T::clear_run)},
            {stEvCheck,     evTrans,        stIdle},
            {stCopDisable,  evCopRsp,       stEvCheck},
            {stCopDisable,  evFlt,          stIdle},
            {stCopSusp,     evCopRsp,       stEvCheck},
            {stCopSusp,     evFlt,          stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_autoctrl = vorn::applclass<autoctrl>("autoctrl");
