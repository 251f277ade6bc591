/*
 * Keeps the core started and stabilised, and carries out shifts that come from the operator's
 * pointer or from a change of SheetOffsX. Either source fills work.pending and raises evZelShift,
 * which takes stIdle to stCopRun; from there stCheck picks each step from work and coreState until
 * nothing is pending and the process is halted. An x shift is also written to the job's data in a
 * transfer. Both processes must have begun with the coordination before stOperational is entered,
 * and leaving it discards the work in hand.
 */
#include "ifaces/dataman_ifc/idatabase.hpp"
#include "ifaces/dtfman_ifc/idtfctrl.hpp"
#include "ifaces/zel_ifc/izelctrl.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "platform/vorn/values/text.hpp"
#include "plugins/common/coordination/cop_port.hpp"
#include "plugins/zel_plugin/classes.hpp"

namespace {

namespace Core = izelctrl::State;
using vorn::Dpnt;
using vorn::Str;

// The one column of offsetRow, read from and written to the job's PrintProcess record.
constexpr vorn::Field<double> ProdOffsX{"ProdOffsX"};

/// Starts and stabilises the core, and shifts the inspected format against the print. A shift runs as a coordinated
/// process: train, shift, store its x part with the job, halt. `stCheck` takes all decisions.
class zelwebalign : public vorn::applobjct {
    // clang-format off
    enum State {
        stIni, stRscFault, stRscReady, stCopReg, stCopBegShift, stCopBegSubshift, stFailure, stOperational, stCheck,
        stIdle, stCopRun, stDtfBegin, stXOffsLoad, stXOffsSave, stDtfTransfer, stDtfCommit, stDtfCancel, stShift,
        stTrain, stStabilize, stStart, stCopHalt
    };
    // clang-format on
    enum Event { evDatRsp, evDtfRsp, evCopRsp, evCopLevl, evZelRsp, evZelState, evZelShift };

    Attr<Str> Enable{this, "Enable", required}; // only gates readiness
    Attr<Str> prShift{this, "prShift", required};
    Attr<Str> prSubShift{this, "prSubShift", required};
    Attr<Str> JobArch{this, "JobArch", required};
    Attr<double> SheetOffsX{this, "SheetOffsX", {.min = -100000, .max = 100000}};
    // Multiplies the offset when it is stored, so -1 turns its sign in the job data.
    Attr<int16_t> DsplDir{this, "DsplDir", {.init = 1, .min = -1, .max = 1}, restarts};
    Attr<bool> Konter{this, "Konter"};

    Port<idatabase::Client> scpDatabase{this, "scpDatabase", required, {.cbRespond = raise(evDatRsp)}};
    Port<idtfctrl::Client> scpDtfctrl{this, "scpDtfctrl", required, {.cbRespond = raise(evDtfRsp)}};
    CopPort scpCopctrl{this,
                       "scpCopctrl",
                       required,
                       {.cbRespond = raise(evCopRsp), .cbProcLevel = on(&zelwebalign::scpCopctrl_cbProcLevel)}};
    Port<izelctrl::Client> scpZelctrl{
        this, "scpZelctrl", required, {.cbRespond = raise(evZelRsp), .cbState = on(&zelwebalign::scpZelctrl_cbState)}};
    vorn::Pointer ShiftValIf{
        this, "ShiftValIf", {.onDeliver = on(&zelwebalign::ShiftValIf_onDeliver)}, {.role = required}};
    vorn::Pointer SubshiftValIf{
        this, "SubshiftValIf", {.onDeliver = on(&zelwebalign::SubshiftValIf_onDeliver)}, {.role = required}};

    /// The shift in hand.
    struct Work {
        // Set by startWork on the way to stCopRun, not when a shift is requested; finishWork
        // clears it.
        bool running = false; ///< from the request to run the process until it is halted
        // A zero value means that nothing is left to do, which makes check_halt end the process.
        // Giving up a shift therefore just means clearing this.
        Dpnt pending;         ///< y is done with the shift, x only once it is stored
        // Makes each piece of work train once, even if the core is already aligned when it begins.
        bool trained = false;
        bool shifted = false;
        // Returned by the begin call and passed to the database calls as well, so that loading and
        // saving belong to the same transfer.
        int32_t tan = 0; ///< of the data transfer
    };

    CopProcess shiftProcess;
    CopProcess subshiftProcess;
    Work work;
    // Given to the core at its start, so that it comes up with the shifts already made.
    double offsetX = 0; ///< the sum of `SheetOffsX` and the shifts since
    int16_t coreState = Core::Off;
    vorn::Mrcrd offsetRow{vorn::Rcrddscr{ProdOffsX}};

    vorn::Strpair printProcess() const { return {*JobArch, "PrintProcess"}; }
    // ShiftValIf is enabled by this and a delivered shift is tested against it again.
    bool coreCanShift() const { return coreState == Core::Stabilized || coreState == Core::FormatAligned; }
    bool coreCanSubshift() const { return coreState == Core::FormatAligned || coreState == Core::SubformatAligned; }

    void attr_postupd() override {
        // Ignores updates that leave the offset practically unchanged, such as those of other
        // attributes.
        if (vorn::nearlyEqual(SheetOffsX, SheetOffsX.previous()))
            return;
        // The transfer of a stored offset brings it back as the attribute; that shift has been made.
        if (fsm_in(stDtfTransfer) || fsm_in(stDtfCommit)) {
            offsetX = SheetOffsX;
            return;
        }
        // The offset goes back to its previous value because the change is still to be made, and
        // enter_stXOffsSave adds it later. From 10 to 12.5, offsetX is 10 and the pending x is
        // 2.5; saving brings offsetX to 12.5.
        offsetX = SheetOffsX.previous();
        work.pending = {SheetOffsX - offsetX, 0};
        fsm_event(evZelShift);
    }

    void ShiftValIf_onDeliver(const Str& text) {
        // One shift at a time is taken, and just while the coordination lets the process run and
        // the core is in a state that can shift.
        const bool accepted = !work.running && shiftProcess.mayRun() && coreCanShift();
        diagn(".ShiftValIf_onDeliver(): %s %d\n", text, accepted);
        if (!accepted)
            return;
        const auto shift = vorn::fromText<Dpnt>(text);
        // Text that cannot be read is refused, and so are infinite or undefined numbers, which
        // would otherwise spread into offsetX and the stored offset.
        if (!shift || !std::isfinite(shift->x) || !std::isfinite(shift->y)) {
            diagn(".ShiftValIf_onDeliver() failed\n");
            return;
        }
        // A zero shift would be the same as finished work and would run and halt the process for
        // nothing.
        if (*shift == Dpnt{})
            return;
        // With Konter the y direction is reversed: x 1.5 and y 2 become 1.5 and -2. Subtracting
        // from 0 keeps a zero y from becoming a negative zero.
        work.pending = {shift->x, Konter ? 0 - shift->y : shift->y};
        fsm_event(evZelShift);
    }

    /// The operator cannot shift the sub-format; its process is only made known to the coordination.
    void SubshiftValIf_onDeliver(const Str& text) {
        diagn(".SubshiftValIf_onDeliver(): %s %d\n", text,
              !work.running && subshiftProcess.mayRun() && coreCanSubshift());
    }

    void scpCopctrl_cbProcLevel() {
        diagn(".scpCopctrl_cbProcLevel() %p %d\n", scpCopctrl.notice().Handle, scpCopctrl.notice().Level);
        // A notice can concern the other process, so this is checked first. The shift is dropped
        // but running stays set, so that stCheck still halts the process.
        if (work.running && scpCopctrl.concerns(shiftProcess) && !shiftProcess.mayRun())
            dropShift();
        fsm_event(evCopLevl);
    }

    void scpZelctrl_cbState(int16_t state) {
        // The new state is stored before the event, because stCheck decides by it.
        takeCoreState(state);
        // A core that is going off or is off cannot finish the shift. With the shift dropped,
        // stCheck halts the process first and, after finishWork, finds the core off and starts it.
        if (work.running && (state == Core::PrepOff || state == Core::Off))
            dropShift();
        fsm_event(evZelState);
    }

    void takeCoreState(int16_t state) {
        coreState = state;
        // Depends on the core state alone; whether work is running or the process may run is
        // tested when a value is delivered.
        ShiftValIf.enable(coreCanShift());
        SubshiftValIf.enable(coreCanSubshift());
    }

    // Stands first in stCheck, so finished or dropped work is closed before the core is started or
    // stabilised.
    bool check_halt() const { return work.running && work.pending == Dpnt{}; }
    // Like check_stabilize, this does not need any work in hand: the core is brought up whenever
    // stCheck finds it off.
    bool check_start() const { return coreState == Core::Off; }
    bool check_stabilize() const { return coreState == Core::Unaligned; }
    bool check_train() const { return work.running && !work.trained; }
    // Needs the core to report FormatAligned. If training has been answered but that state is not
    // there yet, stCheck falls through to stIdle and evZelState brings it back.
    bool check_shift() const { return work.running && coreState == Core::FormatAligned && !work.shifted; }
    // Since check_halt comes earlier, an x part is still pending here. A shift of x 2 and y 3
    // leaves 2 and 0 after setShifted and goes on to the transfer; x 0 and y 3 leaves nothing and
    // is halted without storing.
    bool check_offset() const { return work.running && work.shifted && work.pending.y == 0; }

    void startWork() { work.running = true; }
    void setTrained() { work.trained = true; }
    // Leaves the other members alone, above all running, which check_halt needs to see.
    void dropShift() { work.pending = {}; }
    void finishWork() { work = {}; }
    void readTan() { work.tan = scpDtfctrl.begin_readres(); }
    void abortCop() { scpCopctrl.abort(); }

    void setShifted() {
        // The x part stays pending because it must still be added to the offset and stored.
        work.pending.y = 0;
        work.shifted = true;
    }

    void enter_stCopReg() { scpCopctrl.register_(); }
    void enter_stCopBegShift() { scpCopctrl.begin(shiftProcess, {*prShift, ""}); }
    void enter_stCopBegSubshift() { scpCopctrl.begin(subshiftProcess, {*prSubShift, ""}); }
    void enter_stCopRun() { scpCopctrl.run(shiftProcess); }
    void enter_stCopHalt() { scpCopctrl.halt(shiftProcess); }
    void enter_stStart() { scpZelctrl.start(offsetX); }
    void enter_stStabilize() { scpZelctrl.format_stabilize(); }
    void enter_stTrain() { scpZelctrl.format_train(); }
    // Sends both parts together; setShifted afterwards clears y and keeps x.
    void enter_stShift() { scpZelctrl.format_shift(work.pending); }
    void enter_stDtfBegin() { scpDtfctrl.begin(); }
    void enter_stXOffsLoad() { scpDatabase.query(work.tan, printProcess(), idatabase::AllRows, &offsetRow); }
    void enter_stDtfTransfer() { scpDtfctrl.transfer(work.tan, *JobArch); }
    void enter_stDtfCommit() { scpDtfctrl.commit(work.tan); }
    void enter_stDtfCancel() { scpDtfctrl.cancel(work.tan); }

    void enter_stXOffsSave() {
        // Counted before the update is answered: the core has already made the shift, so the sum
        // stays right even if storing fails and the transfer is cancelled.
        offsetX += work.pending.x;
        // The query may have left a different number of rows, and the next line writes into the
        // first. With offsetX at 12.5 and DsplDir -1, the stored value is -12.5.
        offsetRow.resize(1);
        offsetRow.set(0, ProdOffsX, offsetX * DsplDir);
        scpDatabase.update(work.tan, printProcess(), idatabase::AllRows, offsetRow);
    }

    void enter_stOperational() {
        takeCoreState(scpZelctrl.getState().value_or(Core::Off));
        svrp_open();
        // The initial state is stCheck, not stIdle, whose exit would otherwise make this call.
        halt();
        // Set before stCheck can start the core with it.
        offsetX = SheetOffsX;
    }

    void leave_stOperational() {
        svrp_close();
        scpDatabase.abort();
        scpDtfctrl.abort();
        scpCopctrl.abort();
        scpZelctrl.abort();
        // Forgets the work along with the aborted calls; otherwise a return to stOperational would
        // carry on with a half-made shift.
        finishWork();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = zelwebalign;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscFault},
            {stRscReady,       top,           initial(stCopReg), none,                    &T::abortCop},
            {stCopReg,         stRscReady,    leaf,              &T::enter_stCopReg},
            {stCopBegShift,    stRscReady,    leaf,              &T::enter_stCopBegShift},
            {stCopBegSubshift, stRscReady,    leaf,              &T::enter_stCopBegSubshift},
            {stFailure,        stRscReady},
            {stOperational,    stRscReady,    initial(stCheck),  &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,          stOperational},
            {stIdle,           stOperational, leaf,              &T::run,                 &T::halt},
            {stCopRun,         stOperational, leaf,              &T::enter_stCopRun},
            {stDtfBegin,       stOperational, leaf,              &T::enter_stDtfBegin},
            {stXOffsLoad,      stOperational, leaf,              &T::enter_stXOffsLoad},
            {stXOffsSave,      stOperational, leaf,              &T::enter_stXOffsSave},
            {stDtfTransfer,    stOperational, leaf,              &T::enter_stDtfTransfer},
            {stDtfCommit,      stOperational, leaf,              &T::enter_stDtfCommit},
            {stDtfCancel,      stOperational, leaf,              &T::enter_stDtfCancel},
            {stShift,          stOperational, leaf,              &T::enter_stShift},
            {stTrain,          stOperational, leaf,              &T::enter_stTrain},
            {stStabilize,      stOperational, leaf,              &T::enter_stStabilize},
            {stStart,          stOperational, leaf,              &T::enter_stStart},
            {stCopHalt,        stOperational, leaf,              &T::enter_stCopHalt},
        };
        // Rows with the same state and event depend on their order, guarded ones before their
        // fallback. A failed start or stabilisation goes to stIdle and not to stCheck, which would
        // repeat it at once; the next core state or process level brings the new attempt. Failed
        // training, shifting or beginning of a transfer drops the shift, and once a transfer has
        // begun, a failed load, save or transfer goes through stDtfCancel first. All of these meet
        // again in stCheck, where check_halt closes the process.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,            evTrans,     stRscReady,       when(&T::rsc_check)},
            {stIni,            evTrans,     stRscFault},
            {stRscFault,       evRscReady,  stRscReady},
            {stRscReady,       evRscFault,  stRscFault},

            {stCopReg,         evCopRsp,    stCopBegShift},
            {stCopBegShift,    evCopRsp,    stFailure,        when(failed<&T::scpCopctrl>), then(&T::abortCop)},
            {stCopBegShift,    evCopRsp,    stCopBegSubshift},
            {stCopBegShift,    evRscChange, stCopBegShift,    then(&T::abortCop)},
            {stCopBegSubshift, evCopRsp,    stFailure,        when(failed<&T::scpCopctrl>), then(&T::abortCop)},
            {stCopBegSubshift, evCopRsp,    stOperational},
            {stCopBegSubshift, evRscChange, stCopBegShift,    then(&T::abortCop)},
            {stOperational,    evRscChange, stCopBegShift},
            {stFailure,        evRscChange, stCopBegShift},

            {stCheck,          evTrans,     stCopHalt,        when(&T::check_halt)},
            {stCheck,          evTrans,     stStart,          when(&T::check_start)},
            {stCheck,          evTrans,     stStabilize,      when(&T::check_stabilize)},
            {stCheck,          evTrans,     stTrain,          when(&T::check_train)},
            {stCheck,          evTrans,     stShift,          when(&T::check_shift)},
            {stCheck,          evTrans,     stDtfBegin,       when(&T::check_offset)},
            {stCheck,          evTrans,     stIdle},
            {stIdle,           evCopLevl,   stCheck},
            {stIdle,           evZelState,  stCheck},
            {stIdle,           evZelShift,  stCopRun,         then(&T::startWork)},

            {stStart,          evZelRsp,    stIdle,           when(failed<&T::scpZelctrl>)},
            {stStart,          evZelRsp,    stCheck},
            {stStabilize,      evZelRsp,    stIdle,           when(failed<&T::scpZelctrl>)},
            {stStabilize,      evZelRsp,    stCheck},

            {stCopRun,         evCopRsp,    stIdle,           when(failed<&T::scpCopctrl>), then(&T::finishWork)},
            {stCopRun,         evCopRsp,    stCheck},
            {stTrain,          evZelRsp,    stCheck,          when(failed<&T::scpZelctrl>), then(&T::dropShift)},
            {stTrain,          evZelRsp,    stCheck,          then(&T::setTrained)},
            {stShift,          evZelRsp,    stCheck,          when(failed<&T::scpZelctrl>), then(&T::dropShift)},
            {stShift,          evZelRsp,    stCheck,          then(&T::setShifted)},
            {stDtfBegin,       evDtfRsp,    stCheck,          when(failed<&T::scpDtfctrl>), then(&T::dropShift)},
            {stDtfBegin,       evDtfRsp,    stXOffsLoad,      then(&T::readTan)},
            {stXOffsLoad,      evDatRsp,    stDtfCancel,      when(failed<&T::scpDatabase>)},
            {stXOffsLoad,      evDatRsp,    stXOffsSave},
            {stXOffsSave,      evDatRsp,    stDtfCancel,      when(failed<&T::scpDatabase>)},
            {stXOffsSave,      evDatRsp,    stDtfTransfer},
            {stDtfTransfer,    evDtfRsp,    stDtfCancel,      when(failed<&T::scpDtfctrl>)},
            {stDtfTransfer,    evDtfRsp,    stDtfCommit},
            {stDtfCommit,      evDtfRsp,    stCheck,          then(&T::dropShift)},
            {stDtfCancel,      evDtfRsp,    stCheck,          then(&T::dropShift)},
            {stCopHalt,        evCopRsp,    stCheck,          then(&T::finishWork)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_zelwebalign = vorn::applclass<zelwebalign>("zelwebalign");
