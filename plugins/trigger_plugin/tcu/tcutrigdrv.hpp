// The driver of the trigger control unit, split by subject: the configuration and state machine
// (tcutrigdrv.cpp), the requests of its six server ports (requests.cpp) and what the unit sends (receive.cpp).
#pragma once

#include "ifaces/trigger_ifc/iencoder.hpp"
#include "ifaces/trigger_ifc/ilinecam.hpp"
#include "ifaces/trigger_ifc/itesttrg.hpp"
#include "ifaces/trigger_ifc/itrgctrl.hpp"
#include "ifaces/trigger_ifc/itrgdelay.hpp"
#include "ifaces/trigger_ifc/itrgsync.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/trigger_plugin/tcu/messages.hpp"
#include "plugins/trigger_plugin/tcu/units.hpp"

#include <optional>

namespace tcu {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Mstr;
using vorn::Str;

namespace TriggerSync {
// These constants serve both the column list of the attribute and the readers of its rows, which
// keeps the two in step. The text is the column's name, the template argument the type of its
// value.
constexpr vorn::Field<Str> Function{"Function"};
constexpr vorn::Field<std::int16_t> SensId{"SensId"};
constexpr vorn::Field<bool> Activ{"Activ"};
// buildConfig writes this column to the sensor's base + 2, the input to base + 3 and the polarity
// to base + 4.
constexpr vorn::Field<std::int16_t> EncId{"EncId"};
constexpr vorn::Field<std::int16_t> Input{"Input"};
constexpr vorn::Field<std::int16_t> Polarity{"Polarity"};
} // namespace TriggerSync

namespace Named {
// Shared by four attributes that each use some of the columns: CtrlCamTracks takes Name, Id and
// OutId, while DelayOutpAssign takes Name, Output and TCUoutput.
constexpr vorn::Field<Str> Name{"Name"};
constexpr vorn::Field<std::int16_t> Id{"Id"};
constexpr vorn::Field<std::int16_t> OutId{"OutId"};
// From 0 to 15; buildConfig skips a row outside this range. The sub-index of object 0x2132 is this
// number plus one.
constexpr vorn::Field<std::int16_t> Output{"Output"};
constexpr vorn::Field<std::int32_t> TCUoutput{"TCUoutput"};
} // namespace Named

// What the set keeps for a sensor besides its id and name. The first three fields come from the
// attribute row; state starts at 0, as createSensors does not set it.
struct SensorFields {
    std::int16_t encId = 0;
    std::int16_t input = 0;
    std::int16_t polarity = 0;
    std::int16_t state = 0; ///< the unit's synchronisation state, passed through
};
// createCameras fills in outId alone, so position and sequence start at 0 whenever the set is
// rebuilt.
struct CameraFields {
    std::int16_t outId = 0;
    std::int32_t position = 0;
    std::int32_t sequence = 0;
};
struct TestFields {
    std::int16_t state = 0; ///< 1 while the test trigger is on
};

using Sensors = UnitSet<SensorFields, itrgsync::SyncState>;
using Cameras = UnitSet<CameraFields, itrgctrl::Status>;
using TestCameras = UnitSet<TestFields, itesttrg::Status>;

/// The command in progress and the values of its links.
struct Command {
    // Command is an aggregate, so assigning {} or a list with just code and step sets the other
    // fields to 0. prepareAbort uses this to leave no value of an earlier request behind.
    Cmd code = Cmd::None;
    std::uint16_t step = 0; ///< the unit id
    // Signed, but value() passes on the bits: 3000000000, held here as -1294967296, goes out as
    // 3000000000.
    std::int32_t position = 0;
    std::int32_t offset = 0;
    std::int32_t width = 0;
    std::int32_t shift = 0;
    std::int32_t overlap = 0;
    // With this scale 2.5 Hz is 25000, and the largest frequency that fits is about 214748 Hz.
    std::int32_t frequency = 0; ///< Hz x 10000
    std::uint64_t start = 0;    ///< of a format adjustment
    std::uint64_t delayPos = 0;
    std::uint16_t onMask = 0;
    std::uint16_t offMask = 0;
    std::int16_t source = 0;
    // respond compares it with outpEnable after the unit has answered, so it must keep its value
    // until then.
    bool enable = false;

    /// Bytes 4-7 of the command PDO.
    std::uint32_t value() const;
};

/// One SDO write of the configuration, and the state that sends it.
template <class State>
struct ConfigWrite {
    // nextIs compares it to decide whether the current state is entered again or left, so it has
    // to name the state in which the entry is reached.
    State phase;
    canbus::SdoItem item;
};

/// Drives the trigger control unit over CANopen: configures it from the attributes, keeps the encoder values that it
/// reports and serves them, the trigger positions, the synchronisation, the test triggers, the line camera and the
/// delayed outputs. Each request that needs the unit is one command of the command PDO, or a chain of them; only one
/// is in progress, and the framework holds the others until the driver is idle again.
class tcutrigdrv : public vorn::applobjct {
public:
    // The states from stInitDataObjs to stWaitInit are substates of stInitRsc, those from stIdle
    // to stCheckAbort of stOperational; the parents handle failures and emergencies for them.
    // stFailure has no transition of its own and is left through its parent stRscReady, on
    // evRscChange or evRscFault.
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stInitRsc,
        stInitDataObjs,
        stPdoAttach,
        stRcvEnable,
        stDeactivateTcu,
        stSetGenConfVal,
        stSetEncConfVal,
        // Passed over if the set of cameras is empty, as stSetSensConfVal is without sensors.
        stSetTrgOutConfVal,
        stSetDlyConfVal,
        stSetSensConfVal,
        stActivateTcu,
        stWaitInit,
        stOperational,
        stIdle,
        stSend,
        stWaitTcuRsp,
        // Waits for nothing from outside: evTrans leads on to the next abort command or to stIdle.
        stCheckAbort,
        stFailure,
        stEmcError,
    };
    // evRspOk and evRspFail tell how the transport fared, evTcuRsp that the unit itself has
    // responded. A command needs both answers, and stSend and stWaitTcuRsp await them one after
    // the other.
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evInitReady, evSend, evTcuRsp, evAbort };

private:
    // Encoder flags of what the unit has reported since its activation.
    static constexpr unsigned gotSpeed = 1, gotMove = 2, gotClock = 4, gotZeroPos = 8;

    // The getters answer from fields and attributes, without a command to the unit.
    Port<iencoder::Server> spTrgEnc{this,
                                    "spTrgEnc",
                                    {.getResolution = [this] { return std::uint32_t(*FormatInc); },
                                     .getMoveState = [this] { return moveState; },
                                     .getFormatClock = [this] { return formatClock; },
                                     .getSpeedAcc = on(&tcutrigdrv::spTrgEnc_getSpeedAcc)}};
    // attachackn enters the client in the set of cameras. pos_adj and both flash sequence requests
    // are refused with -1 at once, so their callers still get an answer.
    Port<itrgctrl::Server> spTrgCtrl{
        this,
        "spTrgCtrl",
        {.attachackn = [this](const cltpctxt& client) { cameras.join(client); },
         .detach = on(&tcutrigdrv::spTrgCtrl_detach),
         .abort = on(&tcutrigdrv::spTrgCtrl_abort),
         .getResolution = [this] { return std::uint32_t(*FormatInc); },
         .getCamlist = [this] { return cameras.names; },
         .register_ = on(&tcutrigdrv::spTrgCtrl_register),
         .unregister = on(&tcutrigdrv::spTrgCtrl_unregister),
         .attach = on(&tcutrigdrv::spTrgCtrl_attach),
         .pos_abs = on(&tcutrigdrv::spTrgCtrl_pos_abs),
         .pos_rel = on(&tcutrigdrv::spTrgCtrl_pos_rel),
         .pos_adj = [](const cltpctxt& client, const Str&, double) { client.respond(-1); },
         .pos_query = on(&tcutrigdrv::spTrgCtrl_pos_query),
         .flashseq_start = [](const cltpctxt& client, const Str&, std::int32_t) { client.respond(-1); },
         .flashseq_abort = [](const cltpctxt& client) { client.respond(-1); }}};
    // The client joins the sensors here, and moreToSend looks it up there to record the functions
    // it switched on. getSyncList hands out the names that createSensors collected, so skipped
    // rows do not appear in it.
    Port<itrgsync::Server> spTrgSync{this,
                                     "spTrgSync",
                                     {.attachackn = [this](const cltpctxt& client) { sensors.join(client); },
                                      .detach = on(&tcutrigdrv::spTrgSync_detach),
                                      .abort = on(&tcutrigdrv::spTrgSync_abort),
                                      .getSyncList = [this] { return sensors.names; },
                                      .getZeroPos = on(&tcutrigdrv::spTrgSync_getZeroPos),
                                      .setZeroPos = on(&tcutrigdrv::spTrgSync_setZeroPos),
                                      .notify_enable = on(&tcutrigdrv::spTrgSync_notify_enable),
                                      .sync_enable = on(&tcutrigdrv::spTrgSync_sync_enable),
                                      .sync_disable = on(&tcutrigdrv::spTrgSync_sync_disable),
                                      .gate_set = on(&tcutrigdrv::spTrgSync_gate_set),
                                      .gate_shift = on(&tcutrigdrv::spTrgSync_gate_shift),
                                      .sync_find = on(&tcutrigdrv::spTrgSync_sync_find),
                                      .cancel_find = on(&tcutrigdrv::spTrgSync_cancel_find),
                                      .zeropos_activate = on(&tcutrigdrv::spTrgSync_zeropos_activate),
                                      .format_adj = on(&tcutrigdrv::spTrgSync_format_adj)}};
    Port<itesttrg::Server> spTrgTest{this,
                                     "spTrgTest",
                                     {.attachackn = [this](const cltpctxt& client) { testCameras.join(client); },
                                      .detach = on(&tcutrigdrv::spTrgTest_detach),
                                      .abort = on(&tcutrigdrv::spTrgTest_abort),
                                      .getCamlist = [this] { return testCameras.names; },
                                      .register_ = on(&tcutrigdrv::spTrgTest_register),
                                      .unregister = on(&tcutrigdrv::spTrgTest_unregister),
                                      .attach = on(&tcutrigdrv::spTrgTest_attach),
                                      .activate = on(&tcutrigdrv::spTrgTest_activate),
                                      .deactivate = on(&tcutrigdrv::spTrgTest_deactivate),
                                      .state_query = on(&tcutrigdrv::spTrgTest_state_query)}};
    // respond announces a change of outpEnable through this port, after the unit has accepted the
    // command.
    Port<ilinecam::Server> spLineCam{this,
                                     "spLineCam",
                                     {.getOutpEnable = [this] { return outpEnable != 0; },
                                      .getEncStartCnt = [this] { return encStartCnt; },
                                      .getCptLineCnt = [this] { return cptLineCnt; },
                                      .getCptSrcList = [this] { return cptSrcList; },
                                      .enable_cpt = on(&tcutrigdrv::spLineCam_enable_cpt),
                                      .reset_rev_comp = on(&tcutrigdrv::spLineCam_reset_rev_comp),
                                      .enable_outp = on(&tcutrigdrv::spLineCam_enable_outp),
                                      .reset_line_cnt = on(&tcutrigdrv::spLineCam_reset_line_cnt)}};
    // respond uses this port to announce a successful reset of the line counter, with cbPosReset.
    Port<itrgdelay::Server> spTrgDelay{this,
                                       "spTrgDelay",
                                       {.detach = on(&tcutrigdrv::spTrgDelay_detach),
                                        .abort = on(&tcutrigdrv::spTrgDelay_abort),
                                        .getOutList = [this] { return outList; },
                                        .getPosOverrun = [this] { return posOverrun; },
                                        .push = on(&tcutrigdrv::spTrgDelay_push),
                                        .clear = on(&tcutrigdrv::spTrgDelay_clear)}};

    // An attribute marked restarts has the unit started anew when it changes, since the unit gets
    // its new value through the SDO writes of the start-up.
    Attr<std::int16_t> SyncMode{this, "SyncMode", {.init = 0, .min = 0, .max = 5}, restarts};
    Attr<std::int32_t> DigitInc{this, "DigitInc", {.init = 1000, .min = 1, .max = 100000}, restarts};
    Attr<std::int16_t> DigitMult{this, "DigitMult", {.init = 1, .min = 1, .max = 4}, restarts};
    Attr<std::int16_t> DigitDiv{this, "DigitDiv", {.init = 1, .min = 1, .max = 32}, restarts};
    // Goes to two objects, 0x2105 among the general values and 0x2203 among those of the encoder.
    Attr<std::int16_t> EncDir{this, "EncDir", {.init = 0, .min = 0, .max = 1}, restarts};
    Attr<double> StdstllSpeedFrq{this, "StdstllSpeedFrq", {.init = 0.1, .min = 0.000001, .max = 100}, restarts};
    Attr<double> StdstllHystFrq{this, "StdstllHystFrq", {.init = 0.01, .min = 0.000001, .max = 100}, restarts};
    // Clients get it as the resolution, the unit gets it less one; the lower limit of 1 keeps that
    // from falling below 0. Both standstill values are computed from it too.
    Attr<std::int32_t> FormatInc{this, "FormatInc", {.init = 1000, .min = 1, .max = 100000}, restarts};
    Attr<std::int16_t> RotPrintCnt{this, "RotPrintCnt", {.init = 1, .min = 1, .max = 1000}, restarts};
    Attr<std::int16_t> RotDigitCnt{this, "RotDigitCnt", {.init = 1, .min = 1, .max = 1000}, restarts};
    Attr<std::int16_t> SigRange{this, "SigRange", {.init = 3, .min = 0, .max = 1000}, restarts};
    Attr<bool> EncoderSimu{this, "EncoderSimu", restarts};
    // Written before EncoderSimu, so the new value is in place when the simulation is switched.
    Attr<std::int16_t> SimuFrq{this, "SimuFrq", {.init = 1, .min = 0, .max = 7}, restarts};
    Attr<std::int16_t> PsrEnaInp{this, "PsrEnaInp", {.init = 0, .min = 0, .max = 15}, restarts};
    // This and the next three names are compared with the Function column and give the sensor the
    // code 1, 2, 4 or 8, in this order. Renaming a function in the rows alone would therefore turn
    // its code into 0.
    Attr<Str> FrmFctName{this, "FrmFctName", restarts};
    Attr<Str> GatFctName{this, "GatFctName", restarts};
    Attr<Str> AmrFctName{this, "AmrFctName", restarts};
    Attr<Str> PsrFctName{this, "PsrFctName", restarts};
    // A row with this function gets no sensor, so it does not show in the list of spTrgSync
    // either.
    Attr<Str> SelfAdjFctName{this, "SelfAdjFctName", restarts};
    Attr<Mrcrd> TriggerSyncList{this,
                                "TriggerSync",
                                {.columns = {TriggerSync::Function, TriggerSync::SensId, TriggerSync::Activ,
                                             TriggerSync::EncId, TriggerSync::Input, TriggerSync::Polarity}},
                                restarts};
    Attr<Mrcrd> CtrlCamTracks{this, "CtrlCamTracks", {.columns = {Named::Name, Named::Id, Named::OutId}}, restarts};
    Attr<Mrcrd> TestCamNames{this, "TestCamNames", {.columns = {Named::Name, Named::Id}}, restarts};
    // Has no restarts, because it goes into no SDO write: attr_postupd rebuilds cptSrcList from
    // it, and that is enough.
    Attr<Mrcrd> TrigInpAssign{this, "TrigInpAssign", {.columns = {Named::Name, Named::Id}}};
    // Used twice: the names make up outList, the numbers the sixteen writes to object 0x2132.
    Attr<Mrcrd> DelayOutpAssign{
        this, "DelayOutpAssign", {.columns = {Named::Name, Named::Output, Named::TCUoutput}}, restarts};
    Attr<std::int16_t> DelaySignalMode{this, "DelaySignalMode", {.init = 0, .min = 0, .max = 1}, restarts};
    Attr<std::int16_t> DelayPulseDuration{this, "DelayPulseDuration", {.init = 50, .min = 1, .max = 9999}, restarts};
    // Attaching, enabling reception, SDO writes and command PDOs answer through the same
    // cbRespond. The event does not say which one is meant, so a state starts one operation and
    // the next has to wait for its answer.
    canbus::CanopenClient scpCANopen{this,
                                     "scpCANopen",
                                     required,
                                     {.cbRespond = traced(".scpCANopen_cbRespond() %d\n", raise(evRspOk, evRspFail)),
                                      .pdo = on(&tcutrigdrv::scpCANopen_cbPdoReceive),
                                      .emergency = on(&tcutrigdrv::scpCANopen_cbEmcReceive)}};

    // Each set carries its own valid flag, which its create method sets last; a set that is half
    // built therefore counts as invalid.
    Sensors sensors;
    Cameras cameras;
    TestCameras testCameras;
    Mstr cptSrcList;
    Mstr outList;

    std::vector<ConfigWrite<State>> config; ///< the SDO writes of the start-up, in order
    // The entry being sent. It stays on the last one after the activation, until buildConfig puts
    // it back to 0.
    std::size_t configStep = 0;

    unsigned received = 0; ///< encoder flags
    // True from entry to exit of stWaitInit.
    bool waitInit = false;
    // This and the readings below go back to 0 when stOperational is left, not when it is entered,
    // so that what the unit reports during stWaitInit is kept.
    std::int16_t moveState = 0;
    double speed = 0;        ///< increments per second
    double acceleration = 0; ///< increments per second squared
    std::uint32_t formatClock = 0;
    std::uint32_t zeroPos = 0;

    // Has to be complete before stSend is entered, which reads it and does not change it. From one
    // link of a chain to the next, just the code or the step changes.
    Command command;
    // Either 0 or toggleBit. It is 0 after the activation, so the first command carries toggleBit
    // and the second 0.
    std::uint16_t toggle = 0;
    std::optional<std::uint16_t> expected; ///< the response word that the command in progress awaits
    bool acknowledged = false;             ///< it came, perhaps before the transport's own answer
    // 0 is success. enter_stSend clears it for each link, and any other value at the response ends
    // the chain.
    std::int16_t status = 0;
    // Empty while an abort command runs. If it is emptied during a request, the link in progress
    // still runs to its response; then moreToSend ends the chain and respond answers nobody.
    std::optional<cltpctxt> requester;
    Mstr chainNames; ///< of a synchronisation on or off
    std::size_t chainIndex = 0;
    // Set by the first abort command and dropped once nothing is due. While it is set, moreToSend
    // takes abort marks and leaves the chains alone.
    bool abortActive = false;
    AbortMark cancelSearch = AbortMark::None;
    // Needs no Sent mark, as prepareAbort clears it when it prepares the command.
    bool delayClearDue = false;

    // Holds 0 or 1. respond changes it once the unit has accepted the command, not when the
    // request arrives.
    std::uint32_t outpEnable = 0;
    std::uint32_t encStartCnt = 0;
    std::uint64_t cptLineCnt = 0;
    std::uint32_t lineCntLow = 0;
    std::uint32_t posOverrun = 0;

    // configuration and state machine
    void attr_postupd() override;
    void buildLists();
    void enter_stRscReady();
    void leave_stRscReady();
    void enter_stInitDataObjs();
    // The test cameras count too, although buildConfig does not read them.
    bool dataValid() const { return sensors.valid && cameras.valid && testCameras.valid; }
    void createSensors();
    void createCameras();
    void createTestCameras();
    void enter_stPdoAttach();
    void enter_stRcvEnable();
    void buildConfig();
    void writeConfig();
    // Runs as a transition action, so configStep already points at the new entry when the target
    // state is entered and sends it.
    void nextConfig() { ++configStep; }
    template <State phase>
    bool nextIs() const {
        // Looks at the entry after the current one. Step 6 is the write to 0x2116 and step 7
        // belongs to stSetEncConfVal, so there nextIs<stSetGenConfVal> is false and the unguarded
        // row leaves the phase. The bound covers the last entry, which has no successor.
        return configStep + 1 < config.size() && config[configStep + 1].phase == phase;
    }
    void enter_stActivateTcu();
    void resetToggle() { toggle = 0; }
    void enter_stWaitInit();
    void leave_stWaitInit() { waitInit = false; }
    void leave_stOperational();
    // Wraps the call for use as a transition action, on a failed answer and before a restart.
    void abortCan() { scpCANopen.abort(); }
    void enter_stSend();
    void enter_stWaitTcuRsp();
    bool moreToSend();
    void respond();
    bool abortPending();
    void prepareAbort();
    void clearAbortMarks();

    // requests
    void start(const cltpctxt& client, const Command& next);
    std::optional<vorn::Dpair> spTrgEnc_getSpeedAcc() const;
    void spTrgCtrl_detach(const cltpctxt& client);
    void spTrgCtrl_abort(const cltpctxt& client);
    void spTrgCtrl_register(const cltpctxt& client, const vorn::Buffer<itrgctrl::Status>& record);
    void spTrgCtrl_unregister(const cltpctxt& client);
    void spTrgCtrl_attach(const cltpctxt& client, const Mstr& link, const Mstr& unlink);
    void spTrgCtrl_pos_abs(const cltpctxt& client, const Str& camera, std::uint32_t pos);
    void spTrgCtrl_pos_rel(const cltpctxt& client, const Str& camera, std::int32_t offset);
    void spTrgCtrl_pos_query(const cltpctxt& client, const Str& camera, const vorn::Out<std::uint32_t>& pos);
    void spTrgSync_detach(const cltpctxt& client);
    void spTrgSync_abort(const cltpctxt& client);
    std::optional<std::uint32_t> spTrgSync_getZeroPos() const;
    void spTrgSync_setZeroPos(const cltpctxt& client, std::uint32_t pos);
    void spTrgSync_notify_enable(const cltpctxt& client, const Mstr& off, const Mstr& on);
    void spTrgSync_sync_enable(const cltpctxt& client, const Mstr& functions);
    void spTrgSync_sync_disable(const cltpctxt& client, const Mstr& functions);
    void syncChain(const cltpctxt& client, const Mstr& functions, Cmd code);
    void spTrgSync_gate_set(const cltpctxt& client, const Str& function, std::uint32_t pos, std::uint32_t width);
    void spTrgSync_gate_shift(const cltpctxt& client, const Str& function, std::uint32_t width, std::int32_t shift);
    void spTrgSync_sync_find(const cltpctxt& client, const Str& function, std::uint32_t width, std::int32_t shift,
                             std::uint32_t overlap);
    void spTrgSync_cancel_find(const cltpctxt& client);
    void spTrgSync_zeropos_activate(const cltpctxt& client);
    void spTrgSync_format_adj(const cltpctxt& client, std::uint64_t start);
    void spTrgTest_detach(const cltpctxt& client);
    void spTrgTest_abort(const cltpctxt& client);
    void spTrgTest_register(const cltpctxt& client, const vorn::Buffer<itesttrg::Status>& record);
    void spTrgTest_unregister(const cltpctxt& client);
    void spTrgTest_attach(const cltpctxt& client, const Mstr& link, const Mstr& unlink);
    void spTrgTest_activate(const cltpctxt& client, const Str& camera, double frequency);
    void spTrgTest_deactivate(const cltpctxt& client, const Str& camera);
    void spTrgTest_state_query(const cltpctxt& client, const Str& camera, const vorn::Out<std::int32_t>& state);
    void spLineCam_enable_cpt(const cltpctxt& client, const Str& source);
    void spLineCam_reset_rev_comp(const cltpctxt& client);
    void spLineCam_enable_outp(const cltpctxt& client, bool enable);
    void spLineCam_reset_line_cnt(const cltpctxt& client);
    void spTrgDelay_detach(const cltpctxt& client);
    void spTrgDelay_abort(const cltpctxt& client);
    void spTrgDelay_push(const cltpctxt& client, const Mrcrd& outputs, std::uint64_t pos);
    void spTrgDelay_clear(const cltpctxt& client);
    void dropRequester(const cltpctxt& client);

    // what the unit sends
    void scpCANopen_cbPdoReceive(const icanopen::Received& record);
    void scpCANopen_cbEmcReceive(const canbus::Emergency& emergency);
    void speedPdo(const candata& data);
    void statePdo(const candata& data);
    void notificationPdo(const candata& data);
    void syncState(std::uint16_t id, std::uint32_t value);
    void position(std::uint16_t id, std::uint32_t value);
    void testState(std::uint16_t id, std::uint32_t value);
    // Also called on entry to stWaitInit, so it must cope with being asked before the reports are
    // complete.
    void checkInit();

    // The rows are static constexpr and the same for each object of the class; passing this ties
    // their methods to one driver.
    vorn::Tables tables() override;
};

} // namespace tcu
