// What the positioning drives `motbergerl` and `motmm` share: a CANopen axis behind an 8-byte control PDO and an
// 8-byte status PDO with a toggle handshake, served as an `imotor` on `CtrlPort` and an `icalibrate` on `CalPort`.
// This base holds the ports, the status word and its guards, the control commands, the request checks and the
// answers; each class gives its attributes, its conversions and its state tables.
#pragma once

#include "ifaces/vistral_ifc/icalibrate.hpp"
#include "platform/vorn/interfaces/imotor.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/candrv_plugin/motors/motor_request.hpp"
#include "plugins/candrv_plugin/motors/user_scale.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <span>

namespace canmotor {

/// The events of both drives.
enum DriveEvent {
    evRspOk,
    evRspFail,
    evEmcError,
    evEmcRecover,
    evAbort,
    evError,
    evQStop,
    evCalStart,
    evCalLost,
    evRun,
    evGotoAbs,
    evGotoRel,
    evStop,
    evShift,
    evStatus
};

/// The ten commands of the control PDO.
enum class Command : std::uint8_t {
    None = 0,
    Disable = 1,
    Enable = 2,
    QuickStop = 3,
    Stop = 4,
    Release = 5, ///< fault reset, quick-stop release
    Homing = 6,
    Run = 7,
    GotoRel = 8,
    GotoAbs = 9
};

/// Calibration states served by `icalibrate`.
namespace cal {
inline constexpr std::int16_t Calibrated = 0;
inline constexpr std::int16_t NotCalibrated = 1;
inline constexpr std::int16_t Running = 2;
} // namespace cal

/// Bits of the status PDO.
namespace status {
inline constexpr std::uint16_t StateMask = 0x000F; ///< drive state number
inline constexpr std::uint16_t FaultExt = 1u << 6;
inline constexpr std::uint16_t TargetReached = 1u << 13;
inline constexpr std::uint16_t StandStill = 1u << 14;
inline constexpr std::uint16_t Error = 1u << 15;
inline constexpr std::uint8_t RefValid = 1u << 5; ///< of the mode byte
inline constexpr std::uint8_t ModeError = 1u << 6;
inline constexpr std::uint8_t Toggle = 0x80;
inline constexpr int OperationEnabled = 6;
inline constexpr int QuickStopActive = 7;
} // namespace status

/// Motion modes of control byte 1.
namespace mode {
inline constexpr std::uint8_t Absolute = 0x03;
inline constexpr std::uint8_t Relative = 0x13;
inline constexpr std::uint8_t Homing = 0x12;
inline constexpr std::uint8_t RunNoRange = 0x04;
inline constexpr std::uint8_t ModuleRun = 0x23;
} // namespace mode

class PositioningDrive : public vorn::applobjct {
public:
    // The guards and actions of the initialisation, which each drive's table names.
    bool guard_InitOk() const { return initOk; }
    bool guard_ConfigReady() const { return configReady; }
    void action_ConfigInit();
    void close_rsc();
    void enter_ChkParam() { checkParameters(); }
    void enter_ConfigUnit() { configureNext(); }
    void enter_UnitInfo() { identifyNext(); }
    void enter_PrintInfo() { printIdentity(); }
    void enter_PdoAttach();
    void enter_RcvEnable();
    void enter_PdoInit();
    void enter_MotorDisable();
    void trace_state();

protected:
    /// What sets the two drives apart in the control PDO.
    enum class Variant { Drive, Module };

    explicit PositioningDrive(Variant variant) : variant_(variant) {}

    Port<icalibrate::Server> CalPort{this,
                                     "CalPort",
                                     {.detach = on(&PositioningDrive::CalPort_detach),
                                      .abort = on(&PositioningDrive::CalPort_abort),
                                      .getState = [this] { return calState; },
                                      .start = on(&PositioningDrive::CalPort_start),
                                      .stop = on(&PositioningDrive::CalPort_stop)}};
    Port<imotor::Server> CtrlPort{this,
                                  "CtrlPort",
                                  {.detach = on(&PositioningDrive::CtrlPort_detach),
                                   .abort = on(&PositioningDrive::CtrlPort_abort),
                                   .getConstraints = [] { return imotor::Constraints::Limited; },
                                   .getPosRange = on(&PositioningDrive::CtrlPort_getPosRange),
                                   .getSpeedMax = [this] { return maxSpeed(); },
                                   .getMove = on(&PositioningDrive::CtrlPort_getMove),
                                   .getPosition = [this] { return scale().user(actPos); },
                                   .getSpeed = [this] { return actSpeed; },
                                   .run = on(&PositioningDrive::CtrlPort_run),
                                   .gotoabs = on(&PositioningDrive::CtrlPort_gotoabs),
                                   .gotorel = on(&PositioningDrive::CtrlPort_gotorel),
                                   .stop = on(&PositioningDrive::CtrlPort_stop)}};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = on(&PositioningDrive::CANopen_cbPdoReceive),
                                   .emergency = on(&PositioningDrive::CANopen_cbEmcReceive)}};

    // The class's own steps of the initialisation: the parameter check, the next configuration write, the next
    // identification read, and the trace of what it read.
    virtual void checkParameters() = 0;
    virtual void configureNext() = 0;
    virtual void identifyNext() = 0;
    virtual void printIdentity() = 0;

    // The class's attributes and conversions.
    virtual UserScale scale() const = 0;
    virtual double posRng() const = 0;
    virtual bool homReq() const = 0;
    virtual double maxSpeed() const = 0;
    virtual std::uint16_t pdoNumber() const = 0;
    /// The drive's increments of an internal position or distance, and back.
    virtual std::int32_t increments(double internal) const = 0;
    virtual double internalOf(std::int32_t increments) const = 0;
    /// The unsigned speed value of a signed speed fraction.
    virtual std::uint16_t speedValue(double fraction) const = 0;
    /// Byte 2 of the homing command.
    virtual std::uint8_t homingMethod() const { return 0; }
    /// The ends of a run, internal units: {negative end, positive end}.
    virtual std::pair<double, double> runEnds() const = 0;
    virtual void CANopen_cbEmcReceive(const canbus::Emergency& emergency) = 0;
    /// Whether the fall of the reference bit raises evCalLost.
    virtual bool watchesReference() const { return false; }

    // Guards of the status.
    int stateNumber() const { return driveStat & status::StateMask; }
    bool guard_ReadyToSwitchOn() const { return traceGuard(".guard_ReadyToSwitchOn()  %d\n", stateNumber() > 3); }
    bool guard_OperationEn() const { return traceGuard(".guard_OperationEn()  %d\n", stateNumber() > 5); }
    bool guard_QStop() const { return traceGuard(".guard_QStop()  %d\n", stateNumber() == status::QuickStopActive); }
    bool guard_Fault() const { return traceGuard(".guard_Fault()  %d\n", stateNumber() > 7); }
    bool guard_FaultExt() const { return traceGuard(".guard_FaultExt()  %d\n", (driveStat & status::FaultExt) != 0); }
    bool standStill() const { return (driveStat & status::StandStill) != 0; }
    bool guard_StandStill() const { return traceGuard(".guard_StandStill()  %d\n", standStill()); }
    bool guard_Moving() const { return traceGuard(".guard_Moving()  %d\n", !standStill()); }
    bool guard_TargetReached() const {
        constexpr std::uint16_t reached = status::TargetReached | status::StandStill;
        return traceGuard(".guard_TargetReached()  %d\n", (driveStat & reached) == reached);
    }
    bool guard_Error() const {
        return traceGuard(".guard_Error()  %d\n",
                          (driveStat & status::Error) != 0 || (modeStat & status::ModeError) != 0);
    }
    bool refOk() const { return (modeStat & status::RefValid) != 0; }
    bool guard_RefOk() const { return traceGuard(".guard_RefOk()  %d\n", refOk()); }
    bool guard_Toggle() const { return traceGuard(".guard_Toggle()  %d\n", (modeStat & status::Toggle) == toggle); }
    bool guard_NotToggle() const {
        return traceGuard(".guard_NotToggle()  %d\n", (modeStat & status::Toggle) != toggle);
    }
    bool guard_HomingNotRequired() const { return traceGuard(".guard_HomingNotRequired()  %d\n", !homReq()); }
    bool guard_SpeedNull() const {
        diagn(".guard_SpeedNull()  %f\n", nomSpeed);
        return nomSpeed > -0.001 && nomSpeed < 0.001;
    }

    // Actions shared by both state machines.
    void MotSetCtrlword(Command command);
    void sendSdo(const canbus::SdoItem& item);
    /// The last SDO read, least significant byte first.
    std::uint32_t sdoValue() const;
    void setCalState(std::int16_t state);
    void action_Respond();
    void action_Goto_Ok();
    void action_Goto_Fault();
    void enter_Calibrated();
    void leave_Calibrated();
    void enter_Stopped();
    void leave_halt();
    void enter_run();
    void enter_SwitchOn();
    void enter_QStop();
    void enter_QStopRelease();
    void enter_ResetFault();
    void enter_CalStart();
    void enter_CalHalt();
    void enter_Stop();
    void enter_GotoRel();
    void enter_GotoAbs();
    void enter_RunStart();
    void enter_NotCalibrated();
    void leave_stOperational();

    bool initOk = false;
    std::uint16_t step = 0;
    bool configReady = false;
    bool runActive = false;
    std::uint16_t driveStat = 0;
    std::uint8_t modeStat = 0;
    std::uint8_t toggle = 0; ///< 0 or 0x80, expected back in bit 7 of the mode byte
    std::int16_t runDir = 1;
    std::int16_t calState = cal::NotCalibrated;
    double actSpeed = 0;
    double nomSpeed = 0; ///< signed fraction of the maximum speed
    double actPos = 0;   ///< internal units
    double nomPos = 0;   ///< internal units: the absolute target, or the distance of a relative move
    double min = 0;      ///< internal range
    double max = 0;
    MotorRequest request{CtrlPort};
    vorn::mdata sdoBuf;

private:
    bool traceGuard(const char* format, bool result) const {
        diagn(format, result);
        return result;
    }

    void CalPort_detach(const vorn::cltpctxt& client);
    void CalPort_abort(const vorn::cltpctxt& client);
    void CalPort_start(const vorn::cltpctxt& client);
    void CalPort_stop(const vorn::cltpctxt& client);
    void CtrlPort_detach(const vorn::cltpctxt& client);
    void CtrlPort_abort(const vorn::cltpctxt& client);
    vorn::Dpair CtrlPort_getPosRange() const;
    bool CtrlPort_getMove() const;
    void CtrlPort_run(const vorn::cltpctxt& client, double speed);
    void CtrlPort_gotoabs(const vorn::cltpctxt& client, double position, double speed);
    void CtrlPort_gotorel(const vorn::cltpctxt& client, double offset, double speed);
    void CtrlPort_stop(const vorn::cltpctxt& client);
    void CANopen_cbPdoReceive(const icanopen::Received& record);
    /// Refuses a goto to `target` (internal) at `speed`; true when it may go.
    bool gotoAllowed(const vorn::cltpctxt& client, double target, double speed);

    Variant variant_;
    std::uint8_t driveControl_ = 0; ///< byte 0 as the last drive command set it
};

/// The states that both drives list in their tables: their initialisation, the drive's device state machine, homing
/// and the moves.
enum DriveState {
    stChkParam,
    stConfigUnit,
    stUnitInfo,
    stPrintInfo,
    stPdoInit,
    stInitEnd,
    stMotorDisable,
    stTestReadyToSwitchOn,
    stWaitReadyToSwitchOn,
    stSwitchOn,
    stWaitSwitchedOn,
    stTestStatus,
    stQStopRelease,
    stWaitQStopRelease,
    stTestSwitchOn,
    stResetFault,
    stWaitResetFault,
    stQStop,
    stWaitQStop,
    stTestHomingRequired,
    stCalStart,
    stWaitCalRun,
    stWaitAnsCal,
    stNotCalibrated,
    stCalibrated,
    stCalHalt,
    stWaitCalHalt,
    stStop,
    stWaitStop,
    stStopped,
    stGotoRel,
    stGotoRelToggle,
    stGotoAbs,
    stGotoAbsToggle,
    stMovingGoto,
    stRunStart,
    stRunToggle,
    stMovingRun
};

/// The state type of a drive whose own enumeration `Own` adds to the common states and those of `DriveState`.
template <class Own>
struct DriveStates : vorn::rows::StateOf<canbus::prelude::Common, DriveState, Own> {
    using vorn::rows::StateOf<canbus::prelude::Common, DriveState, Own>::StateOf;
    using enum canbus::prelude::Common;
    using enum DriveState;
};

} // namespace canmotor
