/*
 * Builds the start-up configuration of the trigger control unit and runs the state machine that
 * sends it, then the commands. Attribute rows become sets of sensors, cameras and test cameras;
 * buildConfig turns the attributes and the first two sets into an ordered list of SDO writes, and
 * a configuration state sends one entry per visit. In operation a command goes out as one PDO and
 * is finished once both the transport and the unit have answered. Then moreToSend prepares a
 * further link or respond answers the client, and stCheckAbort sends what an abort still has to
 * undo before the driver is idle.
 */
#include "plugins/trigger_plugin/tcu/tcutrigdrv.hpp"

#include "platform/vorn/fsm/tables.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/trigger_plugin/classes.hpp"

namespace tcu {

// Picks the one field that the code needs. Signed fields are cast, not clamped, so an offset of -5
// goes out as 0xFFFFFFFB. The unit id is no part of this value; it travels in step.
std::uint32_t Command::value() const {
    switch (code) {
    case Cmd::PosAbs:
    case Cmd::GateSetPos:
    case Cmd::SetZeroPos: return std::uint32_t(position);
    case Cmd::PosRel: return std::uint32_t(offset);
    case Cmd::TestOn: return std::uint32_t(frequency);
    case Cmd::GateSetWidth:
    case Cmd::GateShiftWidth:
    case Cmd::FindWidth: return std::uint32_t(width);
    case Cmd::GateShiftShift:
    case Cmd::FindShift: return std::uint32_t(shift);
    case Cmd::FindOverlap: return std::uint32_t(overlap);
    // A 64-bit value does not fit the four bytes and takes two commands: a start of 0x100000005
    // gives 5 here and 1 for the high half.
    case Cmd::FormatAdjLow: return std::uint32_t(start);
    case Cmd::FormatAdjHigh: return std::uint32_t(start >> 32);
    case Cmd::OutpEnable: return enable ? 1 : 0;
    case Cmd::CaptureOn: return std::uint16_t(source);
    case Cmd::DelayPosLow: return std::uint32_t(delayPos);
    case Cmd::DelayPosHigh: return std::uint32_t(delayPos >> 32);
    // On mask 0x0003 and off mask 0x0004 give 0x00040003. Without the cast the mask would be
    // promoted to a signed int and its bit 15 shifted into the sign.
    case Cmd::DelayMasks: return onMask | std::uint32_t(offMask) << 16;
    default: return 0;
    }
}

// Marks sets as stale and leaves the rebuilding to enter_stInitDataObjs.
void tcutrigdrv::attr_postupd() {
    if (TriggerSyncList.changed())
        sensors.valid = false;
    if (CtrlCamTracks.changed())
        cameras.valid = false;
    if (TestCamNames.changed())
        testCameras.valid = false;
    // The lists follow every update, also one that does not start the unit anew.
    buildLists();
}

// Runs for each attribute update and again on entry to stRscReady, so both lists are emptied
// first; otherwise the names would pile up.
void tcutrigdrv::buildLists() {
    cptSrcList.clear();
    for (std::size_t row = 0; row < TrigInpAssign->size(); ++row)
        cptSrcList.push_back(TrigInpAssign->get(row, Named::Name));
    outList.clear();
    for (std::size_t row = 0; row < DelayOutpAssign->size(); ++row)
        outList.push_back(DelayOutpAssign->get(row, Named::Name));
}

void tcutrigdrv::enter_stRscReady() {
    outpEnable = 0;
    encStartCnt = 0;
    buildLists();
}

// Marks all three sets as stale even if no attribute changed, so the next start builds them
// afresh.
void tcutrigdrv::leave_stRscReady() {
    scpCANopen.abort();
    sensors.valid = cameras.valid = testCameras.valid = false;
}

// A create method that gives up leaves valid false. The dataValid guard then refuses stPdoAttach
// and the machine goes to stFailure.
void tcutrigdrv::enter_stInitDataObjs() {
    if (!sensors.valid)
        createSensors();
    if (!cameras.valid)
        createCameras();
    if (!testCameras.valid)
        createTestCameras();
}

// A skipped row is traced and does not fail the start; a refused add does, because the method
// returns before valid is set. buildConfig relies on the check of sensorBase here, as it
// dereferences the result for each sensor of the set.
void tcutrigdrv::createSensors() {
    sensors.clear();
    const Mrcrd& rows = *TriggerSyncList;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const Str function = rows.get(row, TriggerSync::Function);
        const std::int16_t id = rows.get(row, TriggerSync::SensId);
        // The unit has objects for sensors 0 to 6 only.
        if (!rows.get(row, TriggerSync::Activ) || function == *SelfAdjFctName || !sensorBase(id)) {
            diagn(".tcutrigdrv_create_syncdata()  Function=%s\tid=%d\t INACTIVE\n", function, id);
            continue;
        }
        if (!sensors.add(id, function,
                         {.encId = rows.get(row, TriggerSync::EncId),
                          .input = rows.get(row, TriggerSync::Input),
                          .polarity = rows.get(row, TriggerSync::Polarity)}))
            return;
    }
    sensors.fillNames([](const auto&) { return true; });
    sensors.valid = true;
}

void tcutrigdrv::createCameras() {
    cameras.clear();
    const Mrcrd& rows = *CtrlCamTracks;
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const Str name = rows.get(row, Named::Name);
        const std::int16_t id = rows.get(row, Named::Id);
        // Keeps cameras without objects out of the set, which buildConfig needs in order to
        // dereference cameraBase unchecked.
        if (!cameraBase(id)) {
            diagn(".tcutrigdrv_create_ctrldata()  Name=%s\tid=%d\t INACTIVE\n", name, id);
            continue;
        }
        if (!cameras.add(id, name, {.outId = rows.get(row, Named::OutId)}))
            return;
    }
    cameras.fillNames([](const auto&) { return true; });
    cameras.valid = true;
}

// No base is looked up, since buildConfig writes nothing for test cameras; prepareAbort sends
// their id as the step of TestOff.
void tcutrigdrv::createTestCameras() {
    testCameras.clear();
    const Mrcrd& rows = *TestCamNames;
    for (std::size_t row = 0; row < rows.size(); ++row)
        if (!testCameras.add(rows.get(row, Named::Id), rows.get(row, Named::Name), {}))
            return;
    testCameras.fillNames([](const auto&) { return true; });
    testCameras.valid = true;
}

// The command PDO is not in this list, as the driver writes it itself with pdo_write.
void tcutrigdrv::enter_stPdoAttach() {
    scpCANopen.attach({pdo::Speed, pdo::State, pdo::Notification});
}

void tcutrigdrv::enter_stRcvEnable() {
    scpCANopen.enableReception();
}

// The entries must stand in the order in which the transitions walk the phases, those of one phase
// side by side, because nextIs looks a single entry ahead. The list has to be complete before
// stDeactivateTcu is entered, which sends entry 0.
void tcutrigdrv::buildConfig() {
    using canbus::SdoItem;
    const auto u = [](auto value) { return std::uint32_t(value); };
    // Object 0x2100 gets 0 first and 1 last, so the values change while the unit is deactivated.
    // FormatInc is sent less one: 1000 goes out as 999.
    config = {
        {stDeactivateTcu, SdoItem{0x2100, 0, 1, 0}},
        {stSetGenConfVal, {0x2101, 0, 2, 0}},
        {stSetGenConfVal, {0x2102, 0, 2, 0}},
        {stSetGenConfVal, {0x2105, 0, 2, u(*EncDir)}},
        {stSetGenConfVal, {0x2106, 0, 2, u(*SimuFrq)}},
        {stSetGenConfVal, {0x2104, 0, 1, u(*EncoderSimu ? 1 : 0)}},
        {stSetGenConfVal, {0x2116, 0, 2, u(*PsrEnaInp)}},
        {stSetEncConfVal, {0x2200, 0, 2, u(*SyncMode)}},
        {stSetEncConfVal, {0x2201, 0, 4, u(*DigitInc)}},
        {stSetEncConfVal, {0x2202, 0, 2, u(digitisingMode(*DigitMult, *DigitDiv))}},
        {stSetEncConfVal, {0x2203, 0, 2, u(*EncDir)}},
        {stSetEncConfVal, {0x2204, 0, 2, u(*RotPrintCnt)}},
        {stSetEncConfVal, {0x2205, 0, 2, u(*RotDigitCnt)}},
        {stSetEncConfVal, {0x2206, 0, 4, u(*FormatInc - 1)}},
        {stSetEncConfVal, {0x2207, 0, 4, standstillValue(*FormatInc, *StdstllSpeedFrq)}},
        {stSetEncConfVal, {0x2208, 0, 4, standstillValue(*FormatInc, *StdstllHystFrq)}},
    };
    // Each camera adds three entries, the one to base itself last. Without cameras the phase is
    // empty and the machine steps from stSetEncConfVal to stSetDlyConfVal.
    for (const auto& [id, camera] : cameras.units) {
        const std::uint16_t base = *cameraBase(id);
        config.push_back({stSetTrgOutConfVal, {std::uint16_t(base + 1), 0, 2, u(camera.fields.outId)}});
        config.push_back({stSetTrgOutConfVal, {std::uint16_t(base + 2), 0, 2, 0}});
        config.push_back({stSetTrgOutConfVal, {base, 0, 1, 1}});
    }
    // An output without a row is written as -1, so it does not keep what an earlier configuration
    // gave it. If two rows name the same output, the later one wins.
    std::array<std::int32_t, 16> delayMap;
    delayMap.fill(-1);
    for (std::size_t row = 0; row < DelayOutpAssign->size(); ++row)
        if (const std::int16_t output = DelayOutpAssign->get(row, Named::Output); output >= 0 && output < 16)
            delayMap[output] = DelayOutpAssign->get(row, Named::TCUoutput);
    // The sub-index counts from 1: output 0 goes to sub-index 1, output 15 to 16. These entries
    // exist even without rows, so the last way into stSetDlyConfVal needs no guard.
    for (std::size_t output = 0; output < delayMap.size(); ++output)
        config.push_back({stSetDlyConfVal, {0x2132, std::uint8_t(output + 1), 4, u(delayMap[output])}});
    config.push_back({stSetDlyConfVal, {0x2131, 0, 4, u(*DelayPulseDuration)}});
    config.push_back({stSetDlyConfVal, {0x2130, 0, 2, u(*DelaySignalMode)}});
    for (const auto& [id, sensor] : sensors.units) {
        const std::uint16_t base = *sensorBase(id);
        const Str& function = sensor.name;
        // The first match decides: if FrmFctName and GatFctName held the same name, the sensor
        // would get 1, not 2. A function that matches none of the four is still configured, with
        // code 0.
        const std::uint32_t code = function == *FrmFctName   ? 1
                                   : function == *GatFctName ? 2
                                   : function == *AmrFctName ? 4
                                   : function == *PsrFctName ? 8
                                                             : 0;
        config.push_back({stSetSensConfVal, {std::uint16_t(base + 1), 0, 2, code}});
        config.push_back({stSetSensConfVal, {std::uint16_t(base + 2), 0, 2, u(sensor.fields.encId)}});
        config.push_back({stSetSensConfVal, {std::uint16_t(base + 3), 0, 2, u(sensor.fields.input)}});
        config.push_back({stSetSensConfVal, {std::uint16_t(base + 4), 0, 2, u(sensor.fields.polarity)}});
    }
    // Nothing may follow this entry, as no nextConfig runs after the activation.
    config.push_back({stActivateTcu, {0x2100, 0, 1, 1}});
    configStep = 0;
}

// Entry method of the configuration states. The transition has already moved configStep, and a
// state that leads to itself is entered again for its next entry. The answer comes back later as
// an event.
void tcutrigdrv::writeConfig() {
    const canbus::SdoItem& item = config.at(configStep).item;
    diagn(".tcutrigdrv_sdo_write() 0x%04x.%d = %d\n", item.index, item.subIndex, std::int32_t(*item.value));
    scpCANopen.perform(item, nullptr);
}

// Forgets earlier reports before the activation is written. Done afterwards, this could wipe out a
// report that the unit sends at once, and stWaitInit would wait for it in vain.
void tcutrigdrv::enter_stActivateTcu() {
    received = 0;
    sensors.clearReceived();
    cameras.clearReceived();
    testCameras.clearReceived();
    writeConfig();
}

// The reports may all have come while the activation still awaited its answer, so the check is
// made here too and not left to reception alone.
void tcutrigdrv::enter_stWaitInit() {
    waitInit = true;
    checkInit();
}

// Sets the command cycle and the reported values back, so the next stOperational starts without a
// half-finished command or old readings.
void tcutrigdrv::leave_stOperational() {
    svrp_close();
    command = {};
    expected.reset();
    acknowledged = false;
    requester.reset();
    chainNames.clear();
    abortActive = false;
    received = 0;
    moveState = 0;
    speed = acceleration = 0;
    formatClock = 0;
    zeroPos = 0;
    posOverrun = 0;
    // The clients stay followers; just the record of what they switched on goes, as the unit is
    // configured anew before stOperational returns.
    for (auto& [context, client] : sensors.followers)
        client.switchedOn.clear();
    clearAbortMarks();
}

// What the response is compared with is set before the PDO is written, since the response may come
// first. The toggle changes with each command and so tells this response from that of the command
// before.
void tcutrigdrv::enter_stSend() {
    toggle ^= toggleBit;
    expected = expectedResponse(command.code, command.step, toggle);
    acknowledged = false;
    status = 0;
    const candata pdo = commandPdo(command.code, command.step, command.value(), toggle);
    diagn(".enter_stSend() cmd=%d step=%d value=%d toggle=0x%04x\n", std::int16_t(command.code), command.step,
          std::int32_t(command.value()), toggle);
    if (scpCANopen.pdo_write(pdo::Command, pdo) < 0)
        fsm_event(evRspFail);
}

void tcutrigdrv::enter_stWaitTcuRsp() {
    // The unit may have acknowledged before the transport's answer came.
    if (acknowledged)
        fsm_event(evTcuRsp);
}

// A guard with side effects: on true the next command stands ready and stSend sends it. It must
// run once per response, since each call steps the chain or takes the next abort mark. On false
// the following row of the table calls respond.
bool tcutrigdrv::moreToSend() {
    acknowledged = false;
    if (abortActive) {
        if (abortPending()) {
            prepareAbort();
            return true;
        }
        abortActive = false;
        return false;
    }
    // A chain ends early when its client is gone or a link has failed.
    if (!requester || status != 0)
        return false;
    if (command.code == Cmd::SyncOn || command.code == Cmd::SyncOff) {
        // The increment comes first because the name at chainIndex has just been sent. With three
        // names, 1 and 2 follow and 3 ends the chain.
        if (++chainIndex >= chainNames.size())
            return false;
        const Str& name = chainNames[chainIndex];
        Sensors::U* sensor = sensors.byName(name);
        if (!sensor) {
            status = -1;
            return false;
        }
        command.step = std::uint16_t(sensor->id);
        if (Sensors::F* client = sensors.follower(*requester)) {
            // Erased before it is added, so a name switched on twice is held once. The record is
            // made before the unit has answered.
            std::erase(client->switchedOn, name);
            if (command.code == Cmd::SyncOn)
                client->switchedOn.push_back(name);
        }
        return true;
    }
    // The values of the further links are already in command; a new code is enough, as value()
    // picks the field by it.
    const Cmd next = nextLink(command.code);
    if (next == Cmd::None)
        return false;
    command.code = next;
    return true;
}

// Publishes a change before the client gets its answer. It also runs after abort commands, where
// requester is empty and nobody is answered.
void tcutrigdrv::respond() {
    // Enabling an output that is already enabled gets its answer but no callback.
    if (status == 0 && command.code == Cmd::OutpEnable && (outpEnable != 0) != command.enable) {
        outpEnable = command.enable ? 1 : 0;
        spLineCam.cbOutpEnable();
    }
    if (status == 0 && command.code == Cmd::ResetLineCnt)
        spTrgDelay.cbPosReset();
    diagn(".tcutrigdrv_respond() cmd=%d status=%d\n", std::int16_t(command.code), status);
    if (requester)
        requester->respond(status == 0 ? 0 : -1);
    requester.reset();
    expected.reset();
}

// Has to name the same sources as prepareAbort; one known just here would make that method send an
// empty command.
bool tcutrigdrv::abortPending() {
    return sensors.firstDue() || testCameras.firstDue() || cancelSearch == AbortMark::Due || delayClearDue;
}

// Takes one item per call and marks it, so the next call moves on. With two sensors and the delay
// clear due, successive calls give SyncOff, SyncOff and DelayClear.
void tcutrigdrv::prepareAbort() {
    abortActive = true;
    requester.reset();
    command = {};
    if (Sensors::U* sensor = sensors.firstDue()) {
        sensor->abort = AbortMark::Sent;
        command = {.code = Cmd::SyncOff, .step = std::uint16_t(sensor->id)};
    } else if (TestCameras::U* camera = testCameras.firstDue()) {
        camera->abort = AbortMark::Sent;
        command = {.code = Cmd::TestOff, .step = std::uint16_t(camera->id)};
    } else if (cancelSearch == AbortMark::Due) {
        cancelSearch = AbortMark::Sent;
        command = {.code = Cmd::CancelFind};
    } else if (delayClearDue) {
        delayClearDue = false;
        command = {.code = Cmd::DelayClear};
    }
    diagn(".tcutrigdrv_prepare_abort() cmd=%d step=%d\n", std::int16_t(command.code), command.step);
}

// On the way to stIdle the abortPending guard has just been refused, so nothing due is lost. On
// leaving stOperational, due marks are dropped as well.
void tcutrigdrv::clearAbortMarks() {
    sensors.clearMarks();
    testCameras.clearMarks();
    cancelSearch = AbortMark::None;
    delayClearDue = false;
    abortActive = false;
}

// A state row gives the parent, the initial substate or leaf, and the entry and exit methods. An
// event without a row in a substate falls to the parent, so one row of stInitRsc handles evRspFail
// for the whole configuration.
vorn::Tables tcutrigdrv::tables() {
    using namespace vorn::rows;
    using T = tcutrigdrv;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady,         top,           initial(stInitRsc), &T::enter_stRscReady,     &T::leave_stRscReady},
        {stInitRsc,          stRscReady,    initial(stInitDataObjs)},
        {stInitDataObjs,     stInitRsc,     leaf,               &T::enter_stInitDataObjs},
        {stPdoAttach,        stInitRsc,     leaf,               &T::enter_stPdoAttach},
        {stRcvEnable,        stInitRsc,     leaf,               &T::enter_stRcvEnable},
        {stDeactivateTcu,    stInitRsc,     leaf,               &T::writeConfig},
        {stSetGenConfVal,    stInitRsc,     leaf,               &T::writeConfig},
        {stSetEncConfVal,    stInitRsc,     leaf,               &T::writeConfig},
        {stSetTrgOutConfVal, stInitRsc,     leaf,               &T::writeConfig},
        {stSetDlyConfVal,    stInitRsc,     leaf,               &T::writeConfig},
        {stSetSensConfVal,   stInitRsc,     leaf,               &T::writeConfig},
        {stActivateTcu,      stInitRsc,     leaf,               &T::enter_stActivateTcu},
        {stWaitInit,         stInitRsc,     leaf,               &T::enter_stWaitInit,     &T::leave_stWaitInit},
        {stOperational,      stRscReady,    initial(stIdle),    &T::svrp_open,            &T::leave_stOperational},
        {stIdle,             stOperational, leaf,               &T::run,                  &T::halt},
        {stSend,             stOperational, leaf,               &T::enter_stSend},
        {stWaitTcuRsp,       stOperational, leaf,               &T::enter_stWaitTcuRsp},
        {stCheckAbort,       stOperational},
        {stFailure,          stRscReady},
        {stEmcError,         stRscReady,    leaf,               traceEntry,               traceExit},
    };
    // Rows of one state and event are tried from top to bottom, so a guarded row has to stand
    // above the unguarded one. In stSetEncConfVal, evRspOk leads to another encoder entry, else to
    // the cameras, else to the delay outputs.
    static constexpr Transition<T, State> transitions[] = {
        {stIni,              evTrans,      stRscReady,         when(&T::rsc_check)},
        {stIni,              evTrans,      stRscFault},
        {stRscFault,         evRscReady,   stRscReady},
        {stRscReady,         evRscFault,   stRscFault},
        {stRscReady,         evRscChange,  stInitRsc,          then(&T::abortCan)},
        {stInitRsc,          evRspFail,    stFailure,          then(&T::abortCan)},
        {stInitRsc,          evEmcError,   stEmcError},
        {stInitDataObjs,     evTrans,      stPdoAttach,        when(&T::dataValid)},
        {stInitDataObjs,     evTrans,      stFailure},
        {stPdoAttach,        evRspOk,      stRcvEnable},
        {stRcvEnable,        evRspOk,      stDeactivateTcu,    then(&T::buildConfig)},
        {stDeactivateTcu,    evRspOk,      stSetGenConfVal,    then(&T::nextConfig)},
        {stSetGenConfVal,    evRspOk,      stSetGenConfVal,    when(&T::nextIs<stSetGenConfVal>),    then(&T::nextConfig)},
        {stSetGenConfVal,    evRspOk,      stSetEncConfVal,    then(&T::nextConfig)},
        {stSetEncConfVal,    evRspOk,      stSetEncConfVal,    when(&T::nextIs<stSetEncConfVal>),    then(&T::nextConfig)},
        {stSetEncConfVal,    evRspOk,      stSetTrgOutConfVal, when(&T::nextIs<stSetTrgOutConfVal>), then(&T::nextConfig)},
        {stSetEncConfVal,    evRspOk,      stSetDlyConfVal,    then(&T::nextConfig)},
        {stSetTrgOutConfVal, evRspOk,      stSetTrgOutConfVal, when(&T::nextIs<stSetTrgOutConfVal>), then(&T::nextConfig)},
        {stSetTrgOutConfVal, evRspOk,      stSetDlyConfVal,    then(&T::nextConfig)},
        {stSetDlyConfVal,    evRspOk,      stSetDlyConfVal,    when(&T::nextIs<stSetDlyConfVal>),    then(&T::nextConfig)},
        {stSetDlyConfVal,    evRspOk,      stSetSensConfVal,   when(&T::nextIs<stSetSensConfVal>),   then(&T::nextConfig)},
        {stSetDlyConfVal,    evRspOk,      stActivateTcu,      then(&T::nextConfig)},
        {stSetSensConfVal,   evRspOk,      stSetSensConfVal,   when(&T::nextIs<stSetSensConfVal>),   then(&T::nextConfig)},
        {stSetSensConfVal,   evRspOk,      stActivateTcu,      then(&T::nextConfig)},
        {stActivateTcu,      evRspOk,      stWaitInit,         then(&T::resetToggle)},
        {stWaitInit,         evInitReady,  stOperational},
        {stEmcError,         evEmcRecover, stInitRsc,          then(&T::abortCan)},
        {stOperational,      evRspFail,    stFailure,          then(&T::abortCan)},
        {stOperational,      evEmcError,   stEmcError},
        {stIdle,             evSend,       stSend},
        {stIdle,             evAbort,      stSend,             when(&T::abortPending), then(&T::prepareAbort)},
        {stSend,             evRspOk,      stWaitTcuRsp},
        {stWaitTcuRsp,       evTcuRsp,     stSend,             when(&T::moreToSend)},
        {stWaitTcuRsp,       evTcuRsp,     stCheckAbort,       then(&T::respond)},
        {stCheckAbort,       evTrans,      stSend,             when(&T::abortPending), then(&T::prepareAbort)},
        {stCheckAbort,       evTrans,      stIdle,             then(&T::clearAbortMarks)},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace tcu

// A const object at namespace scope has internal linkage in C++ unless a declaration seen earlier
// says extern.
const vorn::ApplClass class_tcutrigdrv = vorn::applclass<tcu::tcutrigdrv>("tcutrigdrv");
