/*
 * Loads a camera's data over CANopen, then idles between counter reads and flash writes, all
 * driven by one state machine. Each start-up group uses a pair of states: the first issues a read,
 * evRspOk leads to the second, which stores the bytes from readBuf, and evTrans goes back for the
 * next object or on to the next group. The groups share readBuf and the counter step, which works
 * because a single read is outstanding at a time. A request that fails, at the call or in its
 * answer, raises evRspFail and ends in stFailure; evRscChange then starts the reading afresh.
 */
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/pdo_bit.hpp"
#include "plugins/candrv_plugin/devices/camera_controller.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>

namespace {

using canbus::CameraData;
using vorn::Str;

constexpr uint16_t flashPdo = 4;
constexpr int flashBit = 16; // byte 2, bit 0
// Read twice over: in the configuration group for the starting value, and by each poll for
// comparison with it.
constexpr uint16_t triggerCounter = 0x2610;
constexpr std::size_t lutEntries = 256;
constexpr int flashNames = 16;

struct ObjectRead {
    uint16_t index;
    uint8_t subIndex;
    int32_t size;
};

/// The configuration group, step 1 first.
constexpr std::array<ObjectRead, 12> configuration{{
    {0x2702, 0, 32}, // camera name
    {0x2710, 0, 32}, // MAC address
    {0x2720, 1, 2},  // resolution x, y
    {0x2720, 2, 2},
    {0x2721, 1, 2}, // offset x, y
    {0x2721, 2, 2},
    {0x2722, 1, 2}, // image width, height
    {0x2722, 2, 2},
    {0x2723, 0, 1}, // mirror
    {0x2724, 0, 2}, // rotation
    {triggerCounter, 0, 4},
    {0x2502, 0, 1}, // flash state
}};

// k counts from 0 but the sub-indices from 1: k = 0 reads sub-index 1, k = 15 reads sub-index 16.
constexpr ObjectRead flashName(int k) {
    return {0x2510, static_cast<uint8_t>(k + 1), 32};
}

// The table is split over two objects of 128 entries, each with sub-indices from 1: k = 127 is
// 0x2728 sub-index 128, k = 128 is 0x2729 sub-index 1 and k = 255 is 0x2729 sub-index 128.
constexpr ObjectRead lutEntry(int k) {
    return k < 128 ? ObjectRead{0x2728, static_cast<uint8_t>(k + 1), 4}
                   : ObjectRead{0x2729, static_cast<uint8_t>(k - 127), 4};
}

// Bytes 0x00 0x05 give 0x0500 = 1280. A short answer leaves the upper bytes 0, an empty one gives
// 0, and bytes after the fourth are ignored, which keeps the shift at 24 or less.
uint32_t littleEndian(const vorn::mdata& bytes) {
    uint32_t value = 0;
    for (std::size_t i = 0; i < std::min<std::size_t>(bytes.size(), 4); ++i)
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    return value;
}

/// The delivered characters, up to the first zero.
Str textOf(const vorn::mdata& bytes) {
    // Without a zero byte the search ends at the end of the buffer and the whole buffer becomes
    // the text; an empty buffer gives an empty text.
    const auto end = std::ranges::find(bytes, 0);
    return Str(bytes.begin(), end);
}

/// The controller of one camera, a CANopen node: at start-up it reads the camera's identity and geometry, the names
/// of the flash settings and a colour table of 256 entries (284 reads, one after the other); then it serves them
/// through `iwscctrl`, reads the trigger counter once a second and switches the flash, bit 0 of byte 2 of receive
/// PDO 4, on a client's request.
class wscctrl : public canbus::camera_controller {
    // The states added to those of CameraStates: stStartup prepares the colour table before the
    // first read, stGetCounter waits for the polled counter.
    enum State { stStartup, stGetCounter };

    // The response callback turns the outcome of a request into evRspOk or evRspFail; the states
    // that wait for the node leave on these two events.
    canbus::CanopenClient scpCANopen{
        this, "scpCANopen", required, {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail))}};

    // Filled piece by piece during start-up. A renewed start-up overwrites it in place, so fields
    // not yet read again keep their former values, except the flash names, which are emptied
    // together.
    CameraData data;
    // A member because sdo_read gets its address, while the bytes are used in a later state, after
    // evRspOk.
    vorn::mdata readBuf; ///< what the last object read delivered
    // Remembers a poll that falls into a flash write, where evPoll has no transition; check_poll
    // looks at it when the write is answered.
    bool pollDue = false;

    const CameraData& camera() const override { return data; }

    // While the client has no node number, 0 goes into the conversion.
    uint16_t cameraId() const override {
        diagn(".WscCtrl_getCameraId\n");
        return canbus::cameraIdOfNode(scpCANopen.getNodeId().value_or(0));
    }

    // Clearing first keeps bytes of the previous object out of the new value. A request refused at
    // the call is reported as evRspFail, like a failed answer, so that the state does not wait for
    // a response.
    void read(const ObjectRead& object) {
        readBuf.clear();
        if (scpCANopen.sdo_read(object.index, object.subIndex, &readBuf, object.size) != 0)
            fsm_event(evRspFail);
    }

    // The table needs its full size before the reads, because enter_stReadLutInfo writes by index.
    // startup_fail then checks the size and sends the machine to stFailure if it is wrong.
    void enter_stStartup() { data.lut.resize(lutEntries); }
    bool startup_fail() const { return data.lut.size() != lutEntries; }

    void enter_stReadCnf() {
        diagn(".enter_stReadCnf()\n");
        // Counted before the read, so step is 1 to 12 here and in enter_stReadCnfInfo, and the
        // table index is step - 1. configReady is already set when read 12 is issued, but its
        // guard is consulted only after the answer is stored. The group relies on step starting at
        // 0; action_InitConfig runs on entry to stInitRsc and at each change of group.
        ++step;
        configReady = step == static_cast<int>(configuration.size());
        read(configuration[step - 1]);
    }

    void enter_stReadCnfInfo() {
        // Keeps the low 16 bits, enough for the objects of 1 and 2 bytes; the trigger count below
        // takes all 32 bits from the buffer instead.
        const auto number = static_cast<uint16_t>(littleEndian(readBuf));
        // The calls below pass an assignment as the value, so one expression both stores and logs
        // it.
        const auto info = [this](const char* format, auto value) {
            diagn((Str(".enter_stReadCnfInfo():  ") + format + "\n").c_str(), value);
        };
        switch (step) {
        case 1: info("CameraName = %s", data.name = textOf(readBuf)); break;
        case 2: info("MacAddress = %s", data.macAddress = textOf(readBuf)); break;
        case 3: info("CameraResolutionX = %u", data.resolution.x = number); break;
        case 4: info("CameraResolutionY = %u", data.resolution.y = number); break;
        case 5: info("CameraOffsetX = %u", data.offset.x = number); break;
        case 6: info("CameraOffsetY = %u", data.offset.y = number); break;
        case 7: info("CameraImageWidth = %u", data.imageSize.x = number); break;
        case 8: info("CameraImageHeight = %u", data.imageSize.y = number); break;
        case 9: info("CameraMirror = %u", data.mirror = static_cast<uint8_t>(number)); break;
        case 10: info("CameraRotation = %u", data.rotation = number); break;
        case 11: info("TriggerCount = %lu", triggerCount = littleEndian(readBuf)); break;
        // Step 12, the only one left; any nonzero answer counts as 1.
        default: info("FlashState = %d", flashState = littleEndian(readBuf) != 0 ? 1 : 0); break;
        }
    }

    void enter_stReadFlsName() {
        diagn(".enter_stReadFlsName()\n");
        // Sixteen empty names at the first read drop those of an earlier start-up and give
        // enter_stReadFlsNameInfo a valid place for each index. Unlike in the configuration group,
        // step is the zero-based index here and advances only after the answer is stored.
        if (step == 0)
            data.flashList.assign(flashNames, Str());
        read(flashName(step));
    }

    void enter_stReadFlsNameInfo() {
        data.flashList[step] = textOf(readBuf);
        diagn(".enter_stReadFlsNameInfo():  FlashName[%u] = %s\n", step, data.flashList[step]);
        // After name 15 step becomes 16 and the guarded transition leads to the colour table;
        // before that the machine returns for the next name.
        configReady = ++step == flashNames;
    }

    void enter_stReadLut() {
        diagn(".enter_stReadLut()\n");
        read(lutEntry(step));
    }

    void enter_stReadLutInfo() {
        // The value's bytes 0, 1 and 2 are the entry's bytes in their order.
        const uint32_t raw = littleEndian(readBuf);
        // The casts keep one byte each: raw 0x00112233 gives blue 0x33, green 0x22 and red 0x11.
        // The fourth byte is dropped.
        data.lut[step] = {.blue = static_cast<uint8_t>(raw),
                          .green = static_cast<uint8_t>(raw >> 8),
                          .red = static_cast<uint8_t>(raw >> 16)};
        configReady = ++step == static_cast<int>(lutEntries);
    }

    // Exit action of stReady, so a counter read or flash write still pending is aborted whichever
    // event ends the operation.
    void close_rsc() {
        diagn(".close_rsc\n");
        scpCANopen.abort();
    }

    // Forgets a noted poll, so that it does not trigger a counter read after the next flash write
    // of a later operation.
    void leave_stOperational() {
        camera_controller::leave_stOperational();
        pollDue = false;
    }

    // The flag is set before the event: from stIdle the machine goes to stGetCounter, which clears
    // it, while during a flash write the flag is all that remains of the poll. Each poll arms the
    // timer for the next one.
    void poll() override {
        diagn(".wscctrl_poll\n");
        pollDue = true;
        fsm_event(evPoll);
        pollTimer.arm();
    }

    void enter_stGetCounter() {
        diagn(".enter_stGetCounter()\n");
        pollDue = false;
        read({triggerCounter, 0, 4});
    }

    // Compares for inequality, so a counter that wrapped or restarted at 0 is reported too. The
    // new count is stored before the callback, so a client that asks for it in response gets the
    // current one.
    void read_counter() {
        const uint32_t raw = littleEndian(readBuf);
        if (raw == triggerCount)
            return;
        triggerCount = raw;
        spWscCtrl.cbTriggerCnt();
        diagn(".read_counter():  TriggerCount = %lu\n", triggerCount);
    }

    // beginFlashWrite supplies the bit to send. The state then waits for evRspOk; a write refused
    // at the call becomes evRspFail and leads to stFailure.
    void enter_stFlashState() {
        diagn(".enter_stFlashState()\n");
        if (canbus::writePdoBit(scpCANopen, flashPdo, flashBit, beginFlashWrite()) != 0)
            fsm_event(evRspFail);
    }

    bool check_poll() const { return pollDue; }

    // Where two rows share a state and an event, the guarded one stands first and the other is the
    // fallback; swapped, a group would never end. evRspFail is handled at stInitRsc and stReady,
    // on behalf of the states inside them.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = wscctrl;
        using St = canbus::CameraStates<State>;
        using S = StateRow<T, St>;
        using R = Transition<T, St>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, St>({.names = {.start = stIni, .fault = stRscCntFail, .ready = stRscCntOk}, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,         stRscCntOk,    initial(stStartup),     &T::action_InitConfig},
            {stFailure,         stRscCntOk},
            {stReady,           stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stReadCnf,         stInitRsc,     leaf,                   &T::enter_stReadCnf},
            {stReadCnfInfo,     stInitRsc,     leaf,                   &T::enter_stReadCnfInfo},
            {stReadFlsName,     stInitRsc,     leaf,                   &T::enter_stReadFlsName},
            {stReadFlsNameInfo, stInitRsc,     leaf,                   &T::enter_stReadFlsNameInfo},
            {stReadLut,         stInitRsc,     leaf,                   &T::enter_stReadLut},
            {stReadLutInfo,     stInitRsc,     leaf,                   &T::enter_stReadLutInfo},
            {stOperational,     stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,            stOperational, leaf,                   &T::enter_stIdle,        &T::leave_stIdle},
            {stStartup,         stInitRsc,     leaf,                   &T::enter_stStartup},
            {stGetCounter,      stOperational, leaf,                   &T::enter_stGetCounter},
            {stFlashState,      stOperational, leaf,                   &T::enter_stFlashState},
        }));
        // The start-up reads the configuration, the flash names and the colour table, each read moving on when the
        // node answers it, each group when it is complete; the last group leaves for stReady.
        static constexpr auto transitions = join(resourceRows<T, St>({.start = stIni, .fault = stRscCntFail, .ready = stRscCntOk}), rowsOf<R>({
            {stInitRsc,         evRspFail,   stFailure},
            {stFailure,         evRscChange, stInitRsc},
            {stReady,           evRscChange, stInitRsc},
            {stReady,           evRspFail,   stFailure},
            {stIdle,            evChange,    stFlashState},
            {stReadCnf,         evRspOk,     stReadCnfInfo},
            {stReadCnfInfo,     evTrans,     stReadFlsName, when(&T::guard_ConfigReady), then(&T::action_InitConfig)},
            {stReadCnfInfo,     evTrans,     stReadCnf},
            {stReadFlsName,     evRspOk,     stReadFlsNameInfo},
            {stReadFlsNameInfo, evTrans,     stReadLut,     when(&T::guard_ConfigReady), then(&T::action_InitConfig)},
            {stReadFlsNameInfo, evTrans,     stReadFlsName},
            {stReadLut,         evRspOk,     stReadLutInfo},
            {stReadLutInfo,     evTrans,     stReady,       when(&T::guard_ConfigReady), then(&T::action_InitConfig), leaving(stInitRsc)},
            {stReadLutInfo,     evTrans,     stReadLut},
            {stStartup,         evTrans,     stFailure,     when(&T::startup_fail)},
            {stStartup,         evTrans,     stReadCnf},
            {stIdle,            evPoll,      stGetCounter},
            {stGetCounter,      evRspOk,     stIdle,        then(&T::read_counter)},
            {stFlashState,      evRspOk,     stGetCounter,  when(&T::check_poll), then(&T::action_FlashStateRsp)},
            {stFlashState,      evRspOk,     stIdle,        then(&T::action_FlashStateRsp)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_wscctrl = vorn::applclass<wscctrl>("wscctrl");
