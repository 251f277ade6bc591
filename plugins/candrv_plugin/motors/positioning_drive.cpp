/*
 * Drives one positioning axis. Requests on the two ports are checked, stored in `nomSpeed` and
 * `nomPos` and turned into state machine events; the entry actions then send the control PDO
 * through `MotSetCtrlword`. Incoming status PDOs refresh `driveStat`, `modeStat` and `actPos`,
 * notify the clients and raise the events that move the state machine on. The toggle bit ties both
 * directions together: a motion command sends the inverse of the bit last received, and guards
 * compare later status with it. Values must be stored before the event is raised, because the
 * entry actions read only the stored ones.
 */
#include "plugins/candrv_plugin/motors/positioning_drive.hpp"

namespace canmotor {

namespace {

// Writes the low `size` bytes of `value`, lowest first: 0x1234 with at = 2 and size = 2 gives
// bytes[2] = 0x34 and bytes[3] = 0x12. The caller keeps at + size within the eight bytes of the
// PDO.
void putLittleEndian(candata& bytes, std::size_t at, std::uint32_t value, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
        bytes[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

} // namespace

// Builds the PDO from zero each time, so bytes that a command does not set go out as 0. Motion
// commands leave `driveControl_` alone and so repeat the last drive command in byte 0: after
// Enable, a goto still carries 2 there.
void PositioningDrive::MotSetCtrlword(Command command) {
    diagn(".MotSetCtrlword()\n");
    const bool module = variant_ == Variant::Module;
    // Flips bit 7 of the last mode byte: 0x80 received gives 0, and 0 gives 0x80. Until the drive
    // returns the new bit, `guard_NotToggle` holds, which tells an old status from the answer to
    // this command.
    const auto inverted = static_cast<std::uint8_t>((modeStat & status::Toggle) ^ status::Toggle);
    candata bytes{};
    const auto motion = [&](std::uint8_t mode) {
        toggle = inverted;
        bytes[1] = static_cast<std::uint8_t>(toggle | mode);
    };
    switch (command) {
    case Command::None:
    case Command::Disable:
    case Command::Enable:
    case Command::QuickStop:
    case Command::Release: {
        // Indexed by the command number: QuickStop is 3 and gives 6, Release is 5 and gives 8.
        // Entry 4 only fills the gap of Stop, which has its own case.
        static constexpr std::uint8_t control[] = {0, 1, 2, 6, 0, 8};
        driveControl_ = control[static_cast<int>(command)];
        toggle = module ? inverted : static_cast<std::uint8_t>(modeStat & status::Toggle);
        bytes[1] = module ? 0 : toggle;
        break;
    }
    case Command::Stop:
        // A stop is a relative move whose speed and distance bytes stay 0.
        motion(mode::Relative);
        diagn(".MotSetCtrlword()  STOP  dir: %d\n", runDir);
        break;
    case Command::Homing:
        motion(mode::Homing);
        bytes[2] = homingMethod();
        break;
    case Command::Run: {
        const std::uint16_t speed = speedValue(nomSpeed);
        const auto [negativeEnd, positiveEnd] = runEnds();
        // `nomSpeed` has the user's sign while the run ends are internal: a factor of -2 and a
        // speed of 0.5 give -1, so the run heads for the negative end.
        const int direction = scale().internalDirection(nomSpeed);
        // A zero factor cannot be configured; a zero speed goes to 0 and keeps the direction.
        double target = 0;
        if (direction > 0) {
            target = positiveEnd;
            runDir = 1;
        } else if (direction < 0) {
            target = negativeEnd;
            runDir = -1;
        }
        std::int32_t position = increments(target);
        std::uint8_t runMode = posRng() != 0 ? mode::Absolute : mode::RunNoRange;
        // `speed` is the converted value, so a fraction that `speedValue` turns into 0 counts as a
        // zero speed too.
        if (module && (posRng() == 0 || speed == 0))
            runMode = mode::ModuleRun;
        if (module && speed == 0)
            position = 0;
        motion(runMode);
        putLittleEndian(bytes, 2, speed, 2);
        // The cast keeps the two's complement pattern: -2 goes out as FE FF FF FF.
        putLittleEndian(bytes, 4, static_cast<std::uint32_t>(position), 4);
        diagn(".MotSetCtrlword()  RUN  dir: %d  pos: %ld  speed: %d\n", runDir, position, speed);
        break;
    }
    case Command::GotoRel:
    case Command::GotoAbs: {
        const bool relative = command == Command::GotoRel;
        const std::uint16_t speed = speedValue(nomSpeed);
        // `nomPos` is already the distance or the absolute target, so one conversion serves both;
        // only the mode byte tells the drive which it is.
        const std::int32_t position = increments(nomPos);
        motion(relative ? mode::Relative : mode::Absolute);
        putLittleEndian(bytes, 2, speed, 2);
        putLittleEndian(bytes, 4, static_cast<std::uint32_t>(position), 4);
        actSpeed = nomSpeed;
        if (relative)
            diagn(".MotSetCtrlword()  REL  offset: %ld  speed: %d\n", position, speed);
        else
            diagn(".MotSetCtrlword()  ABS  pos: %ld  speed: %d\n", position, speed);
        break;
    }
    }
    bytes[0] = driveControl_;
    CANopen.pdo_write(pdoNumber(), bytes);
}

void PositioningDrive::sendSdo(const canbus::SdoItem& item) {
    // Emptied first, so that `sdoValue()` cannot return bytes of an earlier read when this one
    // brings none.
    sdoBuf.clear();
    CANopen.perform(item, &sdoBuf);
}

// Uses at most four bytes. A shorter reply leaves the upper bytes 0, and an empty buffer gives 0.
std::uint32_t PositioningDrive::sdoValue() const {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < sdoBuf.size() && i < 4; ++i)
        value |= static_cast<std::uint32_t>(sdoBuf[i]) << (8 * i);
    return value;
}

void PositioningDrive::setCalState(std::int16_t state) {
    if (state == calState)
        return;
    // Stored before the callback, so a client that asks for the state from there gets the new one.
    // An unchanged state is not announced.
    calState = state;
    CalPort.cbState();
}

void PositioningDrive::action_Respond() {
    diagn(".action_Respond()\n");
    if (!request.owed())
        return;
    diagn(".action_Respond() done\n");
    request.respond(0);
}

void PositioningDrive::action_Goto_Ok() {
    diagn(".action_Goto_Ok()\n");
    request.done();
}

void PositioningDrive::action_Goto_Fault() {
    diagn(".action_Goto_Fault()\n");
    request.fault();
}

void PositioningDrive::enter_PdoAttach() {
    diagn(".enter_PdoAttach()\n");
    CANopen.attach({pdoNumber()});
}

void PositioningDrive::enter_RcvEnable() {
    diagn(".enter_RcvEnable()\n");
    CANopen.enableReception();
}

void PositioningDrive::enter_PdoInit() {
    diagn(".enter_PdoInit()\n");
    MotSetCtrlword(Command::None);
}

void PositioningDrive::enter_MotorDisable() {
    diagn(".enter_MotorDisable()\n");
    MotSetCtrlword(Command::Disable);
}

void PositioningDrive::close_rsc() {
    diagn(variant_ == Variant::Module ? ".close_rsc\n" : ".action_close_rsc\n");
    CANopen.abort();
    // Makes `guard_InitOk` fail until an initialisation sets the flag again.
    initOk = false;
}

void PositioningDrive::action_ConfigInit() {
    diagn(".action_ConfigInit()\n");
    step = 0;
    configReady = false;
}

void PositioningDrive::enter_Calibrated() {
    diagn(".enter_Calibrated()\n");
    CtrlPort.open();
    setCalState(cal::Calibrated);
}

void PositioningDrive::leave_Calibrated() {
    diagn(".leave_Calibrated()\n");
    // A request that the closing port overtakes is refused, and a goto under way ends with cbFault.
    request.drop();
    CtrlPort.close();
}

void PositioningDrive::enter_Stopped() {
    diagn(".enter_Stopped()\n");
    run();
    request.clear();
}

void PositioningDrive::leave_halt() {
    trace_state();
    halt();
}

void PositioningDrive::enter_run() {
    trace_state();
    run();
}

void PositioningDrive::enter_SwitchOn() {
    diagn(".enter_SwitchOn()\n");
    MotSetCtrlword(Command::Enable);
}

void PositioningDrive::enter_QStop() {
    diagn(".enter_QStop()\n");
    MotSetCtrlword(Command::QuickStop);
}

void PositioningDrive::enter_QStopRelease() {
    diagn(".enter_QStopRelease():   GetError: %x\n", sdoValue());
    MotSetCtrlword(Command::Release);
}

void PositioningDrive::enter_ResetFault() {
    diagn(".enter_ResetFault()\n");
    MotSetCtrlword(Command::Release);
}

void PositioningDrive::enter_CalStart() {
    diagn(".enter_CalStart()\n");
    // `CalPort_detach` and `CalPort_abort` raise evAbort only in this state, so it is set before
    // homing is commanded.
    setCalState(cal::Running);
    MotSetCtrlword(Command::Homing);
}

void PositioningDrive::enter_CalHalt() {
    diagn(".enter_CalHalt()\n");
    MotSetCtrlword(Command::Stop);
}

void PositioningDrive::enter_Stop() {
    diagn(".enter_Stop()\n");
    MotSetCtrlword(Command::Stop);
}

void PositioningDrive::enter_GotoRel() {
    diagn(".enter_GotoRel()\n");
    MotSetCtrlword(Command::GotoRel);
}

void PositioningDrive::enter_GotoAbs() {
    diagn(".enter_GotoAbs()\n");
    MotSetCtrlword(Command::GotoAbs);
}

void PositioningDrive::enter_RunStart() {
    diagn(".enter_RunStart()\n");
    MotSetCtrlword(Command::Run);
}

void PositioningDrive::enter_NotCalibrated() {
    diagn(".enter_NotCalibrated()\n");
    setCalState(cal::NotCalibrated);
    run();
}

void PositioningDrive::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    CalPort.close();
}

void PositioningDrive::trace_state() {
    diagn(".%s()\n", stateName());
}

void PositioningDrive::CalPort_detach(const vorn::cltpctxt&) {
    diagn(".CalPort_detach\n");
    if (calState == cal::Running)
        fsm_event(evAbort);
}

void PositioningDrive::CalPort_abort(const vorn::cltpctxt&) {
    diagn(".CalPort_abort\n");
    if (calState == cal::Running)
        fsm_event(evAbort);
}

// The answer 0 says that the start was passed on, not how the calibration ended; that shows in
// `calState` and its callback.
void PositioningDrive::CalPort_start(const vorn::cltpctxt& client) {
    diagn(".CalPort_start\n");
    fsm_event(evCalStart);
    client.respond(0);
}

void PositioningDrive::CalPort_stop(const vorn::cltpctxt& client) {
    diagn(".CalPort_stop\n");
    fsm_event(evAbort);
    client.respond(0);
}

void PositioningDrive::CtrlPort_detach(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_detach\n");
    // Only the client whose request is held stops the axis by leaving; another one must not
    // disturb the move.
    if (!request.is(client))
        return;
    request.clear();
    fsm_event(evStop);
}

void PositioningDrive::CtrlPort_abort(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_abort\n");
    if (!request.is(client))
        return;
    request.clear();
    fsm_event(evStop);
}

vorn::Dpair PositioningDrive::CtrlPort_getPosRange() const {
    return scale().userRange(min, max);
}

bool PositioningDrive::CtrlPort_getMove() const {
    diagn(".guard_Moving()  %d\n", !standStill());
    return !standStill();
}

// Answers -1 itself, so on false the caller must return without a second answer. `target` is
// internal, like `min` and `max`, and both ends are allowed. A run in motion blocks a goto, while
// a goto in motion may be replaced by the next one.
bool PositioningDrive::gotoAllowed(const vorn::cltpctxt& client, double target, double speed) {
    if (!withinRange(target, min, max) || !validGotoSpeed(speed) || (!standStill() && runActive)) {
        client.respond(-1);
        return false;
    }
    return true;
}

void PositioningDrive::CtrlPort_gotorel(const vorn::cltpctxt& client, double offset, double speed) {
    diagn(".CtrlPort_gotorel offset=%f speed=%f\n", offset, speed);
    // A distance takes the factor but not the scale's offset: factor -2, a request of 5 and actPos
    // 100 give a distance of -10 and a target of 90 to check.
    const double distance = scale().factor * offset;
    if (!gotoAllowed(client, actPos + distance, speed))
        return;
    // The sign follows the user's side, before the factor is applied; a request of 0 counts as
    // negative.
    const double direction = offset > 0 ? 1 : -1;
    nomSpeed = direction * speed;
    nomPos = distance;
    diagn(".CtrlPort_gotorel offset=%f speed=%f dir=%f NomSpeed=%f NomPos=%f\n", offset, speed, direction, nomSpeed,
          nomPos);
    request.take(client, true);
    runActive = false;
    fsm_event(evGotoRel);
}

void PositioningDrive::CtrlPort_gotoabs(const vorn::cltpctxt& client, double position, double speed) {
    diagn(".CtrlPort_gotoabs pos=%f speed=%f\n", position, speed);
    // An absolute target needs a valid reference; `CtrlPort_gotorel` works without this check.
    if (!guard_RefOk())
        return client.respond(-1);
    const UserScale userScale = scale();
    const double target = userScale.internal(position);
    if (!gotoAllowed(client, target, speed))
        return;
    const double direction = position > userScale.user(actPos) ? 1 : -1;
    nomSpeed = direction * speed;
    nomPos = target;
    diagn(".CtrlPort_gotoabs pos=%f speed=%f dir=%f NomSpeed=%f NomPos=%f\n", position, speed, direction, nomSpeed,
          nomPos);
    request.take(client, true);
    runActive = false;
    fsm_event(evGotoAbs);
}

void PositioningDrive::CtrlPort_run(const vorn::cltpctxt& client, double speed) {
    const int direction = scale().internalDirection(speed) < 0 ? -1 : speed == 0 ? 0 : 1;
    diagn(".CtrlPort_run speed=%f dir=%d aktpos=%f min=%f max=%f\n", speed, direction, actPos, min, max);
    if (!validRunSpeed(speed) || (!standStill() && !runActive))
        return client.respond(-1);
    // A run further outwards from the end of the range is answered 0 and raises no event: with
    // factor 1, max 100 and actPos 100, a speed of 0.3 ends here while -0.3 runs. If `posRng()` is
    // 0, there is no end to test.
    if (posRng() != 0 && speed != 0 && ((direction < 0 && actPos <= min) || (direction > 0 && actPos >= max))) {
        diagn(".... at trav end\n");
        return client.respond(0);
    }
    nomSpeed = speed;
    request.take(client, false);
    runActive = true;
    fsm_event(evRun);
}

void PositioningDrive::CtrlPort_stop(const vorn::cltpctxt& client) {
    diagn(".CtrlPort_stop\n");
    request.takeOver(client);
    fsm_event(evStop);
    // Answered here at once, without waiting for the axis to stand still.
    client.respond(0);
}

void PositioningDrive::CANopen_cbPdoReceive(const icanopen::Received& record) {
    const candata& d = record.Data;
    diagn(".CANopen_cbPdoReceive: %02x %02x %02x %02x %02x %02x %02x %02x\n", d[0], d[1], d[2], d[3], d[4], d[5], d[6],
          d[7]);
    // The old values serve to detect changes below, so they must be read before the new status
    // overwrites them.
    const int oldState = stateNumber();
    const std::uint16_t oldDrive = driveStat;
    const std::uint8_t oldMode = modeStat;
    driveStat = static_cast<std::uint16_t>(d[0] | d[1] << 8);
    modeStat = d[2];
    if ((oldDrive ^ driveStat) & status::StandStill)
        CtrlPort.cbMove();
    const double oldPos = actPos;
    // The top byte is made unsigned before the shift, since as an int it could reach the sign bit.
    // Bytes FE FF FF FF give -2.
    const auto received = static_cast<std::int32_t>(d[4] | d[5] << 8 | d[6] << 16 | std::uint32_t(d[7]) << 24);
    actPos = internalOf(received);
    if (oldState == status::OperationEnabled) {
        diagn(".CANopen_cbPdoReceive()  STATEM_OPERATION_EN\n");
        // Only a change out of state 6 counts. State 7 raises evQStop, 9 and 0 to 5 raise evError;
        // 8 raises neither, although `guard_Fault` already holds for it.
        const int now = stateNumber();
        if (now == status::QuickStopActive) {
            diagn(".CANopen_cbPdoReceive()  evQStop\n");
            fsm_event(evQStop);
        } else if (now == 9 || now < status::OperationEnabled) {
            diagn(".CANopen_cbPdoReceive()  evError\n");
            fsm_event(evError);
        }
    }
    if (actPos != oldPos)
        CtrlPort.cbPosition();
    if (variant_ == Variant::Module)
        diagn(".CANopen_cbPdoReceive()  DriveStat: %x  ModeStat: %x  Pos: %f\n", driveStat, modeStat, actPos);
    else
        diagn(".CANopen_cbPdoReceive()  DriveStat: %x  ModeStat: %x  Pos: %f (%ld)\n", driveStat, modeStat, actPos,
              received);
    // Raised for every status PDO, changed or not, and after all fields are stored, so that the
    // guards, the toggle comparison among them, see the new status.
    fsm_event(evStatus);
    // Reacts to the falling edge only: 0x20 before and 0x00 now raises evCalLost once, provided
    // the class watches the bit and requires homing.
    if (watchesReference() && (oldMode & status::RefValid) && !(modeStat & status::RefValid) && homReq())
        fsm_event(evCalLost);
}

} // namespace canmotor
