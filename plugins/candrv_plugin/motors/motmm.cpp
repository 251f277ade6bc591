/*
 * Runs one axis of a CANopen motor module as a state machine on top of PositioningDrive, adding
 * what is particular to the module: its unit conversions, its SDO list and its state table.
 * Initialisation reads the module id, checks the parameters, sets up reception, writes the
 * configuration one item per answer and reads two voltages before stReady is entered. There the
 * axis is switched on, homed if that is needed, and then takes gotos and runs. The SDO sequences
 * share the counter `step` and the flag `configReady`, so each has to begin with the counter at 0.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/motors/positioning_drive.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>

namespace {

using canbus::SdoItem;
using namespace canmotor;

/// One axis of a CANopen motor module. The module converts units itself: positions are exchanged in increments,
/// speeds in hundredths of a percent of the maximum speed, and gear, feed and speeds are written to it in the
/// configuration. `Id` chooses the axis: its object base (0x3000 or 0x4000) and its PDO.
class motmm : public PositioningDrive {
public:
    motmm() : PositioningDrive(Variant::Module) {}

private:
    // States this motor adds to those of DriveStates. stCalibration is the parent of the homing
    // and motion states, so its evQStop, evAbort and evError rows cover them all; the two Toggle2
    // states hold a goto while its first statuses are tested.
    enum State { stGetModuleId, stCalibration, stGotoRelToggle2, stGotoAbsToggle2 };

    // Also picks the status PDO whose event timer is configured, 0x1800 for 1 and 0x1801 for 2.
    Attr<int16_t> Id{this, "Id", {.init = 1, .min = 1, .max = 2}};
    // A non-zero value makes the axis finite, from 0 to PosRng. With 0 the ends are -2^30 and 2^30
    // - 1 increments.
    Attr<int32_t> PosRng{this, "PosRng", {.init = 0, .min = 0, .max = 1073741824}}; // increments; 0: no range
    // The limits admit 0, which acts like -1 because configuration() tests for 1 alone.
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}};
    // 1 writes 0x12 to the module; -1 and 0 both write 0x11.
    Attr<int16_t> HomDir{this, "HomDir", {.init = -1, .min = -1, .max = 1}};
    // Reference for the speed values: the module gets it once in 0x3410, and half of it is later
    // expressed as 5000.
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 1000.0, .min = 1.0, .max = 1000000.0}};
    Attr<double> StartSpeed{this, "StartSpeed", {.init = 0.0, .min = 0.0, .max = 1000000.0}};
    // Multiplied by 100 when written, so 15 % becomes 1500, in the same hundredths of a percent
    // that speedValue() returns.
    Attr<int16_t> SpdHomSrch{this, "SpdHomSrch", {.init = 15, .min = 1, .max = 100}}; // %
    Attr<int16_t> SpdHomPos{this, "SpdHomPos", {.init = 15, .min = 1, .max = 100}};   // %
    Attr<double> Accel{this, "Accel", {.init = 250.0, .min = 1.0, .max = 1000000.0}};
    Attr<double> QspRamp{this, "QspRamp", {.init = 250.0, .min = 1.0, .max = 1000000.0}};
    Attr<int16_t> Steps{this, "Steps", {.init = 1, .min = 0, .max = 10000}};
    Attr<int16_t> GearNum{this, "GearNum", {.init = 1, .min = 1, .max = 1000}};
    Attr<int16_t> GearDenom{this, "GearDenom", {.init = 1, .min = 1, .max = 1000}};
    Attr<double> FeedConst{this, "FeedConst", {.init = 1.0, .min = 0.0, .max = 10000000.0}};
    Attr<int32_t> HomOffs{this, "HomOffs", {.init = 0, .min = 0, .max = 1073741823}};
    Attr<int16_t> DirTimeout{this, "DirTimeout", {.init = 0, .min = 0, .max = 10000}};
    // InvInP and InvInN become bits 0 and 1 of one byte in 0x3102; InvOutA, InvOutB and InvOutC
    // become bits 0 to 2 of 0x3202.
    Attr<bool> InvInP{this, "InvInP"};
    Attr<bool> InvInN{this, "InvInN"};
    Attr<bool> InvOutA{this, "InvOutA"};
    Attr<bool> InvOutB{this, "InvOutB"};
    Attr<bool> InvOutC{this, "InvOutC"};
    Attr<int16_t> InMode{this, "InMode", {.init = 0, .min = 0, .max = 3}};
    Attr<int16_t> OutMode{this, "OutMode", {.init = 0, .min = 0, .max = 17}}; // kept; no module object takes it
    // Not written to the module. It is handed to the base class by homReq(), and a change still
    // asks for a new initialisation.
    Attr<bool> HomReq{this, "HomReq"};
    // Offset and Factor stay on this side of the bus, as configuration() holds neither. With
    // Offset 500 and Factor 10, user position 3 is increment 530.
    Attr<int32_t> Offset{this, "Offset", {.init = 0, .min = -1073741824, .max = 1073741823}};  // increments of user 0
    Attr<double> Factor{this, "Factor", {.init = 1.0, .min = -10000000.0, .max = 10000000.0}}; // increments per unit

    UserScale scale() const override { return {*Factor, static_cast<double>(*Offset)}; }
    double posRng() const override { return *PosRng; }
    bool homReq() const override { return *HomReq; }
    double maxSpeed() const override { return *MaxSpeed; }
    std::uint16_t pdoNumber() const override { return static_cast<std::uint16_t>(*Id); }

    // Cuts the fraction off toward zero, 12.9 to 12 and -12.9 to -12. The clamp has to come before
    // the cast, because converting a double outside the 32-bit range to an integer is undefined.
    std::int32_t increments(double internal) const override {
        return static_cast<std::int32_t>(std::clamp(std::trunc(internal), -2147483648.0, 2147483647.0));
    }
    // One internal unit is one increment, since the module applies gear and feed itself. A double
    // holds each 32-bit value exactly, so nothing is lost on the way back.
    double internalOf(std::int32_t increments) const override { return increments; }
    // Rounds a fraction of the maximum speed to the nearest hundredth of a percent: 0.25 gives
    // 2500 and 1.0 gives 10000. The sign is dropped, so -0.25 gives 2500 too and the direction is
    // not part of the result.
    std::uint16_t speedValue(double fraction) const override {
        return static_cast<std::uint16_t>(std::abs(std::floor(10000 * fraction + 0.5)));
    }
    // The two ends of travel in increments. checkParameters() stores the same pair in `min` and
    // `max`, so a change here has to be made there as well.
    std::pair<double, double> runEnds() const override {
        return *PosRng != 0 ? std::pair{0.0, double(*PosRng)} : std::pair{-1073741824.0, 1073741823.0};
    }

    // The limits of Factor span both signs and so let 0 through. It is refused here, because with
    // 0 all user positions would fall on one increment and no increment could be turned back into
    // a user position.
    bool attr_check() override { return Factor.next() != 0; }

    // Tests two groups of attributes independently, so an update that touches both gets both
    // reactions: a position report for a new user scale and a new initialisation for a new
    // configuration.
    void attr_postupd() override {
        diagn(".attr_postupd\n");
        // The axis has not moved, but the same increments now read as another user position.
        if (Offset.changed() || Factor.changed())
            CtrlPort.cbPosition();
        // An attribute that configuration() writes has to be named here too, or its new value
        // would not reach the module before some later initialisation. OutMode and HomReq are in
        // the list although they are not written.
        const bool configuration =
            Id.changed() || PosRng.changed() || Dir.changed() || HomDir.changed() || MaxSpeed.changed() ||
            StartSpeed.changed() || SpdHomSrch.changed() || SpdHomPos.changed() || Accel.changed() ||
            QspRamp.changed() || Steps.changed() || GearNum.changed() || GearDenom.changed() || FeedConst.changed() ||
            HomOffs.changed() || DirTimeout.changed() || InvInP.changed() || InvInN.changed() || InvOutA.changed() ||
            InvOutB.changed() || InvOutC.changed() || InMode.changed() || OutMode.changed() || HomReq.changed();
        // In the table evRscChange takes a ready axis through stMotorDisable before stInitRsc, so
        // the disable command has been answered before new values are written. From stFailure the
        // same event starts another attempt.
        if (configuration)
            rsc_change();
    }

    // First step of the initialisation. The item carries no value, so it is a read;
    // checkParameters() finds the answer in sdoValue() after evRspOk has led to stChkParam.
    void enter_GetModuleId() {
        diagn(".enter_GetModuleId()\n");
        sendSdo({0x2000, 0, 1, {}});
    }

    // Works on the answer to enter_GetModuleId(), so it must run before another SDO is sent. The
    // id is logged and not compared with anything.
    void checkParameters() override {
        diagn(".enter_ChkParam():  ModuleId=%x\n", sdoValue());
        // With PosRng 4000 the axis goes from 0 to 4000; with PosRng 0 it gets the wide range
        // around 0.
        min = *PosRng != 0 ? 0.0 : -1073741824.0;
        max = *PosRng != 0 ? double(*PosRng) : 1073741823.0;
        // The table asks guard_InitOk twice: in stChkParam a failed check skips PDO set-up and
        // configuration and goes straight to stInitEnd, and there it ends in stFailure.
        initOk = true;
    }

    /// The object of the axis: 0x3xxx for `Id` 1, 0x4xxx for `Id` 2.
    std::uint16_t axis(std::uint16_t index) const {
        // For `Id` 2 object 0x3410 becomes 0x4410. The sum is computed as an int, hence the cast
        // back to a 16-bit index.
        return static_cast<std::uint16_t>(*Id == 2 ? index + 0x1000 : index);
    }

    /// The configuration writes, in order.
    std::array<SdoItem, 20> configuration() const {
        // Gives attribute values the unsigned 32-bit type before flags are shifted and joined:
        // InvInP false with InvInN true yields 2.
        const auto u = [](auto value) { return static_cast<std::uint32_t>(value); };
        // Drops the fraction, so 250.9 is written as 250. The limits of the attributes passed in
        // keep the values from 0 to 10000000, which the conversion from double to unsigned needs.
        const auto truncated = [](double value) { return static_cast<std::uint32_t>(std::trunc(value)); };
        // A row is object, subindex, size in bytes and value. The list is built anew from the
        // attributes at each call, so a new initialisation sends their current values. The event
        // timer in the last row makes the module repeat its status even when nothing changes,
        // which matters because many wait states in the table go on with evStatus.
        return {{
            {axis(0x3102), 0, 1, u(*InvInP) | u(*InvInN) << 1},
            {axis(0x3104), 0, 1, u(*InMode) & 0xFF},
            {axis(0x3202), 0, 1, u(*InvOutA) | u(*InvOutB) << 1 | u(*InvOutC) << 2},
            {axis(0x3400), 0, 2, u(*Steps)},
            {axis(0x3401), 0, 2, u(*GearNum)},
            {axis(0x3402), 0, 2, u(*GearDenom)},
            {axis(0x3403), 0, 4, truncated(*FeedConst)},
            {axis(0x3406), 0, 1, *Dir != 1 ? 1u : 0u},
            {axis(0x3410), 0, 4, truncated(*MaxSpeed)},
            {axis(0x3411), 0, 2, truncated(*StartSpeed)},
            {axis(0x3412), 0, 2, u(*DirTimeout)},
            {axis(0x3420), 0, 4, truncated(*Accel)},
            {axis(0x3422), 0, 4, truncated(*QspRamp)},
            {axis(0x3440), 0, 1, *HomDir == 1 ? 0x12u : 0x11u},
            {axis(0x3441), 0, 2, u(*SpdHomSrch * 100)},
            {axis(0x3442), 0, 4, 1000},
            {axis(0x3443), 0, 2, u(*SpdHomPos * 100)},
            {axis(0x3444), 0, 4, u(*HomOffs)},
            {axis(0x3445), 0, 4, 0},
            {static_cast<std::uint16_t>(*Id == 2 ? 0x1801 : 0x1800), 5, 2, 100}, // status PDO event timer, ms
        }};
    }

    // Sends one item per entry of stConfigUnit. evRspOk enters the state again for the next item,
    // or leaves for stUnitInfo when `configReady` is set. `step` must be 0 before the first entry:
    // it is raised before use, so entry 1 sends items[0] and entry 20 sends items[19].
    void configureNext() override {
        const auto items = configuration();
        ++step;
        diagn(".enter_ConfigUnit()   cnt: %d\n", step);
        // Keeps the index inside the list; at step 21 nothing is sent, so no further answer comes
        // from here.
        if (step > items.size())
            return;
        sendSdo(items[step - 1]);
        // Set when the last item is sent and not when it is answered, so that the guard already
        // sees it as the answer arrives.
        configReady = step == items.size();
    }

    // Reads two voltages, one per entry of stUnitInfo, with stPrintInfo after each to log it. It
    // counts with the same `step` as configureNext(), which is why the row that leaves
    // stConfigUnit carries action_ConfigInit.
    void identifyNext() override {
        static constexpr std::array<SdoItem, 2> voltages{{{0x2200, 0, 2, {}}, {0x2201, 0, 2, {}}}};
        // The first entry makes `step` 1 and reads 0x2200; the second makes it 2, reads 0x2201 and
        // sets `configReady`.
        if (++step > voltages.size())
            return;
        sendSdo(voltages[step - 1]);
        configReady = step == voltages.size();
    }

    // `step` still belongs to the item just answered, as it is raised again only by the next
    // identifyNext(). The numbers 1 and 2 therefore follow the order of the list there.
    void printIdentity() override {
        if (step == 1)
            diagn(".enter_PrintInfo():  Main Voltage = %uV\n", sdoValue());
        else if (step == 2)
            diagn(".enter_PrintInfo():  Output Voltage = %uV\n", sdoValue());
    }

    void CANopen_cbEmcReceive(const canbus::Emergency& emergency) override {
        diagn(".CANopen_cbEmcReceive()  Error Code: %x   Register: %d\n", emergency.code, emergency.errorRegister);
        // In CANopen the codes below 0x0100 stand for no error or an error reset. 0 raises the
        // recovery, while 0x0001 to 0x00FF raise no event.
        if (emergency.code >= 0x0100)
            fsm_event(evEmcError);
        else if (emergency.code == 0)
            fsm_event(evEmcRecover);
    }

    // The calibration port opens before the drive is switched on, since stOperational begins with
    // stTestReadyToSwitchOn.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CalPort.open();
    }
    // Raises the recovery itself, so the machine does not wait for the module's code 0. An
    // emergency thus amounts to leaving stOperational and entering it again, with the switch-on
    // and the homing test done anew.
    void enter_EmcError() {
        diagn(".enter_EmcError()\n");
        fsm_event(evEmcRecover);
    }

    // Guarded rows of a state and event stand before the one without a guard, which is the
    // fallback; keep that order. evTrans rows decide without waiting for a message. After a goto
    // is sent, the first status answers the client, and then an error is tested before the target,
    // so a status showing both ends the goto as a fault. stMovingGoto is entered once the toggle
    // answer is there and neither of the others holds. A new goto from stMovingGoto goes directly
    // to its sending state, whereas evStop passes through stStop and waits for standstill.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motmm;
        using St = DriveStates<State>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,             stRscCntOk,    initial(stGetModuleId)},
            {stFailure,             stRscCntOk},
            {stReady,               stRscCntOk,    initial(stOperational)},
            {stChkParam,            stInitRsc,     leaf,                           &T::enter_ChkParam},
            {stPdoAttach,           stInitRsc,     leaf,                           &T::enter_PdoAttach},
            {stRcvEnable,           stInitRsc,     leaf,                           &T::enter_RcvEnable},
            {stConfigUnit,          stInitRsc,     leaf,                           &T::enter_ConfigUnit},
            {stUnitInfo,            stInitRsc,     leaf,                           &T::enter_UnitInfo},
            {stPrintInfo,           stInitRsc,     leaf,                           &T::enter_PrintInfo},
            {stPdoInit,             stInitRsc,     leaf,                           &T::enter_PdoInit},
            {stInitEnd,             stInitRsc,     leaf,                           &T::trace_state},
            {stMotorDisable,        stRscCntOk,    leaf,                           &T::enter_MotorDisable},
            {stGetModuleId,         stInitRsc,     leaf,                           &T::enter_GetModuleId},
            {stOperational,         stReady,       initial(stTestReadyToSwitchOn), &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,            stReady,       leaf,                           &T::enter_EmcError},
            {stTestReadyToSwitchOn, stOperational, leaf,                           &T::trace_state},
            {stWaitReadyToSwitchOn, stOperational, leaf,                           &T::trace_state},
            {stSwitchOn,            stOperational, leaf,                           &T::enter_SwitchOn},
            {stWaitSwitchedOn,      stOperational, leaf,                           &T::trace_state},
            {stTestStatus,          stOperational, leaf,                           &T::trace_state},
            {stCalibration,         stOperational, initial(stTestHomingRequired),  &T::trace_state,         &T::trace_state},
            {stQStop,               stOperational, leaf,                           &T::enter_QStop},
            {stWaitQStop,           stOperational, leaf,                           &T::trace_state},
            {stResetFault,          stOperational, leaf,                           &T::enter_ResetFault},
            {stWaitResetFault,      stOperational, leaf,                           &T::trace_state},
            {stTestSwitchOn,        stOperational, leaf,                           &T::trace_state},
            {stQStopRelease,        stOperational, leaf,                           &T::enter_QStopRelease},
            {stWaitQStopRelease,    stOperational, leaf,                           &T::trace_state},
            {stTestHomingRequired,  stCalibration, leaf,                           &T::trace_state},
            {stNotCalibrated,       stCalibration, leaf,                           &T::enter_NotCalibrated, &T::leave_halt},
            {stCalStart,            stCalibration, leaf,                           &T::enter_CalStart},
            {stWaitCalRun,          stCalibration, leaf,                           &T::enter_run,           &T::leave_halt},
            {stWaitAnsCal,          stCalibration, leaf,                           &T::enter_run,           &T::leave_halt},
            {stCalibrated,          stCalibration, initial(stStopped),             &T::enter_Calibrated,    &T::leave_Calibrated},
            {stCalHalt,             stCalibration, leaf,                           &T::enter_CalHalt},
            {stWaitCalHalt,         stCalibration, leaf,                           &T::trace_state},
            {stStopped,             stCalibrated,  leaf,                           &T::enter_Stopped,       &T::leave_halt},
            {stStop,                stCalibrated,  leaf,                           &T::enter_Stop},
            {stWaitStop,            stCalibrated,  leaf,                           &T::trace_state},
            {stGotoRel,             stCalibrated,  leaf,                           &T::enter_GotoRel},
            {stGotoRelToggle,       stCalibrated,  leaf,                           &T::trace_state},
            {stGotoRelToggle2,      stCalibrated,  leaf,                           &T::trace_state},
            {stMovingGoto,          stCalibrated,  leaf,                           &T::enter_run,           &T::leave_halt},
            {stGotoAbs,             stCalibrated,  leaf,                           &T::enter_GotoAbs},
            {stGotoAbsToggle,       stCalibrated,  leaf,                           &T::trace_state},
            {stGotoAbsToggle2,      stCalibrated,  leaf,                           &T::trace_state},
            {stRunStart,            stCalibrated,  leaf,                           &T::enter_RunStart},
            {stRunToggle,           stCalibrated,  leaf,                           &T::trace_state},
            {stMovingRun,           stCalibrated,  leaf,                           &T::enter_run,           &T::leave_halt},
        }));
        // A goto's first status after the set-point is tested for an error, the target and the toggle answer; while
        // none holds, every further status is tested the same way.
        static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({
            {stInitRsc,             evRspFail,    stFailure},
            {stChkParam,            evTrans,      stPdoAttach,          when(&T::guard_InitOk)},
            {stChkParam,            evTrans,      stInitEnd},
            {stPdoAttach,           evRspOk,      stRcvEnable},
            {stRcvEnable,           evRspOk,      stConfigUnit,         then(&T::action_ConfigInit)},
            {stConfigUnit,          evRspOk,      stUnitInfo,           when(&T::guard_ConfigReady), then(&T::action_ConfigInit)},
            {stConfigUnit,          evRspOk,      stConfigUnit},
            {stUnitInfo,            evRspOk,      stPrintInfo},
            {stPrintInfo,           evTrans,      stPdoInit,            when(&T::guard_ConfigReady)},
            {stPrintInfo,           evTrans,      stUnitInfo},
            {stPdoInit,             evRspOk,      stInitEnd},
            {stInitEnd,             evTrans,      stReady,              when(&T::guard_InitOk), leaving(stInitRsc)},
            {stInitEnd,             evTrans,      stFailure,            leaving(stInitRsc)},
            {stFailure,             evRscChange,  stInitRsc},
            {stReady,               evRscChange,  stMotorDisable},
            {stReady,               evRspFail,    stFailure},
            {stMotorDisable,        evRspOk,      stInitRsc,            then(&T::close_rsc)},
            {stMotorDisable,        evRspFail,    stFailure,            then(&T::close_rsc)},
            {stGetModuleId,         evRspOk,      stChkParam},
            {stOperational,         evEmcError,   stEmcError},
            {stEmcError,            evEmcRecover, stOperational},
            {stTestReadyToSwitchOn, evTrans,      stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stTestReadyToSwitchOn, evTrans,      stWaitReadyToSwitchOn},
            {stWaitReadyToSwitchOn, evStatus,     stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stSwitchOn,            evRspOk,      stWaitSwitchedOn},
            {stWaitSwitchedOn,      evStatus,     stTestStatus,         when(&T::guard_OperationEn)},
            {stTestStatus,          evTrans,      stQStopRelease,       when(&T::guard_QStop)},
            {stTestStatus,          evTrans,      stResetFault,         when(&T::guard_Fault)},
            {stTestStatus,          evTrans,      stCalibration},
            {stCalibration,         evQStop,      stQStopRelease},
            {stCalibration,         evAbort,      stQStop},
            {stCalibration,         evError,      stResetFault},
            {stQStop,               evRspOk,      stWaitQStop},
            {stWaitQStop,           evStatus,     stQStopRelease,       when(&T::guard_StandStill)},
            {stTestHomingRequired,  evTrans,      stCalibrated,         when(&T::guard_HomingNotRequired)},
            {stTestHomingRequired,  evTrans,      stCalibrated,         when(&T::guard_RefOk)},
            {stTestHomingRequired,  evTrans,      stNotCalibrated},
            {stNotCalibrated,       evCalStart,   stCalStart},
            {stCalStart,            evRspOk,      stWaitCalRun},
            {stWaitCalRun,          evStatus,     stWaitAnsCal,         when(&T::guard_Moving)},
            {stWaitAnsCal,          evStatus,     internal,             when(&T::guard_Moving)},
            {stWaitAnsCal,          evStatus,     stTestHomingRequired, when(&T::guard_Error)},
            {stWaitAnsCal,          evStatus,     stCalibrated},
            {stCalibrated,          evCalStart,   stCalHalt,            when(&T::guard_Moving)},
            {stCalibrated,          evCalStart,   stCalStart},
            {stCalHalt,             evRspOk,      stWaitCalHalt},
            {stWaitCalHalt,         evStatus,     stCalStart,           when(&T::guard_StandStill)},
            {stStopped,             evRun,        stStopped,            when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stStopped,             evRun,        stRunStart},
            {stStopped,             evGotoAbs,    stGotoAbs},
            {stStopped,             evGotoRel,    stGotoRel},
            {stGotoRel,             evRspOk,      stGotoRelToggle},
            {stGotoRelToggle,       evStatus,     stGotoRelToggle2,     then(&T::action_Respond)},
            {stGotoRelToggle2,      evTrans,      stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stGotoRelToggle2,      evTrans,      stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stGotoRelToggle2,      evTrans,      stMovingGoto,         when(&T::guard_Toggle)},
            {stGotoRelToggle2,      evStatus,     stGotoRelToggle2},
            {stMovingGoto,          evStatus,     stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stMovingGoto,          evStatus,     stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stMovingGoto,          evGotoAbs,    stGotoAbs},
            {stMovingGoto,          evGotoRel,    stGotoRel},
            {stMovingGoto,          evStop,       stStop},
            {stStop,                evRspOk,      stStopped,            when(&T::guard_StandStill)},
            {stStop,                evRspOk,      stWaitStop},
            {stWaitStop,            evStatus,     stStopped,            when(&T::guard_StandStill)},
            {stGotoAbs,             evRspOk,      stGotoAbsToggle},
            {stGotoAbsToggle,       evStatus,     stGotoAbsToggle2,     then(&T::action_Respond)},
            {stGotoAbsToggle2,      evTrans,      stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stGotoAbsToggle2,      evTrans,      stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stGotoAbsToggle2,      evTrans,      stMovingGoto,         when(&T::guard_Toggle)},
            {stGotoAbsToggle2,      evStatus,     stGotoAbsToggle2},
            {stRunStart,            evRspOk,      stRunToggle,          then(&T::action_Respond)},
            {stRunToggle,           evStatus,     stStopped,            when(&T::guard_StandStill)},
            {stRunToggle,           evStatus,     stMovingRun,          when(&T::guard_Toggle)},
            {stMovingRun,           evStatus,     stStopped,            when(&T::guard_StandStill)},
            {stMovingRun,           evRun,        stStop,               when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stMovingRun,           evRun,        stRunStart},
            {stMovingRun,           evStop,       stStop},
            {stResetFault,          evRspOk,      stWaitResetFault},
            {stWaitResetFault,      evStatus,     stTestSwitchOn,       when(&T::guard_ReadyToSwitchOn)},
            {stTestSwitchOn,        evTrans,      stTestStatus,         when(&T::guard_OperationEn)},
            {stTestSwitchOn,        evTrans,      stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stTestSwitchOn,        evTrans,      stWaitReadyToSwitchOn},
            {stQStopRelease,        evRspOk,      stWaitQStopRelease},
            {stWaitQStopRelease,    evStatus,     stTestSwitchOn},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class sits in an unnamed namespace, so this object is what the rest of the program can use
// of it.
const vorn::ApplClass class_motmm = vorn::applclass<motmm>("motmm");
