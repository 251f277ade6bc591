/*
 * Brings a CANopen unit into operation and keeps its configuration in step with the attributes,
 * one request at a time. Start-up attaches the PDO, reads and traces the unit's information, and
 * then enters operation, which begins with a full configuration and turns the illumination guide
 * on if it is enabled. In stIdle the unit waits for a direction request or changed attributes; a
 * change that comes in another state is remembered in newData and taken up before stIdle is
 * reached again. Received PDOs refresh the status word in whatever state they arrive, and the
 * guards read it from there. Each entry function sends at most one request, whose answer moves the
 * machine on.
 */
#include "platform/vorn/interfaces/idigout.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>
#include <cmath>

namespace {

using canbus::Emergency;
using canbus::SdoItem;
using vorn::cltpctxt;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Str;

constexpr Field<Str> UnitId{"UnitId"};
constexpr Field<int32_t> Length{"Length"};

constexpr uint16_t unitPdo = 1; // both ways
constexpr uint16_t materialBit = 0x0001;
constexpr uint16_t illumGuideBit = 0x0080; // in the control word, and in the status word: the guide is on
constexpr uint32_t directionBit = 0x8000;  // of the status word
constexpr int infoSteps = 6;
// Must agree with configItem: one step for the mark count, five for the lengths and three single
// objects make 9.
constexpr int configSteps = 9;
constexpr int markLengths = 5;

/// The information reads, step 1 first.
constexpr std::array<SdoItem, infoSteps> infoReads{{
    {0x2000, 0, 2}, // FPGA version
    {0x2010, 1, 2}, // supply voltages 1.5 V, 3.3 V, VCC, VLUM
    {0x2010, 2, 2},
    {0x2010, 3, 2},
    {0x2010, 4, 2},
    {0x2201, 0, 4}, // status word
}};

// The order counts twice: information steps 2 to 5 use it as step - 2, and the voltage emergency
// uses the bit number as index.
constexpr std::array<const char*, 4> voltageNames{"1.5V", "3.3V", "VCC", "VLUM"};

/// The number of marks that the unit counts for `records` rows of `Mark`.
constexpr uint16_t markCountOf(std::size_t records) {
    // One or two rows give 1, three or four give 2, and five or more give 3. An empty table also
    // gives 1, though enter_NewData sets that case itself.
    return records >= 5 ? 3 : records >= 3 ? 2 : 1;
}

// Takes the lowest byte first and at most four bytes; missing ones count as 0. The bytes 0x18 0x03
// give 0x0318, and an empty buffer gives 0.
uint32_t littleEndian(const vorn::mdata& bytes) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

/// A CANopen sensor unit: it reports a status word, a position and a speed in transmit PDO 1, takes a control word
/// (material, illumination guide) in receive PDO 1, and is configured by object writes with the mark lengths, the
/// format and the running direction. The direction is offered as a digital output. Attribute changes reconfigure
/// the unit while it runs, with the illumination guide off.
class canpps : public vorn::applobjct {
    enum State {
        stUnitInfo,
        stPrintInfo,
        stPdoInit,
        stInitEnd,
        stSwitchOff,
        stNewData,
        stIllumGuideOff,
        stWaitIllumGuideOff,
        stConfigData,
        stIdle,
        stCmdDirection,
        stWaitDirection,
        stIllumGuideOn,
        stWaitIllumGuideOn
    };
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evStatus, evNewData, evDirection };

    // The direction reported to clients is the one in the last status word, not the one last
    // requested.
    Port<idigout::Server> spDir{this,
                                "spDir",
                                {.getState =
                                     [this] {
                                         diagn(".spDir_getState(): dir=%d\n", direction());
                                         return direction();
                                     },
                                 .setState = on(&canpps::spDir_setState)}};
    Attr<Mrcrd> Mark{this, "Mark", {.columns = {UnitId, Length}}};
    Attr<int16_t> Material{this, "Material", {.init = 0, .min = 0, .max = 1}};
    Attr<double> Format{this, "Format", {.init = 500.0, .min = 10.0, .max = 10000.0}};
    Attr<bool> EnableS{this, "EnableS"};
    Attr<bool> EnableA{this, "EnableA"};
    canbus::CanopenClient scpCANopen{this,
                                     "scpCANopen",
                                     required,
                                     {.cbRespond = traced(".scpCANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                      .pdo = on(&canpps::scpCANopen_cbPdoReceive),
                                      .emergency = on(&canpps::scpCANopen_cbEmcReceive)}};

    // Our copy of the control word. Setting a bit here has no effect on the unit until
    // writeCtrlWord sends it.
    uint16_t ctrlWord = 0;
    uint32_t statusWord = 0;
    int16_t unitPos = 0;
    uint16_t unitSpeed = 0;
    // Filled by the information read in progress, so it has to outlive enter_UnitInfo, which only
    // starts the read.
    vorn::mdata readBuf;
    // Shared by the information reads and the configuration writes. They never overlap, and
    // action_ConfigInit resets it ahead of each sequence.
    int step = 0;
    // True once the last step of the running sequence has been sent, not yet answered.
    bool configReady = false;
    bool initOk = false;
    // Direction last asked for by a client. Each configuration writes it again, so it survives a
    // reconfiguration and a restart of the connection.
    bool dirReq = false;
    cltpctxt pending; ///< whose setState waits for the unit
    // Remembers an attribute change until enter_NewData takes it up, because evNewData has a row
    // in stIdle only.
    bool newData = false;
    std::array<int32_t, markLengths> lengths{1, 0, 0, 0, 0};
    uint16_t markCount = 1;

    bool direction() const { return (statusWord & directionBit) != 0; }

    // Both the flag and the event are needed: the event wakes the machine in stIdle, and the flag
    // is tested by guard_NewData on the ways back to stIdle from every other state.
    void attr_postupd() override {
        diagn(".attr_postupd\n");
        if (!Material.changed() && !Format.changed() && !Mark.changed() && !EnableS.changed() && !EnableA.changed())
            return;
        newData = true;
        fsm_event(evNewData);
    }

    // Compares with the direction the unit reports, so a request for the present one is answered
    // at once and nothing is written. Otherwise the client waits for action_Direction or, if
    // operation ends first, for the refusal in leave_Operational.
    void spDir_setState(const cltpctxt& client, bool state) {
        diagn(".spDir_setState(): dir=%d\n", state);
        if (state == direction())
            return client.respond(0);
        dirReq = state;
        pending = client;
        fsm_event(evDirection);
    }

    // The event is raised last, since guards and actions on evStatus read the status word stored
    // here.
    void scpCANopen_cbPdoReceive(const icanopen::Received& received) {
        const candata& d = received.Data;
        // The fourth byte is widened before the shift, because shifting it by 24 as an int could
        // run into the sign bit. The direction bit 0x8000 is bit 7 of d[1], and the guide bit
        // 0x0080 is bit 7 of d[0].
        statusWord = static_cast<uint32_t>(d[0] | d[1] << 8 | d[2] << 16 | static_cast<uint32_t>(d[3]) << 24);
        // The position is signed: the bytes 0xFE 0xFF give -2.
        unitPos = static_cast<int16_t>(d[4] | d[5] << 8);
        unitSpeed = static_cast<uint16_t>(d[6] | d[7] << 8);
        diagn(".scpCANopen_cbPdoReceive():  Status=0x%lx  Pos=%d  Speed=%u\n", statusWord, unitPos, unitSpeed);
        fsm_event(evStatus);
    }

    // Code 0 reports recovery. The switch only adds a trace for the classes it knows; any other
    // class except 0 stops operation just the same.
    void scpCANopen_cbEmcReceive(const Emergency& emergency) {
        diagn(".scpCANopen_cbEmcReceive():  ErrorCode=0x%x  Register=%d\n", emergency.code, emergency.errorRegister);
        if (emergency.code == 0)
            return fsm_event(evEmcRecover);
        if (emergency.errorClass() == 0)
            return;
        const uint8_t last = emergency.more[4];
        switch (emergency.errorClass()) {
        case 0x32:
            // Only the lowest set bit is traced: a value of 6 names 3.3V and not VCC.
            for (std::size_t bit = 0; bit < voltageNames.size(); ++bit)
                if (last >> bit & 1) {
                    diagn(".scpCANopen_cbEmcReceive():  VOLTAGE ERROR %s\n", voltageNames[bit]);
                    break;
                }
            break;
        case 0x50:
            if (last & 1)
                diagn(".scpCANopen_cbEmcReceive():  FPGA BOOT ERROR\n");
            break;
        case 0xFF:
            if (last & 1)
                diagn(".scpCANopen_cbEmcReceive():  PARSER ERROR (Config-File)\n");
            break;
        default: break;
        }
        // Takes effect in stOperational alone, which it leaves for stEmcError; the port closes and
        // a waiting client is refused.
        fsm_event(evEmcError);
    }

    // Turns a nonzero return from starting a request into the event of a refused answer, so both
    // take the same row of the table.
    void failed(int status) {
        if (status != 0)
            fsm_event(evRspFail);
    }

    // Sends the whole word, low byte first. With material 1 and the guide on, the word is 0x0081
    // and the bytes are 0x81 0x00.
    void writeCtrlWord() {
        diagn(".SetCtrlword():  ctrlword=0x%x\n", ctrlWord);
        candata data{};
        data[0] = static_cast<uint8_t>(ctrlWord);
        data[1] = static_cast<uint8_t>(ctrlWord >> 8);
        failed(scpCANopen.pdo_write(unitPdo, data));
    }

    void setBit(uint16_t bit, bool on) { ctrlWord = static_cast<uint16_t>(on ? ctrlWord | bit : ctrlWord & ~bit); }

    void enter_PdoAttach() {
        diagn(".enter_PdoAttach()\n");
        failed(scpCANopen.attach({unitPdo}));
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable()\n");
        failed(scpCANopen.enableReception());
    }

    // Has to run before the first step of either sequence, since the entry functions count up from
    // 0 and use the step as an index.
    void action_ConfigInit() {
        diagn(".action_ConfigInit()\n");
        step = 0;
        configReady = false;
    }

    bool guard_ConfigNotReady() const { return !configReady; }

    // Counts first, then reads entry step - 1, so the first pass reads entry 0. With the sixth
    // read configReady becomes true, and stPrintInfo then goes on to stPdoInit instead of coming
    // back.
    void enter_UnitInfo() {
        ++step;
        configReady = step == infoSteps;
        readBuf.clear();
        failed(scpCANopen.perform(infoReads[step - 1], &readBuf));
    }

    // Runs after the answer, so step still names the read just completed. A version value of 123
    // is traced as 1.23; voltages are printed byte by byte in hexadecimal, so 0x0318 appears as
    // 3.18.
    void enter_PrintInfo() {
        const uint32_t value = littleEndian(readBuf);
        if (step == 1)
            diagn(".enter_PrintInfo():  FPGA Version = %u.%02u\n", value / 100, value % 100);
        else if (step <= 5)
            diagn(".enter_PrintInfo():  Voltage %s = %x.%02x\n", voltageNames[step - 2], value >> 8 & 0xFF,
                  value & 0xFF);
        else
            diagn(".enter_PrintInfo():  Status Word = 0x%lx\n", value);
    }

    // Prepares the control word only; nothing is sent here, which is why its state is left on
    // evTrans and not on an answer.
    void enter_PdoInit() {
        diagn(".enter_PdoInit()\n");
        setBit(materialBit, *Material == 1);
        setBit(illumGuideBit, false);
    }

    void enter_InitEnd() { initOk = true; }
    bool guard_InitOk() const { return initOk; }

    // An action of the transitions out of stReady and stSwitchOff rather than an exit function of
    // stReady, because enter_SwitchOff still needs the CANopen client after stReady has been left.
    void canpps_CloseRsc() {
        diagn(".canpps_CloseRsc\n");
        scpCANopen.abort();
        initOk = false;
    }

    // On a resource change the guide is turned off before the connection is given up. By then the
    // port is closed, and the answer, good or bad, leads through canpps_CloseRsc to stInitRsc, so
    // a refused write does not block the restart.
    void enter_SwitchOff() {
        diagn(".enter_SwitchOff()\n");
        setBit(illumGuideBit, false);
        writeCtrlWord();
    }

    // The object stays halted while it is being configured; enter_Idle lets it run and leave_Idle
    // halts it again.
    void enter_Operational() {
        diagn(".enter_Operational()\n");
        spDir.open();
        halt();
    }

    // Runs on an emergency, a failure or a resource change. Emptying pending keeps the client from
    // being answered twice.
    void leave_Operational() {
        diagn(".leave_Operational()\n");
        // Answered before the port closes, which would end the request without an answer.
        std::exchange(pending, {}).respond(-1);
        spDir.close();
    }

    void enter_EmcError() { diagn(".enter_EmcError()\n"); }

    void enter_NewData() {
        diagn(".enter_NewData()\n");
        // Cleared before the attributes are read, so that a change coming later sets it again and
        // leads to another pass.
        newData = false;
        setBit(materialBit, *Material == 1);
        const Mrcrd& marks = *Mark;
        // Without marks the unit is still given a valid-looking minimum: one mark of length 1.
        if (marks.size() == 0) {
            lengths = {1, 0, 0, 0, 0};
            markCount = 1;
            return;
        }
        for (std::size_t i = 0; i < std::min<std::size_t>(marks.size(), markLengths); ++i) {
            lengths[i] = marks.get(i, Length);
            diagn(".enter_NewData():  Length[%d] = %d\n", int(i) + 1, lengths[i]);
        }
        markCount = markCountOf(marks.size());
        diagn(".enter_NewData():  Mark-Nr. = %u\n", markCount);
    }

    // Tells the guide's state from the unit's status word, not from the bit in ctrlWord. If the
    // guide is already off, stNewData goes straight to the configuration.
    bool guard_IllumGuideOff() const { return (statusWord & illumGuideBit) == 0; }
    bool guard_NewData() const { return newData; }
    // Either attribute is enough to have the guide turned on after the configuration.
    bool guard_Enable() const { return *EnableS || *EnableA; }
    // True while the unit still reports the other direction, so the change has yet to be confirmed
    // by a status PDO.
    bool guard_Direction() const { return direction() != dirReq; }

    void enter_IllumGuideOff() {
        setBit(illumGuideBit, false);
        writeCtrlWord();
    }

    void enter_IllumGuideOn() {
        setBit(illumGuideBit, true);
        writeCtrlWord();
    }

    /// The object of configuration step `n` and its value.
    SdoItem configItem(int n) const {
        // The answer to each step leads to the next one, so this order is the order in which the
        // unit receives the objects.
        if (n == 1)
            return {0x2100, 0, 2, markCount};
        // Steps 2 to 6 write subindexes 1 to 5 from lengths[0] to lengths[4]: step 4 writes
        // lengths[2] to subindex 3. The object takes two bytes, so only the low 16 bits are sent.
        if (n <= 6)
            return {0x2101, static_cast<uint8_t>(n - 1), 2, static_cast<uint32_t>(lengths[n - 2]) & 0xFFFF};
        if (n == 7)
            return {0x2103, 0, 1, 1};
        // The same object that enter_CmdDirection writes, here with the last requested direction,
        // or 0 if none was requested yet.
        if (n == 8)
            return {0x2121, 0, 1, dirReq ? 1u : 0u};
        // The fraction is cut off, not rounded: 500.9 is sent as 500. The attribute's limits of 10
        // and 10000 keep the value within two bytes.
        return {0x2141, 0, 2, static_cast<uint32_t>(std::trunc(*Format))};
    }

    // The row from stConfigData to itself enters the state again and so sends the next step. Step
    // 9 sets configReady when it is sent, so its answer is the first to leave the loop.
    void enter_ConfigData() {
        diagn(".enter_ConfigData():  cnt=%d\n", step);
        ++step;
        configReady = step == configSteps;
        failed(scpCANopen.perform(configItem(step), nullptr));
    }

    void enter_Idle() {
        diagn(".enter_Idle()\n");
        run();
    }

    void leave_Idle() {
        diagn(".leave_Idle()\n");
        halt();
    }

    // The answer confirms the write only. The status PDO with the new direction may come before or
    // after it; if it came before, guard_Direction is false and stWaitDirection is skipped.
    void enter_CmdDirection() {
        diagn(".enter_CmdDirection()\n");
        failed(scpCANopen.perform({0x2121, 0, 1, dirReq ? 1u : 0u}, nullptr));
    }

    // Notifies the port first and then answers the client, emptying pending in the same step.
    void action_Direction() {
        spDir.cbState();
        std::exchange(pending, {}).respond(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = canpps;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,           stRscCntOk,    initial(stPdoAttach)},
            {stFailure,           stRscCntOk},
            {stReady,             stRscCntOk,    initial(stOperational)},
            {stPdoAttach,         stInitRsc,     leaf,               &T::enter_PdoAttach},
            {stRcvEnable,         stInitRsc,     leaf,               &T::enter_RcvEnable},
            {stUnitInfo,          stInitRsc,     leaf,               &T::enter_UnitInfo},
            {stPrintInfo,         stInitRsc,     leaf,               &T::enter_PrintInfo},
            {stPdoInit,           stInitRsc,     leaf,               &T::enter_PdoInit},
            {stInitEnd,           stInitRsc,     leaf,               &T::enter_InitEnd},
            {stSwitchOff,         stRscCntOk,    leaf,               &T::enter_SwitchOff},
            {stOperational,       stReady,       initial(stNewData), &T::enter_Operational, &T::leave_Operational},
            {stEmcError,          stReady,       leaf,               &T::enter_EmcError},
            {stNewData,           stOperational, leaf,               &T::enter_NewData},
            {stIllumGuideOff,     stOperational, leaf,               &T::enter_IllumGuideOff},
            {stWaitIllumGuideOff, stOperational},
            {stConfigData,        stOperational, leaf,               &T::enter_ConfigData},
            {stIdle,              stOperational, leaf,               &T::enter_Idle,        &T::leave_Idle},
            {stCmdDirection,      stOperational, leaf,               &T::enter_CmdDirection},
            {stWaitDirection,     stOperational},
            {stIllumGuideOn,      stOperational, leaf,               &T::enter_IllumGuideOn},
            {stWaitIllumGuideOn,  stOperational},
        }));
        // Rows for the same state and event are tried from the top. After the last configuration
        // answer, new data therefore goes before turning the guide on, and the guide before
        // stIdle. After an emergency, operation starts again at stNewData, so the unit is
        // configured completely once more.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,           evRspFail,    stFailure},
            {stFailure,           evRscChange,  stInitRsc},
            {stPdoAttach,         evRspOk,      stRcvEnable},
            {stRcvEnable,         evRspOk,      stUnitInfo,         then(&T::action_ConfigInit)},
            {stUnitInfo,          evRspOk,      stPrintInfo},
            {stPrintInfo,         evTrans,      stUnitInfo,         when(&T::guard_ConfigNotReady)},
            {stPrintInfo,         evTrans,      stPdoInit},
            {stPdoInit,           evTrans,      stInitEnd},
            {stInitEnd,           evTrans,      stReady,            when(&T::guard_InitOk), leaving(stInitRsc)},
            {stInitEnd,           evTrans,      stFailure,          leaving(stInitRsc)},
            {stReady,             evRscChange,  stSwitchOff},
            {stReady,             evRspFail,    stFailure,          then(&T::canpps_CloseRsc)},
            {stSwitchOff,         evRspOk,      stInitRsc,          then(&T::canpps_CloseRsc)},
            {stSwitchOff,         evRspFail,    stInitRsc,          then(&T::canpps_CloseRsc)},
            {stOperational,       evEmcError,   stEmcError},
            {stEmcError,          evEmcRecover, stOperational},
            {stNewData,           evTrans,      stConfigData,       when(&T::guard_IllumGuideOff), then(&T::action_ConfigInit)},
            {stNewData,           evTrans,      stIllumGuideOff},
            {stIllumGuideOff,     evRspOk,      stWaitIllumGuideOff},
            {stWaitIllumGuideOff, evStatus,     stConfigData,       then(&T::action_ConfigInit)},
            {stConfigData,        evRspOk,      stConfigData,       when(&T::guard_ConfigNotReady)},
            {stConfigData,        evRspOk,      stNewData,          when(&T::guard_NewData)},
            {stConfigData,        evRspOk,      stIllumGuideOn,     when(&T::guard_Enable)},
            {stConfigData,        evRspOk,      stIdle},
            {stIdle,              evDirection,  stCmdDirection},
            {stIdle,              evNewData,    stNewData},
            {stCmdDirection,      evRspOk,      stWaitDirection,    when(&T::guard_Direction)},
            {stCmdDirection,      evRspOk,      stNewData,          when(&T::guard_NewData), then(&T::action_Direction)},
            {stCmdDirection,      evRspOk,      stIdle,             then(&T::action_Direction)},
            {stWaitDirection,     evStatus,     stNewData,          when(&T::guard_NewData), then(&T::action_Direction)},
            {stWaitDirection,     evStatus,     stIdle,             then(&T::action_Direction)},
            {stIllumGuideOn,      evRspOk,      stWaitIllumGuideOn, when(&T::guard_IllumGuideOff)},
            {stIllumGuideOn,      evRspOk,      stNewData,          when(&T::guard_NewData)},
            {stIllumGuideOn,      evRspOk,      stIdle},
            {stWaitIllumGuideOn,  evStatus,     stNewData,          when(&T::guard_NewData)},
            {stWaitIllumGuideOn,  evStatus,     stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_canpps = vorn::applclass<canpps>("canpps");
