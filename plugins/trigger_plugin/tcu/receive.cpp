// What the unit sends: the speed, state and notification PDOs, and its emergency messages.
#include "plugins/trigger_plugin/tcu/tcutrigdrv.hpp"

namespace tcu {

// Each PDO ends in checkInit(), since any of them may bring the last value that start-up waits
// for.
void tcutrigdrv::scpCANopen_cbPdoReceive(const icanopen::Received& record) {
    const candata& d = record.Data;
    diagn(".scpCANopen_cbPdoReceive()  %d: %02x %02x %02x %02x %02x %02x %02x %02x\n", record.Pdo, d[0], d[1], d[2],
          d[3], d[4], d[5], d[6], d[7]);
    if (record.Pdo == pdo::Speed)
        speedPdo(d);
    else if (record.Pdo == pdo::State)
        statePdo(d);
    else if (record.Pdo == pdo::Notification)
        notificationPdo(d);
    checkInit();
}

void tcutrigdrv::speedPdo(const candata& data) {
    // Hundredths of an increment per second (and per second squared).
    speed = std::int32_t(u32(data, 0)) / 100.0;
    // The cast to signed comes before the division, so that falling values keep their sign:
    // 0xFFFFFF9C is read as -100 and gives -1.0.
    acceleration = std::int32_t(u32(data, 4)) / 100.0;
    received |= gotSpeed;
    spTrgEnc.cbSpeedAcc();
}

void tcutrigdrv::statePdo(const candata& data) {
    const std::uint16_t word = u16(data, 0);
    const auto move = std::int16_t(u16(data, 2));
    const std::uint32_t clock = u32(data, 4);
    // A new move state also reports speed and acceleration, because spTrgEnc_getSpeedAcc() answers
    // zeros while the move state is 0 and so changes with it.
    if (move != moveState) {
        moveState = move;
        spTrgEnc.cbMoveState();
        spTrgEnc.cbSpeedAcc();
    }
    received |= gotMove;
    // The first clock value counts as received even when it equals the stored one, but the
    // callback is made only for a real change.
    if (clock != formatClock || !(received & gotClock)) {
        const bool changed = clock != formatClock;
        formatClock = clock;
        if (changed)
            spTrgEnc.cbFormatClock();
    }
    received |= gotClock;
    // Only the response to the command in progress passes. Once it is taken, expected is empty, so
    // later state PDOs that repeat the same word stop here.
    if (!expected || !acknowledges(word, *expected))
        return;
    // The response may arrive while the machine is still in stSend. It is then only recorded in
    // acknowledged and status, and evTcuRsp is raised only in stWaitTcuRsp.
    if (!fsm_in(stSend) && !fsm_in(stWaitTcuRsp))
        return;
    status = std::int16_t(word & 3);
    expected.reset();
    acknowledged = true;
    if (fsm_in(stWaitTcuRsp))
        fsm_event(evTcuRsp);
}

void tcutrigdrv::notificationPdo(const candata& data) {
    const std::uint16_t id = u16(data, 0);
    const std::uint16_t unit = u16(data, 2);
    const std::uint32_t value = u32(data, 4);
    switch (id) {
    case notify::SyncState: return syncState(unit, value);
    case notify::Position: return position(unit, value);
    case notify::TestState: return testState(unit, value);
    case notify::SearchDone: return spTrgSync.cbDone();
    case notify::SearchFailed: return spTrgSync.cbFault();
    case notify::ZeroPos:
        zeroPos = value;
        received |= gotZeroPos;
        return spTrgSync.cbZeroPos();
    case notify::LineCountLow: lineCntLow = value; return;
    // The 64-bit count is put together when the high half arrives, so the low half must come
    // first. A low half of 5 followed by a high half of 1 gives 4294967301.
    case notify::LineCountHigh: cptLineCnt = (std::uint64_t(value) << 32) + lineCntLow; return spLineCam.cbCptLineCnt();
    case notify::EncStartCount: encStartCnt = value; return spLineCam.cbEncStartCnt();
    case notify::PosOverrun: posOverrun = value; return spTrgDelay.cbPosOverrun();
    default: return;
    }
}

void tcutrigdrv::syncState(std::uint16_t id, std::uint32_t value) {
    Sensors::U* sensor = sensors.units.find(std::int16_t(id));
    const auto state = std::int16_t(value & 0xFFFF);
    diagn(".tcutrigdrv_notify() TCU_NOTIFY_ID_SYNCSTATE id=%d state=%d\n", id, state);
    // Repeated states are dropped, but the first one passes even if it equals the initial value,
    // so that the sensor is marked as received.
    if (!sensor || (sensor->received && sensor->fields.state == state))
        return;
    sensor->fields.state = state;
    sensor->received = true;
    for (Sensors::F* client : sensor->followers.members())
        spTrgSync.cbSyncState(client->context, {sensor->name, true, state});
}

void tcutrigdrv::position(std::uint16_t id, std::uint32_t value) {
    Cameras::U* camera = cameras.units.find(std::int16_t(id));
    diagn(".tcutrigdrv_notify() TCU_NOTIFY_ID_POSITION id=%d pos=%d\n", id, value);
    if (!camera || (camera->received && camera->fields.position == std::int32_t(value)))
        return;
    camera->fields.position = std::int32_t(value);
    // The sequence number grows with each accepted position, the first included, and repeats leave
    // it unchanged.
    ++camera->fields.sequence;
    camera->received = true;
    // The stored fields are updated before this call, because the callback copies them into each
    // follower's record and only then informs the client.
    Cameras::tellFollowers(*camera, [&](itrgctrl::Status& record, const cltpctxt& client) {
        record = {camera->name, value, camera->fields.sequence};
        spTrgCtrl.cbPosition(client);
    });
}

void tcutrigdrv::testState(std::uint16_t id, std::uint32_t value) {
    TestCameras::U* camera = testCameras.units.find(std::int16_t(id));
    // Any value other than zero counts as state 1.
    const std::int16_t state = value != 0 ? 1 : 0;
    diagn(".tcutrigdrv_notify() TCU_NOTIFY_ID_TESTSTATE id=%d state=%d\n", id, state);
    if (!camera || (camera->received && camera->fields.state == state))
        return;
    camera->fields.state = state;
    camera->received = true;
    TestCameras::tellFollowers(*camera, [&](itesttrg::Status& record, const cltpctxt& client) {
        record = {camera->name, state};
        spTrgTest.cbState(client);
    });
}

void tcutrigdrv::checkInit() {
    // The zero position is not among the needed values, so start-up can finish without it.
    constexpr unsigned needed = gotSpeed | gotMove | gotClock;
    // Does nothing unless waitInit is set. The event needs the three flags and a first
    // notification for the sensors, cameras and test cameras.
    if (waitInit && (received & needed) == needed && sensors.allReceived() && cameras.allReceived() &&
        testCameras.allReceived())
        fsm_event(evInitReady);
}

void tcutrigdrv::scpCANopen_cbEmcReceive(const canbus::Emergency& emergency) {
    diagn(".scpCANopen_cbEmcReceive()  %x   %d\n", emergency.code, emergency.errorRegister);
    // Only two kinds reach the state machine: code 0x5000 with a first specific byte of 1, and
    // code 0 with a zero error register.
    switch (classify(emergency.code, emergency.errorRegister, emergency.more[0])) {
    case Emergency::Error: return fsm_event(evEmcError);
    case Emergency::Recovery: return fsm_event(evEmcRecover);
    case Emergency::Other: return;
    }
}

} // namespace tcu
