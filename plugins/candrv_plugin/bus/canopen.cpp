#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/icanopen.hpp"
#include "ifaces/candrv_ifc/icanopnman.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/masked_write.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/candrv_plugin/common/sdo_transfer.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <cstdlib>

namespace {

using canbus::SdoStep;
using vorn::cltpctxt;
using vorn::Field;
using vorn::Str;

namespace PdoCom {
constexpr Field<int16_t> TxByteNr{"TxByteNr"};
constexpr Field<int16_t> RxByteNr{"RxByteNr"};
} // namespace PdoCom

namespace SdoCnf {
constexpr Field<int16_t> Index{"Index"};
constexpr Field<int16_t> SubIndex{"SubIndex"};
constexpr Field<int16_t> Size{"Size"};
constexpr Field<Str> Data{"Data"};
} // namespace SdoCnf

enum class GuardMode { None = 0, Guarding = 1, Heartbeat = 2 };

constexpr uint16_t emergencyBase = 0x80;
constexpr uint16_t sdoAnswerBase = 0x580;
constexpr uint16_t sdoRequestBase = 0x600;
constexpr uint16_t errorControlBase = 0x700;
constexpr uint16_t deviceType = 0x1000;
constexpr uint8_t operational = 5;

// NMT states of the supervision: the first answer is ignored, or taken as it is.
constexpr uint16_t ignoreState = 0xFF00;
constexpr uint16_t acceptFirst = 0xFF01;

constexpr int32_t bootTimeoutMs = 15000;
constexpr int32_t startTimeoutMs = 2000;
constexpr int32_t sdoTimeoutMs = 500;
constexpr std::size_t identityRoom = 255;

/// A client's SDO request that waits for the node.
struct SdoRequest {
    bool read;
    uint16_t index;
    uint8_t subIndex;
    vorn::Out<vorn::mdata> data; ///< read: where the bytes go
    std::size_t room;            ///< read
    vorn::mdata bytes;           ///< write
};

/// What the server keeps of one client.
struct Client {
    std::vector<bool> subscribed; ///< by PDO number - 1
    vorn::Buffer<icanopen::Received> received;
    std::optional<SdoRequest> request;
};

/// One CANopen node. After every start it prepares the node: reset, boot-up, identity, guarding or heartbeat, the
/// `SdoCnf` list, start. In operation it serves SDO transfers, receive PDO writes and the node's transmit PDOs and
/// emergencies to device classes, and supervises the node; a guarding error, a communication emergency or a lost
/// bus restarts the preparation, which closes the server port.
class canopen : public vorn::applobjct {
    // clang-format off
    enum State { stNmtAttach, stInitCheck, stPrepareNode, stSdoTimeout, stResetNode, stWaitResetNode, stSdoCheckDev, stSdoBaseCnf, stSdoBaseCnfRsp, stSdoConfigStart, stSdoConfig, stSdoConfigRsp, stStartNode, stWaitStartNode, stWorkInit, stGuarding, stSdoActive, stSdoPending, stSdo, stGuardReq, stIdle, stPdo, stSdoAbort };
    enum Event {
        evRspOk, evRspFail, evCanFail, evCanRecover, evTmr, evSdo, evSdoRsp, evSdoTimeout, evSdoError, evBootup, evPdo,
        evPdoRx, evGuarding, evGuardErr, evEmcErr, evPdoRefused
    };
    // clang-format on

    Port<icanopen::Server> spCANopen{this,
                                     "spCANopen",
                                     {.attachreq = [] { return true; },
                                      .abort = on(&canopen::spCANopen_abort),
                                      .getNodeId = on(&canopen::spCANopen_getNodeId),
                                      .sdo_read = on(&canopen::spCANopen_sdo_read),
                                      .sdo_write = on(&canopen::spCANopen_sdo_write),
                                      .pdo_write = on(&canopen::spCANopen_pdo_write),
                                      .pdo_mwrite = on(&canopen::spCANopen_pdo_mwrite),
                                      .pdo_attach = on(&canopen::spCANopen_pdo_attach),
                                      .rcv_enable = on(&canopen::spCANopen_rcv_enable),
                                      .rcv_disable = on(&canopen::spCANopen_rcv_disable)}};
    Attr<int16_t> Node{this, "Node", {.init = 1, .min = 1, .max = 127}, restarts};
    Attr<int16_t> TimeFactor{this, "TimeFactor", {.init = 1, .min = 0, .max = 255}, restarts};
    Attr<int16_t> GuardTime{this, "GuardTime", {.init = 0, .min = 0, .max = 30000}, restarts}; // ms; 0 none
    Attr<bool> HeartBeat{this, "HeartBeat", restarts};
    Attr<bool> StartNodeTmr{this, "StartNodeTmr", {.init = true}};
    Attr<vorn::Mrcrd> PdoComList{this, "PdoCom", {.columns = {PdoCom::TxByteNr, PdoCom::RxByteNr}}, restarts};
    Attr<vorn::Mrcrd> SdoCnfList{
        this, "SdoCnf", {.columns = {SdoCnf::Index, SdoCnf::SubIndex, SdoCnf::Size, SdoCnf::Data}}, restarts};
    Port<icandrv::Client> scpCanCtrl{this, "scpCanCtrl", required,
                                     canbus::rawCanHandlers(this, evRspOk, evRspFail, evCanFail, evCanRecover,
                                                            &drvState, on(&canopen::scpCanCtrl_cbReceive),
                                                            "scpCanCtrl")};
    Port<icanopnman::Client> scpCanOpenMan{this, "scpCanOpenMan", required, {.cbRespond = [this](int16_t status) {
                                               diagn(".scpCanOpenMan_cbRespond(): %d\n", status);
                                               fsm_event(status == 0 ? evRspOk : evRspFail);
                                           }}};

    uint16_t nodeId = 1;
    GuardMode guardMode = GuardMode::None;
    icandrv::Message rxMsg;
    std::vector<bool> pdoExpected;
    std::vector<bool> pdoMissing;
    std::vector<icandrv::Message> txPdo;       ///< the node's receive PDOs as last written; identifier 0 for none
    std::vector<std::optional<candata>> rxPdo; ///< the node's transmit PDOs as last received
    candata emcMsg{};
    icandrv::Message sdoTx;
    icandrv::Message guardMsg;
    bool initOk = false;
    uint32_t cnfStep = 0;
    bool cnfDone = false;
    std::size_t cnfIndex = 0;
    bool cnfMore = false;
    bool configSent = false;
    Str devName, hwVersion, swVersion;
    canbus::SdoTransfer sdo;
    bool sdoRsp = false;
    bool sdoTimedOut = false; ///< a client's transfer timed out while the port was busy
    bool sdoDropped = false;  ///< its client aborted the open transfer: the node is prepared anew after the abort
    bool pendingSent = false;
    uint16_t sdoWaiting = 0;
    cltpctxt sdoClient;
    cltpctxt pdoClient;
    bool guardReq = true;
    uint16_t nmtState = ignoreState;
    uint16_t guardMissed = 0;
    uint16_t guardLimit = 0;
    int32_t drvState = 0;
    canbus::PeriodTimer workTimer{[this] { fsm_event(evTmr); }};
    canbus::PeriodTimer sdoTimer{[this] { fsm_event(evSdoTimeout); }, sdoTimeoutMs};
    canbus::PeriodTimer guardTimer{[this] { GuardTimer(); }};

    std::size_t pdoCount() const { return PdoComList->size(); }
    Client& client(const cltpctxt& context) const {
        Client& data = context.data<Client>();
        data.subscribed.resize(pdoCount());
        return data;
    }

    void send(const icandrv::Message& message) {
        if (scpCanCtrl.msg_send(message) != 0)
            diagn(".send()  ERROR port busy %x\n", message.Id);
    }

    void sendSdo(const candata& bytes) {
        sdoTx.Data = bytes;
        send(sdoTx);
    }

    /// Sends the next request of the open segmented transfer.
    void sendSegment() {
        diagn(sdo.upload() ? ".SdoSegment()  Read\n" : ".SdoSegment()  Write\n");
        sendSdo(sdo.next());
    }

    // Resource steps.

    void enter_RcvEnable() { scpCanCtrl.rcv_enable(&rxMsg); }

    void enter_MsgEnable() {
        nodeId = static_cast<uint16_t>(*Node);
        const std::size_t count = pdoCount();
        pdoExpected.assign(count, false);
        txPdo.assign(count, {});
        rxPdo.assign(count, std::nullopt);
        emcMsg = {};
        guardMode = *HeartBeat ? GuardMode::Heartbeat : *GuardTime > 0 ? GuardMode::Guarding : GuardMode::None;
        std::vector<icandrv::Selector> list{{static_cast<uint16_t>(emergencyBase + nodeId), icandrv::Type::Receive}};
        for (std::size_t i = 0; i < count; ++i) {
            const auto node = static_cast<uint16_t>(nodeId + i / 4);
            const auto slot = static_cast<uint16_t>(0x100 * (i % 4));
            if (PdoComList->get(i, PdoCom::TxByteNr) > 0) {
                list.push_back({static_cast<uint16_t>(0x180 + slot + node), icandrv::Type::Receive});
                pdoExpected[i] = true;
            }
            if (const int16_t length = PdoComList->get(i, PdoCom::RxByteNr); length > 0) {
                const auto id = static_cast<uint16_t>(0x200 + slot + node);
                list.push_back({id, icandrv::Type::Transmit});
                txPdo[i] = {id, icandrv::Type::Transmit, static_cast<uint8_t>(std::min<int16_t>(length, 8)), {}};
            }
        }
        list.push_back({static_cast<uint16_t>(sdoAnswerBase + nodeId), icandrv::Type::Receive});
        list.push_back({static_cast<uint16_t>(sdoRequestBase + nodeId), icandrv::Type::Transmit});
        const auto errorControl = static_cast<uint16_t>(errorControlBase + nodeId);
        list.push_back(
            {errorControl, guardMode == GuardMode::Guarding ? icandrv::Type::Remote : icandrv::Type::Receive});
        sdoTx = {static_cast<uint16_t>(sdoRequestBase + nodeId), icandrv::Type::Transmit, 8, {}};
        guardMsg = {errorControl, icandrv::Type::Remote, 1, {}};
        scpCanCtrl.msg_enable(list);
    }

    void enter_NmtAttach() { scpCanOpenMan.node_attach(static_cast<int16_t>(nodeId)); }
    void action_InitOk() { initOk = true; }
    bool guard_InitOk() const {
        diagn(".guard_InitOk()\n");
        return initOk;
    }

    void close_rsc() {
        workTimer.disarm();
        sdoTimer.disarm();
        guardTimer.disarm();
        scpCanCtrl.abort();
        scpCanOpenMan.abort();
        txPdo.clear();
        rxPdo.clear();
        initOk = false;
    }

    // Preparation of the node.

    void enter_PrepareNode() {
        diagn(".PrepareNode()\n");
        sdo.drop();
        sdoClient = {};
        sdoRsp = false;
        sdoTimedOut = false;
        sdoDropped = false;
        sdoWaiting = 0;
        guardReq = false;
        cnfStep = 0;
        cnfDone = false;
        nmtState = ignoreState;
        guardMissed = 1;
        pdoMissing = pdoExpected;
        workTimer.disarm();
        sdoTimer.disarm();
        guardTimer.disarm();
    }

    void ResetNode() { scpCanOpenMan.ResetNode(); }

    void enter_WaitResetNode() {
        workTimer.setPeriod(bootTimeoutMs);
        workTimer.arm();
    }

    void startRead(uint16_t index, uint8_t subIndex, std::size_t room) {
        if (const auto frame = sdo.read(index, subIndex, room))
            sendSdo(*frame);
    }

    void startWrite(uint16_t index, uint8_t subIndex, vorn::mdata bytes) {
        if (const auto frame = sdo.write(index, subIndex, std::move(bytes)))
            sendSdo(*frame);
    }

    static vorn::mdata littleEndian(uint32_t value, std::size_t size) {
        vorn::mdata bytes(size);
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        return bytes;
    }

    void enter_SdoCheckDev() { startRead(deviceType, 0, 4); }

    void enter_SdoBaseCnf() {
        if (sdo.segmented())
            return sendSegment();
        const int32_t hb = scpCanOpenMan.getHeartBeat().value_or(0);
        switch (cnfStep++) {
        case 0: devName.clear(); return startRead(0x1008, 0, identityRoom);
        case 1: hwVersion.clear(); return startRead(0x1009, 0, identityRoom);
        case 2:
            swVersion.clear();
            cnfDone = guardMode == GuardMode::None;
            return startRead(0x100A, 0, identityRoom);
        case 3:
            if (guardMode == GuardMode::Guarding) {
                guardTimer.setPeriod(*GuardTime);
                diagn(".SdoGuarding()  GuardTime %d\n", *GuardTime);
                return startWrite(0x100C, 0, littleEndian(static_cast<uint32_t>(*GuardTime), 2));
            }
            guardTimer.setPeriod(hb);
            diagn(".SdoGuarding()  Producer Heartbeat Time %ld\n", hb);
            return startWrite(0x1017, 0, littleEndian(static_cast<uint32_t>(hb), 2));
        case 4: {
            guardLimit = static_cast<uint16_t>(*TimeFactor);
            cnfDone = true;
            if (guardMode == GuardMode::Guarding) {
                diagn(".SdoGuarding()  TimeFactor %d\n", *TimeFactor);
                return startWrite(0x100D, 0, littleEndian(static_cast<uint32_t>(*TimeFactor), 1));
            }
            const uint32_t master = scpCanOpenMan.getNodeId().value_or(0);
            const uint32_t consumer = (master % 256) * 0x10000 + (static_cast<uint32_t>(*TimeFactor * hb) % 0x10000);
            diagn(".SdoGuarding()  Consumer Heartbeat Time %ld   Node %x\n", consumer & 0xFFFF, master);
            return startWrite(0x1016, 1, littleEndian(consumer, 4));
        }
        default: return;
        }
    }

    void armSdoTimer() { sdoTimer.arm(); }

    bool guard_SdoBaseCnfReady() const { return cnfDone && !sdo.segmented(); }

    void enter_SdoConfigStart() {
        diagn(".===> Device Name:     %s\n", devName);
        diagn(".===> Hardware Vers.:  %s\n", hwVersion);
        diagn(".===> Software Vers.:  %s\n", swVersion);
        cnfIndex = 0;
        cnfMore = !SdoCnfList->empty();
    }

    bool guard_SdoConfigReady() const { return !cnfMore && !sdo.segmented(); }

    /// The bytes that an `SdoCnf` entry writes; nothing for a size this side cannot write.
    static std::optional<vorn::mdata> configBytes(int16_t size, const Str& data) {
        if (size == 0)
            return vorn::mdata(data.begin(), data.end());
        if (size < 0 || size > 4)
            return std::nullopt;
        const auto value = static_cast<uint32_t>(std::strtoul(data.c_str(), nullptr, 0));
        return littleEndian(value, static_cast<std::size_t>(size));
    }

    void enter_SdoConfig() {
        configSent = true;
        if (sdo.segmented())
            return sendSegment();
        while (cnfIndex < SdoCnfList->size()) {
            const std::size_t row = cnfIndex++;
            cnfMore = cnfIndex < SdoCnfList->size();
            const auto index = static_cast<uint16_t>(SdoCnfList->get(row, SdoCnf::Index));
            const auto subIndex = static_cast<uint8_t>(SdoCnfList->get(row, SdoCnf::SubIndex));
            const int16_t size = SdoCnfList->get(row, SdoCnf::Size);
            const Str data = SdoCnfList->get(row, SdoCnf::Data);
            diagn(".SdoConfig(): %x: %x,%x [%lu] = %s\n", nodeId, index, subIndex, size, data);
            auto bytes = configBytes(size, data);
            if (!bytes || bytes->empty()) {
                diagn(".SdoConfig(): %x: %x,%x skipped: size %d\n", nodeId, index, subIndex, size);
                continue;
            }
            return startWrite(index, subIndex, std::move(*bytes));
        }
        configSent = false;
    }

    void StartNode() { scpCanOpenMan.SetOperational(); }

    void enter_WaitStartNode() {
        if (!*StartNodeTmr)
            return;
        workTimer.setPeriod(startTimeoutMs);
        workTimer.arm();
    }

    bool guard_RxPdoInit() const {
        const auto missing = std::ranges::count(pdoMissing, true);
        diagn(".RxPdoInit(): %x\n", missing);
        return missing == 0;
    }

    bool guard_CanFail() const { return (drvState & 1) == 0; }

    void SdoAbort() { sendSdo(sdo.abort()); }

    void SdoReady() {
        sdoTimer.disarm();
        sdo.drop();
    }

    // Operation.

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        workTimer.disarm();
        if (nmtState == ignoreState)
            nmtState = acceptFirst;
        spCANopen.open();
        halt();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        // A receive PDO write whose frame was not confirmed was not switched.
        std::exchange(pdoClient, {}).respond(-1);
        spCANopen.close();
        for (const cltpctxt& context : spCANopen.clients())
            context.data<Client>() = {};
    }

    bool guard_GuardingHeartbeat() const {
        diagn(".guard_GuardingHeartbeat()\n");
        return guardMode == GuardMode::Heartbeat;
    }
    bool guard_GuardingOff() const {
        diagn(".guard_GuardingOff()\n");
        return guardMode == GuardMode::None;
    }

    void action_GuardingRsp() {
        guardReq = false;
        guardTimer.arm();
    }

    void enter_Guarding() {
        if (guardMode == GuardMode::Guarding)
            return send(guardMsg);
        guardTimer.arm();
    }

    void GuardTimer() {
        diagn(".GuardTimer()\n");
        if (guardMode == GuardMode::Guarding) {
            guardReq = true;
            fsm_event(evGuarding);
        } else {
            diagn(".GuardTimer()   tmr\n");
            guardTimer.arm();
        }
        if (guardMissed >= guardLimit) {
            diagn(".GuardTimer():  GUARDING ERROR!\n");
            fsm_event(evGuardErr);
        }
        ++guardMissed;
    }

    bool guard_GuardingRequest() const {
        diagn(".guard_GuardingRequest()\n");
        return guardReq;
    }

    bool guard_SdoRsp() const {
        diagn(".guard_SdoRsp()\n");
        return !sdoRsp;
    }

    bool guard_SdoPendingCheck() const {
        diagn(".SdoPendingCheck()   cnt: %d  nonexp: %lu\n", sdoWaiting, sdo.segmented());
        return sdoWaiting > 0 || sdo.segmented();
    }

    void action_ResetSdoRsp() { sdoRsp = false; }

    void enter_SdoPending() {
        pendingSent = false;
        if (sdo.segmented()) {
            diagn(".SdoPending()  NonExp\n");
            sdoTimer.arm();
            sendSegment();
            pendingSent = true;
            return;
        }
        for (const cltpctxt& context : spCANopen.clients()) {
            Client& data = client(context);
            if (!data.request || context == sdoClient)
                continue;
            --sdoWaiting;
            diagn(".SdoPending()   %x: %x,%x  %s\n", nodeId, data.request->index, data.request->subIndex,
                  data.request->read ? "Read" : "Write");
            pendingSent = startClientTransfer(context);
            return;
        }
        sdoWaiting = 0;
    }

    /// Starts the stored request of the client; false, with the client answered -1, when it cannot start.
    bool startClientTransfer(const cltpctxt& context) {
        SdoRequest& request = *client(context).request;
        const auto frame = request.read ? sdo.read(request.index, request.subIndex, request.room)
                                        : sdo.write(request.index, request.subIndex, request.bytes);
        if (!frame) {
            client(context).request.reset();
            context.respond(-1);
            return false;
        }
        sdoClient = context;
        sdoTimer.arm();
        sendSdo(*frame);
        return true;
    }

    void noteSdoTimeout() { sdoTimedOut = true; }

    void enter_SdoAbort() {
        sdoTimedOut = false;
        diagn(".SdoAbort()  %x,%x\n", sdo.index(), sdo.subIndex());
        sdoTimer.disarm();
        sendSdo(sdo.abort());
    }

    /// The transfer of a client that timed out or aborted has been aborted on the bus.
    void action_SdoAborted() {
        endClientTransfer(-1);
        sdoRsp = true;
    }

    void endClientTransfer(int result) {
        const cltpctxt context = std::exchange(sdoClient, {});
        if (!context)
            return;
        Client& data = client(context);
        if (data.request && data.request->read && result == 0)
            *data.request->data = sdo.data();
        data.request.reset();
        context.respond(result);
    }

    void pdoRspOk() { std::exchange(pdoClient, {}).respond(0); }

    void pdoRefused() {
        std::exchange(pdoClient, {}).respond(-1);
        fsm_event(evPdoRefused);
    }

    // Server port.

    int16_t spCANopen_getNodeId() const {
        diagn(".getNodeId    %x\n", *Node);
        return *Node;
    }

    void spCANopen_abort(const cltpctxt& context) {
        diagn(".abort\n");
        if (pdoClient == context)
            pdoClient = {};
        Client& data = client(context);
        if (sdoClient == context) {
            sdoClient = {};
            sdoDropped = true;
            fsm_event(evSdoTimeout);
        } else if (data.request && sdoWaiting > 0) {
            --sdoWaiting;
        }
        data = {};
    }

    void acceptSdo(const cltpctxt& context, SdoRequest request) {
        Client& data = client(context);
        if (data.request)
            return context.respond(-1);
        data.request = std::move(request);
        if (sdo.open() || sdoClient) {
            ++sdoWaiting;
            return;
        }
        if (startClientTransfer(context))
            fsm_event(evSdo);
    }

    void spCANopen_sdo_read(const cltpctxt& context, uint16_t index, uint16_t subIndex,
                            const vorn::Out<vorn::mdata>& data, int32_t size) {
        if (size <= 0)
            return context.respond(-1);
        acceptSdo(context, {true, index, static_cast<uint8_t>(subIndex), data, static_cast<std::size_t>(size), {}});
    }

    void spCANopen_sdo_write(const cltpctxt& context, uint16_t index, uint16_t subIndex, const vorn::mdata& bytes) {
        if (bytes.empty())
            return context.respond(-1);
        acceptSdo(context, {false, index, static_cast<uint8_t>(subIndex), {}, 0, bytes});
    }

    /// The node's receive PDO, or nothing for a number it does not have.
    icandrv::Message* receivePdo(uint16_t pdo) {
        if (pdo == 0 || pdo > txPdo.size() || txPdo[pdo - 1].Id == 0)
            return nullptr;
        return &txPdo[pdo - 1];
    }

    void writePdo(const cltpctxt& context, icandrv::Message& message) {
        send(message);
        pdoClient = context;
        fsm_event(evPdo);
    }

    void spCANopen_pdo_write(const cltpctxt& context, uint16_t pdo, const candata& data) {
        icandrv::Message* message = receivePdo(pdo);
        if (!message || pdoClient)
            return context.respond(-1);
        message->Data = data;
        writePdo(context, *message);
    }

    void spCANopen_pdo_mwrite(const cltpctxt& context, uint16_t pdo, const candata& mask, const candata& data) {
        icandrv::Message* message = receivePdo(pdo);
        if (!message || pdoClient)
            return context.respond(-1);
        canbus::maskedWrite(message->Data, mask, data);
        writePdo(context, *message);
    }

    void deliverPdos(const cltpctxt& context) {
        Client& data = client(context);
        for (std::size_t i = 0; i < rxPdo.size(); ++i) {
            icanopen::Received* record = data.received.get();
            if (!record)
                return;
            if (data.subscribed[i] && rxPdo[i]) {
                *record = {static_cast<uint16_t>(i + 1), *rxPdo[i]};
                spCANopen.cbPdoReceive(context);
            }
        }
    }

    void spCANopen_pdo_attach(const cltpctxt& context, const std::vector<uint16_t>& off,
                              const std::vector<uint16_t>& on) {
        Client& data = client(context);
        const auto change = [&](const std::vector<uint16_t>& list, bool subscribe) {
            for (const uint16_t pdo : list) {
                if (pdo == 0 || pdo > data.subscribed.size())
                    return false;
                data.subscribed[pdo - 1] = subscribe;
            }
            return true;
        };
        if (!change(off, false) || !change(on, true))
            return context.respond(-1);
        deliverPdos(context);
        context.respond(0);
    }

    void spCANopen_rcv_enable(const cltpctxt& context, const vorn::Buffer<icanopen::Received>& received) {
        Client& data = client(context);
        data.received = received;
        if (icanopen::Received* record = received.get()) {
            *record = {0, emcMsg};
            spCANopen.cbEmcReceive(context);
        }
        deliverPdos(context);
        context.respond(0);
    }

    void spCANopen_rcv_disable(const cltpctxt& context) {
        client(context).received = {};
        context.respond(0);
    }

    // Reception.

    void scpCanCtrl_cbReceive() {
        const icandrv::Message& m = rxMsg;
        if (tracing()) {
            const auto& d = m.Data;
            diagn(".scpCanCtrl_cbReceive: %x - %d: [%d] %02x %02x %02x %02x %02x %02x %02x %02x\n", m.Id, m.Type,
                  m.Length, d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7]);
        }
        switch (m.Id & 0x780) {
        case 0x180:
        case 0x280:
        case 0x380:
        case 0x480: return pdoReceived(m);
        case emergencyBase: return emergencyReceived(m);
        case sdoAnswerBase: return sdoAnswered(m);
        case errorControlBase: return errorControlReceived(m);
        default: return;
        }
    }

    void pdoReceived(const icandrv::Message& m) {
        const int index = ((m.Id & 0x7F) - nodeId) * 4 + ((m.Id & 0x780) - 0x180) / 0x100;
        if (index < 0 || static_cast<std::size_t>(index) >= rxPdo.size())
            return;
        pdoMissing[index] = false;
        candata data{};
        std::copy_n(m.Data.begin(), std::min<uint8_t>(m.Length, 8), data.begin());
        rxPdo[index] = data;
        diagn(".PdoReceive() %d\n", index + 1);
        for (const cltpctxt& context : spCANopen.clients()) {
            Client& c = client(context);
            icanopen::Received* record = c.received.get();
            if (!record || !c.subscribed[index])
                continue;
            *record = {static_cast<uint16_t>(index + 1), data};
            spCANopen.cbPdoReceive(context);
        }
        fsm_event(evPdoRx);
    }

    void bootup() {
        diagn(".Bootup()\n");
        workTimer.disarm();
        fsm_event(evBootup);
    }

    void emergencyReceived(const icandrv::Message& m) {
        diagn(".scpCanCtrl_cbReceive():   EMC\n");
        if (m.Length == 0)
            return bootup();
        const uint16_t code = static_cast<uint16_t>(m.Data[0] | m.Data[1] << 8);
        if ((code >> 8) == 0x81 || (code >> 8) == 0x82) {
            diagn(".scpCanCtrl_cbReceive():   EMC Error\n");
            return fsm_event(evEmcErr);
        }
        if (code == 0)
            bootup();
        emcMsg = m.Data;
        diagn(".EmcReceive()\n");
        for (const cltpctxt& context : spCANopen.clients()) {
            icanopen::Received* record = client(context).received.get();
            if (!record)
                continue;
            diagn(".EmcReceive()----\n");
            *record = {0, emcMsg};
            spCANopen.cbEmcReceive(context);
        }
    }

    void sdoAnswered(const icandrv::Message& m) {
        const SdoStep step = sdo.answer(m.Data);
        switch (step) {
        case SdoStep::Ignored: return;
        case SdoStep::Waiting:
        case SdoStep::Continue:
            if (step == SdoStep::Continue)
                sdoTimer.disarm();
            break;
        case SdoStep::SizeError:
            diagn(".scpCanCtrl_cbReceive():  SDO SIZE ERROR!\n");
            sdoEnded(-1);
            break;
        case SdoStep::ToggleError:
            diagn(".scpCanCtrl_cbReceive():  SDO TOGGLE ERROR!\n");
            sdoEnded(-1);
            break;
        case SdoStep::Failed: {
            diagn(".scpCanCtrl_cbReceive():  SDO ERROR!\n");
            const bool deviceTypeRefused = (m.Data[1] | m.Data[2] << 8) == deviceType;
            sdoEnded(-1);
            if (deviceTypeRefused)
                return fsm_event(evSdoError);
            break;
        }
        case SdoStep::Done: sdoEnded(0); break;
        }
        sdoRsp = true;
        fsm_event(evSdoRsp);
    }

    /// The transfer has ended: its result goes to the client that asked, or into the identity of the node.
    void sdoEnded(int result) {
        sdoTimer.disarm();
        if (sdoClient)
            return endClientTransfer(result);
        if (result != 0)
            return;
        const Str text(sdo.data().begin(), std::ranges::find(sdo.data(), 0));
        switch (sdo.index()) {
        case 0x1008: devName = text; break;
        case 0x1009: hwVersion = text; break;
        case 0x100A: swVersion = text; break;
        default: break;
        }
    }

    void errorControlReceived(const icandrv::Message& m) {
        const uint8_t state = m.Data[0];
        diagn(".scpCanCtrl_cbReceive():  msg %x  state %x\n", m.Id, state);
        guardMissed = 0;
        if (state == 0)
            bootup();
        if (nmtState == ignoreState)
            return;
        const bool toggled = nmtState == acceptFirst || ((nmtState ^ state) & 0x80) != 0;
        if ((state & 0x7F) != operational || (guardMode == GuardMode::Guarding && !toggled)) {
            diagn(".scpCanCtrl_cbReceive():  GUARDING ERROR!\n");
            return fsm_event(evGuardErr);
        }
        nmtState = state;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = canopen;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,        stRscCntOk,    initial(stRcvEnable)},
            {stFailure,        stRscCntOk},
            {stReady,          stRscCntOk,    initial(stPrepareNode), none,                    &T::close_rsc},
            {stRcvEnable,      stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {stMsgEnable,      stInitRsc,     leaf,                   &T::enter_MsgEnable},
            {stNmtAttach,      stInitRsc,     leaf,                   &T::enter_NmtAttach},
            {stInitCheck,      stInitRsc},
            {stPrepareNode,    stReady,       initial(stResetNode),   &T::enter_PrepareNode},
            {stCanFail,        stReady},
            {stSdoTimeout,     stReady,       leaf,                   &T::SdoAbort},
            {stResetNode,      stPrepareNode, leaf,                   &T::ResetNode},
            {stWaitResetNode,  stPrepareNode, leaf,                   &T::enter_WaitResetNode},
            {stSdoCheckDev,    stPrepareNode, leaf,                   &T::enter_SdoCheckDev},
            {stSdoBaseCnf,     stPrepareNode, leaf,                   &T::enter_SdoBaseCnf},
            {stSdoBaseCnfRsp,  stPrepareNode, leaf,                   &T::armSdoTimer},
            {stSdoConfigStart, stPrepareNode, leaf,                   &T::enter_SdoConfigStart},
            {stSdoConfig,      stPrepareNode, leaf,                   &T::enter_SdoConfig},
            {stSdoConfigRsp,   stPrepareNode, leaf,                   &T::armSdoTimer},
            {stStartNode,      stPrepareNode, leaf,                   &T::StartNode},
            {stWaitStartNode,  stPrepareNode, leaf,                   &T::enter_WaitStartNode},
            {stOperational,    stPrepareNode, initial(stWorkInit),    &T::enter_stOperational, &T::leave_stOperational},
            {stWorkInit,       stOperational},
            {stGuarding,       stOperational, leaf,                   &T::enter_Guarding,      &T::action_GuardingRsp},
            {stSdoActive,      stOperational},
            {stSdoPending,     stOperational, leaf,                   &T::enter_SdoPending},
            {stSdo,            stOperational},
            {stGuardReq,       stOperational},
            {stIdle,           stOperational, leaf,                   &T::run,                 &T::halt},
            {stPdo,            stOperational},
            {stSdoAbort,       stOperational, leaf,                   &T::enter_SdoAbort},
        }));
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,        evRspFail,    stFailure},
            {stReady,          evRspFail,    stFailure},
            {stFailure,        evRscChange,  stInitRsc},
            {stReady,          evRscChange,  stInitRsc},
            {stRcvEnable,      evRspOk,      stMsgEnable},
            {stMsgEnable,      evRspOk,      stNmtAttach},
            {stNmtAttach,      evRspOk,      stInitCheck,      then(&T::action_InitOk)},
            {stInitCheck,      evTrans,      stReady,          when(&T::guard_InitOk), leaving(stInitRsc)},
            {stInitCheck,      evTrans,      stFailure},
            {stFailure,        evCanRecover, stInitRsc},
            {stPrepareNode,    evEmcErr,     stPrepareNode},
            {stPrepareNode,    evGuardErr,   stPrepareNode},
            {stPrepareNode,    evSdoError,   stPrepareNode},
            {stPrepareNode,    evSdoTimeout, stSdoTimeout},
            {stPrepareNode,    evCanFail,    stPrepareNode,    when(&T::guard_CanFail)},
            {stPrepareNode,    evCanFail,    stCanFail},
            {stCanFail,        evCanRecover, stPrepareNode},
            {stSdoTimeout,     evRspOk,      stPrepareNode,    then(&T::SdoReady)},
            {stResetNode,      evRspOk,      stWaitResetNode},
            {stWaitResetNode,  evTmr,        stSdoCheckDev},
            {stWaitResetNode,  evBootup,     stSdoBaseCnf},
            {stSdoCheckDev,    evRspOk,      stSdoBaseCnfRsp},
            {stSdoBaseCnf,     evRspOk,      stSdoBaseCnfRsp},
            {stSdoBaseCnfRsp,  evSdoRsp,     stSdoConfigStart, when(&T::guard_SdoBaseCnfReady)},
            {stSdoBaseCnfRsp,  evSdoRsp,     stSdoBaseCnf},
            {stSdoConfigStart, evTrans,      stStartNode,      when(&T::guard_SdoConfigReady)},
            {stSdoConfigStart, evTrans,      stSdoConfig},
            {stSdoConfig,      evTrans,      stStartNode,      unless(flag<&T::configSent>)},
            {stSdoConfig,      evRspOk,      stSdoConfigRsp},
            {stSdoConfigRsp,   evSdoRsp,     stStartNode,      when(&T::guard_SdoConfigReady)},
            {stSdoConfigRsp,   evSdoRsp,     stSdoConfig},
            {stStartNode,      evRspOk,      stWaitStartNode},
            {stWaitStartNode,  evTmr,        stOperational},
            {stWaitStartNode,  evPdoRx,      stOperational,    when(&T::guard_RxPdoInit)},
            // A client's transfer that times out is aborted on the bus and answered -1; the node stays. One that its
            // client aborted is aborted on the bus too, and the node is then prepared anew.
            {stIdle,           evTrans,      stSdoAbort,       when(flag<&T::sdoTimedOut>)},
            {stIdle,           evSdoTimeout, stSdoAbort},
            {stOperational,    evSdoTimeout, internal,         then(&T::noteSdoTimeout)},
            {stSdoAbort,       evRspOk,      stPrepareNode,    when(flag<&T::sdoDropped>), then(&T::SdoReady)},
            {stSdoAbort,       evRspOk,      stSdoActive,      then(&T::action_SdoAborted)},
            {stWorkInit,       evTrans,      stIdle,           when(&T::guard_GuardingHeartbeat), then(&T::action_GuardingRsp)},
            {stWorkInit,       evTrans,      stIdle,           when(&T::guard_GuardingOff)},
            {stWorkInit,       evTrans,      stGuarding},
            {stGuarding,       evRspOk,      stSdoActive},
            {stSdoActive,      evTrans,      stIdle,           when(&T::guard_SdoRsp)},
            {stSdoActive,      evTrans,      stSdoPending,     when(&T::guard_SdoPendingCheck), then(&T::action_ResetSdoRsp)},
            {stSdoActive,      evTrans,      stIdle,           then(&T::action_ResetSdoRsp)},
            {stSdoPending,     evTrans,      stSdo,            when(flag<&T::pendingSent>)},
            {stSdoPending,     evTrans,      stIdle},
            {stSdo,            evRspOk,      stGuardReq},
            {stGuardReq,       evTrans,      stGuarding,       when(&T::guard_GuardingRequest)},
            {stGuardReq,       evTrans,      stSdoActive},
            {stIdle,           evPdo,        stPdo},
            {stIdle,           evSdo,        stSdo},
            {stIdle,           evSdoRsp,     stSdoActive},
            {stIdle,           evGuarding,   stGuarding},
            {stPdo,            evRspOk,      stGuardReq,       then(&T::pdoRspOk)},
            {stPdo,            evRspFail,    internal,         then(&T::pdoRefused)},
            {stPdo,            evPdoRefused, stFailure},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_canopen = vorn::applclass<canopen>("canopen");
