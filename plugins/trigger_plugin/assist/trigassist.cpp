/*
 * Drives the zero position through one state machine in which each request is sent on entering a
 * state and its answer arrives as an event. After registering with the coordination and announcing
 * its process, it loads the record and either hands the position to the trigger unit or has a new
 * one taken. A new position is read back, the process is run, the record is written, and the
 * process is halted. All paths end in idle, where the next rising edge starts again. A change of
 * the resources leaves the operational state and repeats everything from the registration.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/trigger_plugin/classes.hpp"

namespace {

using vorn::Str;

constexpr vorn::Field<std::int32_t> ZeroPosWH{"ZeroPosWH"};
const Str table = "TriggerUnit";
const Str activeRows = "[]\nActiv\n1"; ///< the first of them is the unit's row
// Used both between two attempts to load and between two attempts to store.
constexpr std::int64_t retryMs = 800;

/// Keeps the web's trigger zero position across restarts. At the start it loads the stored position and gives it to
/// the trigger unit, or, while the zero-position input is on, lets the unit take a new one and stores that; each
/// rising edge of the input takes and stores one again. The store runs as a coordinated machine process.
class trigassist : public vorn::applobjct {
    // The order of the values carries no meaning for the flow; the two tables at the end define
    // nesting and transitions.
    enum State {
        stIni,
        stFault,
        stRscReady,
        stCopReg,
        stProcReg,
        stOperational,
        stLoadZeroPos,
        stLoadRetry,
        stSetZeroPos,
        stActivateZeroPos,
        stWaitZeroPos,
        stGetZeroPos,
        stProcLevWait,
        stProcRun,
        stProcRunWait,
        stWorkStoreZeroPos,
        stStoreZeroPos,
        stWaitTimer,
        stProcHalt,
        stIdle,
    };
    // The requests to one port share a pair of events for success and failure. Which request was
    // answered follows only from the current state, so no state may have more than one request
    // open at a port.
    enum Event {
        evDiginZero,
        evTrgRspOk,
        evTrgRspNeg,
        evZeroPos,
        evDatRsp,
        evDatFail,
        evCopRspOk,
        evCopRspNeg,
        evProcRun,
        evProcLevel,
        evTimer,
    };

    Port<idigin::Client> scpZeroIn{this, "scpZeroIn", required, {.cbState = on(&trigassist::scpZeroIn_cbState)}};
    Port<itrgsync::Client> scpTrgSync{
        this,
        "scpTrgSync",
        required,
        {.cbRespond = traced(".scpTrgSync_cbRespond %d\n", raise(evTrgRspOk, evTrgRspNeg)),
         .cbZeroPos = [this](std::uint32_t) {
             // The position that comes with the callback is ignored. It only signals that a new
             // one exists, and stGetZeroPos fetches it from the port.
             diagn(".scpTrgSync_cbZeroPos OK\n");
             fsm_event(evZeroPos);
         }}};
    Port<idatabase::Client> Database{
        this, "Database", required, {.cbRespond = traced(".Database_cbRespond %d\n", raise(evDatRsp, evDatFail))}};
    CopPort CopCtrl{this,
                    "CopCtrl",
                    required,
                    {.cbRespond = traced(".CopCtrl_cbRespond %d\n", raise(evCopRspOk, evCopRspNeg)),
                     .cbProcLevel = on(&trigassist::CopCtrl_cbProcLevel),
                     .cbProcRun = on(&trigassist::CopCtrl_cbProcRun)}};
    Attr<Str> ProcName{this, "ProcName"};
    Attr<Str> SysArch{this, "SysArch"};
    // Only the value 5 lets this class act on the trigger unit. With any other value the load
    // leads straight to idle and rising edges are ignored.
    Attr<std::int16_t> ResMode{this, "ResMode", {.init = 5, .min = 0, .max = 5}};
    vorn::Timer timer{raise(evTimer)};

    CopProcess process;
    // A copy of the process level, taken on registration and at each level callback. The guards
    // read this copy, so it must be updated before the event is raised.
    std::int16_t procLevel = 0;
    // Signed in the database but unsigned at the trigger port. The casts keep the bits: -1 goes
    // out as 4294967295 and comes back as -1.
    std::int32_t zeroPos = 0;
    // The last known level of the input, needed to tell an edge from a repeated report.
    bool input = false;
    // Filled by the query after the call has returned, so it must outlive the state that asked.
    // The later update reuses it.
    vorn::Mrcrd records{vorn::Rcrddscr{ZeroPosWH}};

    void scpZeroIn_cbState() {
        const bool now = scpZeroIn.getState().value_or(false);
        // An unreadable input counts as off. Reports without a change end here, and a falling edge
        // is only remembered.
        if (now == input)
            return;
        input = now;
        diagn(now ? "....  TRUE\n" : "....  FALSE\n");
        // The event has rows in stIdle alone. An edge during a load or a store is therefore
        // dropped, and the input has to fall and rise again to be noticed.
        if (now)
            fsm_event(evDiginZero);
    }

    void CopCtrl_cbProcLevel() {
        // The port also reports on processes other than this one, which must not move the state
        // machine.
        if (!CopCtrl.concerns(process))
            return;
        diagn(".CopCtrl_cbProcLevel: m_ProcLevel %d -> %d\n", procLevel, process.level());
        procLevel = process.level();
        fsm_event(evProcLevel);
    }

    void CopCtrl_cbProcRun() {
        if (CopCtrl.concerns(process))
            fsm_event(evProcRun);
    }

    void attr_postupd() override {
        // A change of ProcName alone causes no restart; the new name is used at the next
        // registration.
        if (SysArch.changed() || ResMode.changed()) {
            diagn("._attr_postupd rsc_change\n");
            rsc_change();
        }
    }

    bool runLevel() const { return procLevel == icopctrl::Level::lvRun; }
    bool notSetting() const { return *ResMode != 5; }
    // A guard with a side effect: it also stores the level it reads. If the input is already on at
    // the start, the position is taken once, and a later report of the same level isn't mistaken
    // for a new edge.
    bool inputActive() {
        input = scpZeroIn.getState().value_or(false);
        diagn(".trigassist_check_digin() %s\n", input ? "TRUE" : "FALSE");
        return input;
    }

    void enter_stCopReg() { CopCtrl.register_(); }
    void enter_stProcReg() { CopCtrl.begin(process, {*ProcName, ""}); }
    // Takes the level the process has at registration, so the first guard doesn't depend on a
    // level callback having arrived.
    void read_prochndl() {
        procLevel = process.level();
        diagn(".read_prochndl(): %p level=%d\n", process.handle(), procLevel);
    }
    void enter_stOperational() { diagn(".enter_stOperational()\n"); }
    // Withdraws whatever is still open at the four ports. A late answer could otherwise be taken
    // for the reply to the registration that follows, because that waits for the same events.
    void leave_stOperational() {
        scpZeroIn.abort();
        scpTrgSync.abort();
        Database.abort();
        CopCtrl.abort();
    }

    void enter_stLoadZeroPos() { Database.query(0, {*SysArch, table}, activeRows, &records); }
    void enter_stLoadRetry() { timer.arm(retryMs); }
    void enter_stSetZeroPos() {
        // Without an active row the position is 0, which is then sent to the unit like a stored
        // one.
        zeroPos = records.size() > 0 ? records.get(0, ZeroPosWH) : 0;
        scpTrgSync.setZeroPos(std::uint32_t(zeroPos));
        diagn(".enter_stSetZeroPos() %d\n", zeroPos);
    }
    // The answer to this call only confirms the request. The position itself is announced later by
    // evZeroPos, hence the separate waiting state.
    void enter_stActivateZeroPos() { scpTrgSync.zeropos_activate(); }
    void enter_stGetZeroPos() {
        // A position that can't be read becomes 0 and is stored as such.
        zeroPos = std::int32_t(scpTrgSync.getZeroPos().value_or(0));
        diagn(".enter_stGetZeroPos() %d \n", zeroPos);
    }
    void enter_stProcRun() { CopCtrl.run(process, false); }
    void enter_stStoreZeroPos() {
        // The load may have found no row, and setting a field needs one. If there are several,
        // only the first is changed.
        if (records.size() == 0)
            records.append();
        records.set(0, ZeroPosWH, zeroPos);
        diagn(".enter_stStoreZeroPos() %d\n", zeroPos);
        Database.update(0, {*SysArch, table}, activeRows, records);
    }
    void enter_stWaitTimer() { timer.arm(retryMs); }
    // Runs on every exit from a waiting state, also when a resource change ends the wait early, so
    // the timer can't fire into a later pass.
    void leave_timer() { timer.disarm(); }
    void copctrl_error() { diagn(".trigassist_copctrl_error()\n"); }
    void enter_stProcHalt() { CopCtrl.halt(process); }

    // Entry actions send the requests. Everything from the load to idle lies under stOperational,
    // so its exit action covers all of them.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = trigassist;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stRscReady,         top,                initial(stCopReg)},
            {stCopReg,           stRscReady,         leaf,                   &T::enter_stCopReg},
            {stProcReg,          stRscReady,         leaf,                   &T::enter_stProcReg},
            {stOperational,      stRscReady,         initial(stLoadZeroPos), &T::enter_stOperational,     &T::leave_stOperational},
            {stLoadZeroPos,      stOperational,      leaf,                   &T::enter_stLoadZeroPos},
            {stLoadRetry,        stOperational,      leaf,                   &T::enter_stLoadRetry,       &T::leave_timer},
            {stSetZeroPos,       stOperational,      leaf,                   &T::enter_stSetZeroPos},
            {stActivateZeroPos,  stOperational,      leaf,                   &T::enter_stActivateZeroPos},
            {stWaitZeroPos,      stOperational,      leaf,                   traceEntry},
            {stGetZeroPos,       stOperational,      leaf,                   &T::enter_stGetZeroPos},
            {stProcLevWait,      stOperational,      leaf,                   traceEntry},
            {stProcRun,          stOperational,      leaf,                   &T::enter_stProcRun},
            {stProcRunWait,      stOperational,      leaf,                   traceEntry},
            {stWorkStoreZeroPos, stOperational,      initial(stStoreZeroPos)},
            {stStoreZeroPos,     stWorkStoreZeroPos, leaf,                   &T::enter_stStoreZeroPos},
            {stWaitTimer,        stWorkStoreZeroPos, leaf,                   &T::enter_stWaitTimer,       &T::leave_timer},
            {stProcHalt,         stOperational,      leaf,                   &T::enter_stProcHalt},
            {stIdle,             stOperational,      leaf,                   &T::run,                     &T::halt},
        };
        // Rows for the same state and event are tried from top to bottom, so guarded ones stand
        // before their fallback. A normal store goes stGetZeroPos, stProcRun, stProcRunWait,
        // stStoreZeroPos, stProcHalt, stIdle. If the level isn't lvRun on the way to the store,
        // the machine waits in stProcLevWait and asks to run again. A failed store repeats every
        // 800 ms without a limit, and the process is halted only after a success.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,             evTrans,     stRscReady,        when(&T::rsc_check)},
            {stIni,             evTrans,     stFault},
            {stFault,           evRscReady,  stRscReady},
            {stRscReady,        evRscFault,  stFault},
            {stCopReg,          evCopRspOk,  stProcReg},
            {stCopReg,          evCopRspNeg, stFault},
            {stProcReg,         evCopRspOk,  stOperational,     then(&T::read_prochndl)},
            {stProcReg,         evCopRspNeg, stFault},
            {stOperational,     evRscChange, stCopReg},
            {stLoadZeroPos,     evDatRsp,    stIdle,            when(&T::notSetting)},
            {stLoadZeroPos,     evDatRsp,    stActivateZeroPos, when(&T::inputActive)},
            {stLoadZeroPos,     evDatRsp,    stSetZeroPos},
            {stLoadZeroPos,     evDatFail,   stLoadRetry},
            {stLoadRetry,       evTimer,     stLoadZeroPos},
            {stSetZeroPos,      evTrgRspOk,  stIdle},
            {stSetZeroPos,      evTrgRspNeg, stIdle},
            {stActivateZeroPos, evTrgRspOk,  stWaitZeroPos},
            {stActivateZeroPos, evTrgRspNeg, stIdle},
            {stWaitZeroPos,     evZeroPos,   stGetZeroPos},
            {stGetZeroPos,      evTrans,     stProcRun,         when(&T::runLevel)},
            {stGetZeroPos,      evTrans,     stProcLevWait},
            {stProcLevWait,     evProcLevel, stProcRun,         when(&T::runLevel)},
            {stProcLevWait,     evProcLevel, stProcLevWait},
            {stProcRun,         evCopRspOk,  stProcRunWait,     when(&T::runLevel)},
            {stProcRun,         evCopRspOk,  stProcLevWait},
            {stProcRun,         evCopRspNeg, stProcHalt,        when(&T::runLevel), then(&T::copctrl_error)},
            {stProcRun,         evCopRspNeg, stProcLevWait},
            {stProcRunWait,     evProcRun,   stStoreZeroPos},
            {stProcRunWait,     evProcLevel, stStoreZeroPos,    when(&T::runLevel)},
            {stProcRunWait,     evProcLevel, stProcLevWait},
            {stStoreZeroPos,    evDatRsp,    stProcHalt},
            {stStoreZeroPos,    evDatFail,   stWaitTimer},
            {stWaitTimer,       evTimer,     stStoreZeroPos},
            {stProcHalt,        evCopRspOk,  stIdle},
            {stProcHalt,        evCopRspNeg, stIdle},
            {stIdle,            evDiginZero, internal,          when(&T::notSetting)},
            {stIdle,            evDiginZero, stActivateZeroPos},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// A const object at namespace scope is local to its file by default. The extern declaration in
// classes.hpp makes this one visible to the module's list, so that include must stay.
const vorn::ApplClass class_trigassist = vorn::applclass<trigassist>("trigassist");
