/*
 * Runs one positioning axis: converts the attributes into drive units, configures the drive by SDO
 * and then steps it through a state table. checkParameters comes first, because the configuration
 * writes and the position and speed conversions use the feedMotor, speedMaxU and accelU it
 * derives. configureNext and identifyNext then send one SDO item per call, sharing the counter
 * step and the flag configReady, and the table advances with each answer. Once initialised, the
 * table in tables() handles switching on, faults, homing and motion, largely with handlers
 * inherited from PositioningDrive. The flag quitFault carries a calibration request across the
 * fault reset.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/motors/positioning_drive.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cmath>

namespace {

using canbus::SdoItem;
using namespace canmotor;

/// Increments per motor revolution.
constexpr double incrementsPerRevolution = 20000;
/// The drive's limit of its speed, revolutions per minute.
constexpr double speedLimit = 3000;

/// truncate(value), held within [low, high].
std::uint32_t truncatedWithin(double value, double low, double high) {
    // The clamp has to precede the cast, since converting a negative or too large double to an
    // unsigned integer is undefined. With bounds 1 and 3000, 0.4 truncates to 0 and gives 1, 450.9
    // gives 450 and 60000 gives 3000.
    return static_cast<std::uint32_t>(std::clamp(std::trunc(value), low, high));
}

/// One positioning axis through a CANopen drive: 20 configuration writes and 15 identification reads, then the
/// drive's device state machine with fault reset, quick-stop release, homing, moves and runs. Internal units are the
/// axis unit of `PosRng`; the drive counts 20000 increments per motor revolution.
class motbergerl : public PositioningDrive {
public:
    motbergerl() : PositioningDrive(Variant::Drive) {}

private:
    // States this drive adds to the shared ones; DriveStates<State> joins both sets for the
    // tables. stTestFault and the three states ending in Chk have no entry handler: they exist so
    // that guarded evTrans rows can pick the successor at once.
    enum State {
        stTestFault,
        stHoming,
        stQuitFault,
        stGetFaultSignal,
        stGetStopFault,
        stCalCheck,
        stGotoRelChk,
        stGotoAbsChk,
        stRunChk
    };

    // A range above 0 passes checkParameters only with InMode 2. It then replaces the full 16-bit
    // span as the limits of the axis.
    Attr<int16_t> PosRng{this, "PosRng", {.init = 0, .min = 0, .max = 32767}}; // internal units; 0: no range
    // Only a negative value mirrors the axis. The range also admits 0, which the position
    // conversions treat like 1.
    Attr<int16_t> Dir{this, "Dir", {.init = 1, .min = -1, .max = 1}};
    Attr<double> MaxSpeed{this, "MaxSpeed", {.init = 1000.0, .min = 1.0, .max = 1000000.0}}; // internal units/s
    Attr<int16_t> SpdHomSrch{this, "SpdHomSrch", {.init = 15, .min = 1, .max = 100}};        // % of m_SpeedMaxU
    Attr<int16_t> SpdHomPos{this, "SpdHomPos", {.init = 15, .min = 1, .max = 100}};          // % of m_SpeedMaxU
    Attr<double> Accel{this, "Accel", {.init = 625.0, .min = 1.0, .max = 1000000.0}};        // internal units/s²
    Attr<double> QspRamp{this, "QspRamp", {.init = 5000.0, .min = 1.0, .max = 1000000.0}};   // internal units/s²
    Attr<int16_t> GearNum{this, "GearNum", {.init = 1, .min = 1, .max = 1000}};
    Attr<int16_t> GearDenom{this, "GearDenom", {.init = 1, .min = 1, .max = 1000}};
    Attr<double> FeedConst{this, "FeedConst", {.init = 1.0, .min = 0.0, .max = 10000000.0}}; // internal units
    Attr<bool> HomReq{this, "HomReq", {.init = true}};
    Attr<int16_t> HomDir{this, "HomDir", {.init = -1, .min = -1, .max = 1}};
    Attr<int16_t> HomOffs{this, "HomOffs", {.init = 0, .min = 0, .max = 32767}}; // internal units
    Attr<bool> InvInP{this, "InvInP", {.init = true}};
    Attr<bool> InvInN{this, "InvInN", {.init = true}};
    Attr<int16_t> InMode{this, "InMode", {.init = 0, .min = 0, .max = 2}}; // 0: no switches
    Attr<int16_t> DrvCurr{this, "DrvCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<int16_t> HldCurr{this, "HldCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<int16_t> AccCurr{this, "AccCurr", {.init = 20, .min = 1, .max = 100}};
    Attr<int16_t> Offset{this, "Offset", {.init = 0, .min = -32768, .max = 32767}}; // internal position of user 0
    Attr<double> Factor{this, "Factor", {.init = 1.0, .min = -10000000.0, .max = 10000000.0}}; // internal per user

    // feedMotor, speedMaxU, accelU and limitOff are set by checkParameters and keep their values
    // until it runs again, so a changed attribute reaches them only through a new initialisation.
    double feedMotor = 1; ///< internal units per motor revolution
    double speedMaxU = 0; ///< revolutions per minute
    double accelU = 0;    ///< revolutions per minute per second
    bool limitOff = false;
    // True from leaving stQuitFault until stCalCheck or stTestReadyToSwitchOn is entered. It
    // remembers, across the fault reads, the reset and the switching on, that a calibration was
    // requested, so that stTestHomingRequired can go on to stCalCheck without a second evCalStart.
    bool quitFault = false;
    std::uint32_t sdoFirst = 0; ///< first half of a two-part identification value

    // Factor is internal units per user unit and Offset the internal position of user 0, so with
    // Factor 10 and Offset 100 the user position 5 is internal 150.
    UserScale scale() const override { return {*Factor, static_cast<double>(*Offset)}; }
    double posRng() const override { return *PosRng; }
    bool homReq() const override { return *HomReq; }
    double maxSpeed() const override { return *MaxSpeed; }
    // The first configuration write sets the inhibit time of transmit PDO 4 at 0x1803, so this
    // number and that index have to change together.
    std::uint16_t pdoNumber() const override { return 4; }
    bool watchesReference() const override { return true; }

    // With feedMotor 20, an internal position of 5 is a quarter revolution and gives 5000
    // increments, or -5000 when Dir is negative. Fractions of an increment are cut off towards
    // zero before the sign is applied, so both directions round alike.
    std::int32_t increments(double internal) const override {
        const auto value = static_cast<std::int32_t>(std::trunc(internal / feedMotor * incrementsPerRevolution));
        return *Dir < 0 ? -value : value;
    }
    // Inverse of increments(), apart from the fraction lost there: 5000 increments with feedMotor
    // 20 give 5. The count becomes a double before it is negated, because negating the lowest
    // 32-bit integer would overflow.
    double internalOf(std::int32_t increments) const override {
        return (*Dir < 0 ? -double(increments) : double(increments)) / incrementsPerRevolution * feedMotor;
    }
    // Rounds to whole revolutions per minute and drops the sign, so the result carries no
    // direction. With speedMaxU 3000, a fraction of 0.255 gives 765, and -0.5 gives 1500.
    std::uint16_t speedValue(double fraction) const override {
        return static_cast<std::uint16_t>(std::abs(std::floor(speedMaxU * fraction + 0.5)));
    }
    // These ends repeat the min and max set in checkParameters: 0 to PosRng with a range,
    // otherwise the limits of a signed 16-bit value. A change to one place needs the same change
    // in the other.
    std::pair<double, double> runEnds() const override {
        return *PosRng != 0 ? std::pair{0.0, double(*PosRng)} : std::pair{-32768.0, 32767.0};
    }
    // HomDir is meant in axis units, so a mirrored axis swaps the search direction seen by the
    // drive. Dir 1 with HomDir -1 and Dir -1 with HomDir 1 both count as negative, giving method 3
    // with InMode 1 and method 2 otherwise. If either attribute is 0, the result is the
    // non-negative method, 4 or 1.
    std::uint8_t homingMethod() const override {
        const bool negative = (*Dir > 0 && *HomDir == -1) || (*Dir == -1 && *HomDir > 0);
        if (*InMode == 1)
            return negative ? 3 : 4;
        return negative ? 2 : 1;
    }

    // Both attributes have ranges that include 0, so the bounds alone do not exclude it. A
    // FeedConst of 0 would make feedMotor 0, which is a divisor in increments() and
    // checkParameters; a Factor of 0 would map all user positions onto Offset. The pending values
    // are tested, before they take effect.
    bool attr_check() override { return FeedConst.next() != 0 && Factor.next() != 0; }

    void attr_postupd() override {
        diagn(".attr_postupd\n");
        const bool configuration = PosRng.changed() || Dir.changed() || MaxSpeed.changed() || SpdHomSrch.changed() ||
                                   SpdHomPos.changed() || Accel.changed() || QspRamp.changed() || GearNum.changed() ||
                                   GearDenom.changed() || FeedConst.changed() || HomReq.changed() || HomDir.changed() ||
                                   HomOffs.changed() || InvInP.changed() || InvInN.changed() || InMode.changed() ||
                                   DrvCurr.changed() || HldCurr.changed() || AccCurr.changed();
        // These attributes enter the parameter check, the values written to the drive or the
        // homing method, so they call for a new initialisation. In the table evRscChange leads
        // from stReady through stMotorDisable, which closes the resources, back to stInitRsc.
        if (configuration)
            rsc_change();
        // Offset and Factor only shift and scale user positions and are not written to the drive,
        // so no new configuration is needed. The table answers evShift by entering stCalibrated
        // again, whose initial substate is stStop; a change during a move therefore stops the
        // axis.
        if (Offset.changed() || Factor.changed())
            fsm_event(evShift);
    }

    void checkParameters() override {
        diagn(".enter_ChkParam()\n");
        min = *PosRng != 0 ? 0.0 : -32768.0;
        max = *PosRng != 0 ? double(*PosRng) : 32767.0;
        // Travel of the axis for one motor turn: GearNum 2, FeedConst 10 and GearDenom 1 give 20
        // units. FeedConst is a double, so the division keeps its fraction, and the minimum of 1
        // for GearDenom rules out a zero divisor.
        feedMotor = *GearNum * *FeedConst / *GearDenom;
        // Dividing by the feed gives revolutions per second, and 60 turns them into revolutions
        // per minute. With feedMotor 20, 1000 units/s become exactly 3000; with the default feed
        // of 1 they would be 60000 and are cut to speedLimit.
        speedMaxU = std::min(*MaxSpeed / feedMotor * 60, speedLimit);
        // Not limited here, unlike the speed; configuration() clamps it when it builds the write.
        // With feedMotor 20, the default 625 units/s² become 1875 revolutions per minute per
        // second.
        accelU = *Accel / feedMotor * 60;
        diagn(".enter_ChkParam():  m_FeedMotor = %f\n", feedMotor);
        diagn(".enter_ChkParam():  m_SpeedMaxU = %f\n", speedMaxU);
        diagn(".enter_ChkParam():  m_AccelU = %f\n", accelU);
        diagn(".enter_ChkParam():  m_Min = %f\n", min);
        diagn(".enter_ChkParam():  m_Max = %f\n", max);
        limitOff = *InMode == 0;
        // Two combinations are refused: homing required without switches, and a position range
        // with any InMode but 2. The defaults, InMode 0 with HomReq true, fall under the first, so
        // at least one of them must be set. When guard_InitOk fails, the table skips the PDO and
        // configuration states and goes through stInitEnd to stFailure.
        initOk = !((*InMode == 0 && *HomReq) || (*InMode != 2 && *PosRng > 0));
        if (!initOk)
            diagn(".enter_ChkParam():  Configuration ERROR: InMode, HomReq, PosRng\n");
    }

    /// The configuration writes, in order.
    std::array<SdoItem, 20> configuration() const {
        constexpr double rampLow = 12;
        constexpr double rampHigh = 765000;
        // Homing speeds are percentages of speedMaxU: 15 % of 3000 gives 450. The lower bound of 1
        // keeps a slow axis from getting a speed of 0 through truncation, as with 1 % of 50.
        const auto homing = [&](int percent) { return truncatedWithin(percent * speedMaxU / 100, 1, speedLimit); };
        // Only the size of the offset is converted, with no regard to Dir, as the attribute cannot
        // be negative. With feedMotor 20, a HomOffs of 5 gives 5000 increments.
        const auto homeOffset = static_cast<std::uint32_t>(std::trunc(*HomOffs / feedMotor * incrementsPerRevolution));
        // One bit per input, set when its attribute is false: bit 0 for InvInP, bit 1 for InvInN.
        // Both true give 0, only InvInP false gives 1, both false give 3.
        const std::uint32_t switches = (*InvInP ? 0u : 1u) | (*InvInN ? 0u : 2u);
        // Indexed by InMode, whose attribute range of 0 to 2 keeps the access inside the table;
        // widening that range needs new entries here.
        static constexpr std::uint32_t switchModes[] = {0, 1, 3};
        // Each item holds index, subindex, size in bytes and value. AccCurr is used twice, as
        // given and doubled with a ceiling of 100, so 20 also yields 40 and 60 yields 100. A home
        // offset of 0 is sent as 1, so the drive never gets 0 there. The array size in the return
        // type also tells configureNext when it has finished.
        return {{
            {0x1803, 3, 2, 1000}, // inhibit time of transmit PDO 4, 100 µs
            {0x301E, 9, 4, 0xFFFFFFFF},
            {0x301E, 10, 4, 0xFFFFFFFF},
            {0x301C, 21, 4, truncatedWithin(*QspRamp / feedMotor * 60, rampLow, rampHigh)},
            {0x301D, 23, 2, truncatedWithin(speedMaxU, 1, speedLimit)},
            {0x301D, 26, 4, truncatedWithin(accelU, rampLow, rampHigh)},
            {0x300E, 1, 2, static_cast<std::uint32_t>(*HldCurr)},
            {0x300E, 2, 2, static_cast<std::uint32_t>(*AccCurr)},
            {0x300E, 3, 2, static_cast<std::uint32_t>(*DrvCurr)},
            {0x300E, 4, 2, static_cast<std::uint32_t>(std::min(2 * *AccCurr, 100))},
            {0x301C, 13, 2, switchModes[*InMode]},
            {0x301C, 14, 2, switches},
            {0x3028, 4, 2, homing(*SpdHomSrch)},
            {0x3028, 5, 2, homing(*SpdHomPos)},
            {0x3028, 6, 4, 200000},
            {0x3028, 7, 4, homeOffset == 0 ? 1u : homeOffset},
            {0x3022, 1, 2, *InMode == 1 ? 4u : 1u},
            {0x3022, 2, 2, *InMode == 1 ? 0u : 2u},
            {0x3022, 3, 2, 0},
            {0x3022, 4, 2, 0},
        }};
    }

    void configureNext() override {
        diagn(".enter_ConfigUnit()   cnt: %d\n", step);
        // The list is built anew on each call from the current attributes and derived values,
        // though a call sends just one item of it.
        const auto items = configuration();
        // step is raised before use and so counts items from 1: the first call sends items[0] with
        // step 1. A call beyond the twentieth would read past the array, so it returns without
        // sending.
        if (++step > items.size())
            return;
        sendSdo(items[step - 1]);
        // Becomes true when the last write is sent, not when it is answered. The table tests it on
        // evRspOk, so after item 19 stConfigUnit is entered again, and after item 20 the answer
        // leads on to stUnitInfo.
        configReady = step == items.size();
    }

    /// The identification reads, in order.
    static constexpr std::array<SdoItem, 15> identification{{
        {0x3001, 1, 4, {}},
        {0x3001, 2, 4, {}},
        {0x3001, 15, 4, {}},
        {0x3001, 3, 4, {}},
        {0x3001, 4, 4, {}},
        {0x300B, 1, 4, {}},
        {0x300B, 2, 4, {}},
        {0x300D, 8, 4, {}},
        {0x300D, 9, 4, {}},
        {0x3001, 20, 4, {}},
        {0x3001, 21, 4, {}},
        {0x301F, 20, 2, {}},
        {0x301F, 25, 2, {}},
        {0x301C, 10, 2, {}},
        {0x301C, 18, 4, {}},
    }};

    void identifyNext() override {
        // step is the counter configureNext has used, so it must start from 0 again; left at 20,
        // it would become 21 here, exceed 15 and nothing would be sent. The table runs
        // action_ConfigInit between the two phases.
        if (++step > identification.size())
            return;
        sendSdo(identification[step - 1]);
        configReady = step == identification.size();
    }

    /// Eight characters: those of `first` from the most significant byte down, then those of `second`.
    static std::string characters(std::uint32_t first, std::uint32_t second) {
        // The cast keeps the lowest byte of the shifted word, so 0x41424344 adds "ABCD". Zero
        // bytes are appended like the rest, so the length is always 8.
        std::string text;
        for (const std::uint32_t word : {first, second})
            for (int shift = 24; shift >= 0; shift -= 8)
                text += static_cast<char>(word >> shift);
        return text;
    }

    void printIdentity() override {
        const std::uint32_t value = sdoValue();
        const std::uint32_t high = value >> 16;
        const std::uint32_t low = value & 0xFFFF;
        // step still numbers the read just answered, so case n belongs to identification[n - 1].
        // Inserting or moving a read means renumbering the cases. A packed value such as
        // 0x00020005 prints as version 2.005, and a voltage of 3250 as 325.0 V.
        switch (step) {
        case 1: diagn(".enter_PrintInfo():  Prog No. = %d.%d\n", high, low); break;
        case 2: diagn(".enter_PrintInfo():  Prog Vers. = %d.%03d\n", high, low); break;
        case 3: diagn(".enter_PrintInfo():  Prog Date = %lx\n", value); break;
        case 5: diagn(".enter_PrintInfo():  Device = \"%s\"\n", characters(sdoFirst, value)); break;
        case 7: diagn(".enter_PrintInfo():  Name = \"%s\"\n", characters(sdoFirst, value)); break;
        case 9: diagn(".enter_PrintInfo():  Mat.No. = %lu%lu\n", sdoFirst, value); break;
        case 11: diagn(".enter_PrintInfo():  Serial No. = %lu%lu\n", sdoFirst, value); break;
        case 12: diagn(".enter_PrintInfo():  Voltage = %2.1f V\n", value / 10.0); break;
        case 13: diagn(".enter_PrintInfo():  Temperature = %u Degree\n", value); break;
        case 14: diagn(".enter_PrintInfo():  Warnings = 0x%x\n", value); break;
        case 15: diagn(".enter_PrintInfo():  Guarding Signals = 0x%lx\n", value); break;
        // Reached at steps 4, 6, 8 and 10, the first halves of two-part values. The half is kept
        // until the next step prints it together with the second.
        default: sdoFirst = value; break;
        }
    }

    void CANopen_cbEmcReceive(const canbus::Emergency& emergency) override {
        diagn(".CANopen_cbEmcReceive()  Error Code: %x   Register: %d\n", emergency.code, emergency.errorRegister);
        // Other codes are only traced. For 0x1000 the table takes stOperational through stEmcError
        // back to stOperational, so the sequence starts over with the test for readiness to switch
        // on.
        if (emergency.code != 0x1000)
            return;
        // The higher byte comes second in the data: more[1] = 0x34 and more[2] = 0x12 print as
        // 0x1234.
        diagn(".CANopen_cbEmcReceive()  Motor ERROR Nr.: 0x%02x%02x\n", emergency.more[2], emergency.more[1]);
        fsm_event(evEmcError);
    }

    // Also runs after each emergency that interrupts operation, not just once after
    // initialisation, because stEmcError leads straight back here.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        halt();
        CalPort.open();
    }
    // As the initial substate of stOperational, this drops an acknowledgement left over from
    // before an emergency or a new initialisation. The way back from a fault reset uses
    // stTestSwitchOn and stWaitReadyToSwitchOn instead, and so keeps the flag.
    void enter_TestReadyToSwitchOn() {
        diagn(".enter_TestReadyToSwitchOn()\n");
        quitFault = false;
    }
    // Entered on a fault only when homing is required; otherwise the table goes directly to the
    // fault reads. The calibration is given up, and the axis waits here for evCalStart, which
    // serves both as acknowledgement and as request to home again.
    void enter_QuitFault() {
        diagn(".enter_QuitFault()\n");
        setCalState(cal::NotCalibrated);
        run();
    }
    // halt() pairs with the run() on entry. The flag is set on every exit, also when an emergency
    // or a resource change leaves through a parent state.
    void leave_QuitFault() {
        diagn(".leave_QuitFault()\n");
        halt();
        quitFault = true;
    }
    // Sent without a value, like the identification reads. The answer arrives as evRspOk, whose
    // row traces it in action_GetFaultSignal before stGetStopFault sends the next read.
    void enter_GetFaultSignal() {
        diagn(".enter_GetFaultSignal()\n");
        sendSdo({0x301C, 18, 4, {}});
    }
    void enter_GetStopFault() {
        diagn(".enter_GetStopFault()\n");
        sendSdo({0x301F, 7, 2, {}});
    }
    // The fault values are for the trace alone; the table goes on to stResetFault whatever they
    // are.
    void action_GetFaultSignal() { diagn(".action_GetFaultSignal():  Fault Signal: 0x%08lx\n", sdoValue()); }
    void action_GetStopFault() { diagn(".action_GetStopFault():  Fault Nr.: 0x%04x\n", sdoValue()); }
    // The remembered request is used up here. Otherwise a later pass through stTestHomingRequired,
    // for example after a homing error, would start homing again by itself.
    void enter_CalCheck() {
        diagn(".enter_CalCheck()\n");
        quitFault = false;
    }
    // Without switches there is nothing to search for, so stCalCheck goes directly to
    // stCalibrated; in the other modes it starts the homing run.
    bool guard_LimitOff() const { return limitOff; }
    bool guard_QuitFault() const { return quitFault; }

    // Parents matter as much as rows: an event without a row in a substate is left to its parents,
    // which is how evAbort in stHoming or evRscChange in stReady applies during a move. Entering a
    // composite state leads to its initial child, so stReady ends up in stTestReadyToSwitchOn and
    // stCalibrated in stStop.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = motbergerl;
        using St = DriveStates<State>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = formA<St>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,             stRscCntOk,    initial(stChkParam)},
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
            {stOperational,         stReady,       initial(stTestReadyToSwitchOn), &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,            stReady,       leaf,                           &T::trace_state},
            {stTestReadyToSwitchOn, stOperational, leaf,                           &T::enter_TestReadyToSwitchOn},
            {stWaitReadyToSwitchOn, stOperational, leaf,                           &T::trace_state},
            {stSwitchOn,            stOperational, leaf,                           &T::enter_SwitchOn},
            {stWaitSwitchedOn,      stOperational, leaf,                           &T::trace_state},
            {stTestStatus,          stOperational, leaf,                           &T::trace_state},
            {stTestFault,           stOperational},
            {stQStopRelease,        stOperational, leaf,                           &T::enter_QStopRelease},
            {stWaitQStopRelease,    stOperational, leaf,                           &T::trace_state},
            {stTestSwitchOn,        stOperational, leaf,                           &T::trace_state},
            {stHoming,              stOperational, initial(stTestHomingRequired),  &T::trace_state,         &T::trace_state},
            {stQuitFault,           stOperational, leaf,                           &T::enter_QuitFault,     &T::leave_QuitFault},
            {stGetFaultSignal,      stOperational, leaf,                           &T::enter_GetFaultSignal},
            {stGetStopFault,        stOperational, leaf,                           &T::enter_GetStopFault},
            {stResetFault,          stOperational, leaf,                           &T::enter_ResetFault},
            {stWaitResetFault,      stOperational, leaf,                           &T::trace_state},
            {stQStop,               stOperational, leaf,                           &T::enter_QStop},
            {stWaitQStop,           stOperational, leaf,                           &T::trace_state},
            {stTestHomingRequired,  stHoming,      leaf,                           &T::trace_state},
            {stCalCheck,            stHoming,      leaf,                           &T::enter_CalCheck},
            {stCalStart,            stHoming,      leaf,                           &T::enter_CalStart},
            {stWaitCalRun,          stHoming,      leaf,                           &T::enter_run,           &T::leave_halt},
            {stWaitAnsCal,          stHoming,      leaf,                           &T::enter_run,           &T::leave_halt},
            {stNotCalibrated,       stHoming,      leaf,                           &T::enter_NotCalibrated, &T::leave_halt},
            {stCalibrated,          stHoming,      initial(stStop),                &T::enter_Calibrated,    &T::leave_Calibrated},
            {stCalHalt,             stHoming,      leaf,                           &T::enter_CalHalt},
            {stWaitCalHalt,         stHoming,      leaf,                           &T::trace_state},
            {stStop,                stCalibrated,  leaf,                           &T::enter_Stop},
            {stWaitStop,            stCalibrated,  leaf,                           &T::trace_state},
            {stStopped,             stCalibrated,  leaf,                           &T::enter_Stopped,       &T::leave_halt},
            {stGotoRel,             stCalibrated,  leaf,                           &T::enter_GotoRel},
            {stGotoRelToggle,       stCalibrated,  leaf,                           &T::trace_state},
            {stGotoRelChk,          stCalibrated},
            {stGotoAbs,             stCalibrated,  leaf,                           &T::enter_GotoAbs},
            {stGotoAbsToggle,       stCalibrated,  leaf,                           &T::trace_state},
            {stGotoAbsChk,          stCalibrated},
            {stMovingGoto,          stCalibrated,  leaf,                           &T::enter_run,           &T::leave_halt},
            {stRunStart,            stCalibrated,  leaf,                           &T::enter_RunStart},
            {stRunToggle,           stCalibrated,  leaf,                           &T::trace_state},
            {stRunChk,              stCalibrated},
            {stMovingRun,           stCalibrated,  leaf,                           &T::enter_run,           &T::leave_halt},
        }));
        // Rows with the same state and event are alternatives in order, so guarded rows come first
        // and the unguarded one last. Homing must see motion in stWaitCalRun before stWaitAnsCal
        // may take standstill as success; otherwise a status from before the start would count as
        // calibrated. Moves and runs likewise wait for guard_Toggle before they respond and check
        // the outcome, and the goto checks test for an error before the target.
        static constexpr auto transitions = join(resourceRows<T, St>(formA<St>), rowsOf<R>({
            {stInitRsc,             evRspFail,   stFailure},
            {stChkParam,            evTrans,     stPdoAttach,          when(&T::guard_InitOk)},
            {stChkParam,            evTrans,     stInitEnd},
            {stPdoAttach,           evRspOk,     stRcvEnable},
            {stRcvEnable,           evRspOk,     stConfigUnit,         then(&T::action_ConfigInit)},
            {stConfigUnit,          evRspOk,     stUnitInfo,           when(&T::guard_ConfigReady), then(&T::action_ConfigInit)},
            {stConfigUnit,          evRspOk,     stConfigUnit},
            {stUnitInfo,            evRspOk,     stPrintInfo},
            {stPrintInfo,           evTrans,     stPdoInit,            when(&T::guard_ConfigReady)},
            {stPrintInfo,           evTrans,     stUnitInfo},
            {stPdoInit,             evRspOk,     stInitEnd},
            {stInitEnd,             evTrans,     stReady,              when(&T::guard_InitOk), leaving(stInitRsc)},
            {stInitEnd,             evTrans,     stFailure,            leaving(stInitRsc)},
            {stFailure,             evRscChange, stInitRsc},
            {stReady,               evRscChange, stMotorDisable},
            {stReady,               evRspFail,   stFailure},
            {stMotorDisable,        evRspOk,     stInitRsc,            then(&T::close_rsc)},
            {stMotorDisable,        evRspFail,   stFailure,            then(&T::close_rsc)},
            {stOperational,         evEmcError,  stEmcError},
            {stEmcError,            evTrans,     stOperational},
            {stTestReadyToSwitchOn, evTrans,     stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stTestReadyToSwitchOn, evTrans,     stWaitReadyToSwitchOn},
            {stWaitReadyToSwitchOn, evStatus,    stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stSwitchOn,            evRspOk,     stTestStatus,         when(&T::guard_OperationEn)},
            {stSwitchOn,            evRspOk,     stWaitSwitchedOn},
            {stWaitSwitchedOn,      evStatus,    stTestStatus,         when(&T::guard_OperationEn)},
            {stTestStatus,          evTrans,     stTestFault,          when(&T::guard_Fault)},
            {stTestStatus,          evTrans,     stHoming,             when(&T::guard_FaultExt)},
            {stTestStatus,          evTrans,     stQStopRelease,       when(&T::guard_QStop)},
            {stTestStatus,          evTrans,     stHoming},
            {stTestFault,           evTrans,     stGetFaultSignal,     when(&T::guard_HomingNotRequired)},
            {stTestFault,           evTrans,     stQuitFault},
            {stQStopRelease,        evRspOk,     stTestSwitchOn,       when(&T::guard_FaultExt)},
            {stQStopRelease,        evRspOk,     stWaitQStopRelease},
            {stWaitQStopRelease,    evStatus,    stTestSwitchOn},
            {stTestSwitchOn,        evTrans,     stTestStatus,         when(&T::guard_OperationEn)},
            {stTestSwitchOn,        evTrans,     stSwitchOn,           when(&T::guard_ReadyToSwitchOn)},
            {stTestSwitchOn,        evTrans,     stWaitReadyToSwitchOn},
            {stHoming,              evQStop,     stQStopRelease},
            {stHoming,              evAbort,     stQStop},
            {stHoming,              evError,     stGetFaultSignal,     when(&T::guard_HomingNotRequired)},
            {stHoming,              evError,     stQuitFault},
            {stQuitFault,           evCalStart,  stGetFaultSignal},
            {stGetFaultSignal,      evRspOk,     stGetStopFault,       then(&T::action_GetFaultSignal)},
            {stGetStopFault,        evRspOk,     stResetFault,         then(&T::action_GetStopFault)},
            {stResetFault,          evRspOk,     stWaitResetFault,     when(&T::guard_Fault)},
            {stResetFault,          evRspOk,     stTestSwitchOn,       when(&T::guard_ReadyToSwitchOn)},
            {stResetFault,          evRspOk,     stWaitResetFault},
            {stWaitResetFault,      evStatus,    stWaitResetFault,     when(&T::guard_Fault)},
            {stWaitResetFault,      evStatus,    stTestSwitchOn,       when(&T::guard_ReadyToSwitchOn)},
            {stQStop,               evRspOk,     stWaitQStop},
            {stWaitQStop,           evStatus,    stQStopRelease,       when(&T::guard_StandStill)},
            {stTestHomingRequired,  evTrans,     stCalibrated,         when(&T::guard_HomingNotRequired)},
            {stTestHomingRequired,  evTrans,     stNotCalibrated,      when(&T::guard_FaultExt)},
            {stTestHomingRequired,  evTrans,     stCalibrated,         when(&T::guard_RefOk)},
            {stTestHomingRequired,  evTrans,     stCalCheck,           when(&T::guard_QuitFault)},
            {stTestHomingRequired,  evTrans,     stNotCalibrated},
            {stCalCheck,            evTrans,     stCalibrated,         when(&T::guard_LimitOff)},
            {stCalCheck,            evTrans,     stCalStart},
            {stCalStart,            evRspOk,     stWaitCalRun},
            {stWaitCalRun,          evStatus,    stWaitAnsCal,         when(&T::guard_Moving)},
            {stWaitAnsCal,          evStatus,    internal,             when(&T::guard_Moving)},
            {stWaitAnsCal,          evStatus,    stTestHomingRequired, when(&T::guard_Error)},
            {stWaitAnsCal,          evStatus,    stCalibrated},
            {stNotCalibrated,       evCalStart,  stCalCheck},
            {stCalibrated,          evCalLost,   stTestHomingRequired},
            {stCalibrated,          evCalStart,  stCalHalt,            when(&T::guard_Moving)},
            {stCalibrated,          evCalStart,  stCalCheck},
            {stCalibrated,          evShift,     stCalibrated},
            {stCalHalt,             evRspOk,     stWaitCalHalt},
            {stWaitCalHalt,         evStatus,    stCalCheck,           when(&T::guard_StandStill)},
            {stStop,                evRspOk,     stWaitStop},
            {stWaitStop,            evStatus,    stWaitStop,           when(&T::guard_NotToggle)},
            {stWaitStop,            evStatus,    stStopped,            when(&T::guard_StandStill)},
            {stStopped,             evRun,       stStopped,            when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stStopped,             evRun,       stRunStart},
            {stStopped,             evGotoAbs,   stGotoAbs},
            {stStopped,             evGotoRel,   stGotoRel},
            {stGotoRel,             evRspOk,     stGotoRelToggle},
            {stGotoRelToggle,       evStatus,    stGotoRelChk,         when(&T::guard_Toggle), then(&T::action_Respond)},
            {stGotoRelChk,          evTrans,     stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stGotoRelChk,          evTrans,     stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stGotoRelChk,          evTrans,     stMovingGoto},
            {stMovingGoto,          evStatus,    stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stMovingGoto,          evStatus,    stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stMovingGoto,          evGotoAbs,   stGotoAbs},
            {stMovingGoto,          evGotoRel,   stGotoRel},
            {stMovingGoto,          evStop,      stStop},
            {stGotoAbs,             evRspOk,     stGotoAbsToggle},
            {stGotoAbsToggle,       evStatus,    stGotoAbsChk,         when(&T::guard_Toggle), then(&T::action_Respond)},
            {stGotoAbsChk,          evTrans,     stStopped,            when(&T::guard_Error), then(&T::action_Goto_Fault)},
            {stGotoAbsChk,          evTrans,     stStopped,            when(&T::guard_TargetReached), then(&T::action_Goto_Ok)},
            {stGotoAbsChk,          evTrans,     stMovingGoto},
            {stRunStart,            evRspOk,     stRunToggle},
            {stRunToggle,           evStatus,    stRunChk,             when(&T::guard_Toggle), then(&T::action_Respond)},
            {stRunChk,              evTrans,     stStopped,            when(&T::guard_StandStill)},
            {stRunChk,              evTrans,     stMovingRun},
            {stMovingRun,           evStatus,    stStopped,            when(&T::guard_StandStill)},
            {stMovingRun,           evRun,       stStop,               when(&T::guard_SpeedNull), then(&T::action_Respond)},
            {stMovingRun,           evRun,       stRunStart},
            {stMovingRun,           evStop,      stStop},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// A const object at namespace scope has internal linkage unless it was declared extern before, so
// the declaration in classes.hpp must stay visible here for the module's class list to link to it.
const vorn::ApplClass class_motbergerl = vorn::applclass<motbergerl>("motbergerl");
