/*
 * Turns the beam messages of a touch frame on raw CAN into key, position and area callbacks,
 * driven by a state machine whose tables stand at the end of the class. Initialisation enables the
 * CAN messages, asks the device for its beam counts, sets the LEDs and builds the keys from the
 * attributes, in that order, since the key offsets and the beam buffers depend on the counts. In
 * operation the receive handler and two timers store data in members and raise events; the entry
 * methods of the states evaluate the beams, send LED commands and report to the clients. Flags in
 * the class carry decisions from one state to the guards of the next.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "ifaces/candrv_ifc/itouchframe.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/candrv_plugin/common/raw_can.hpp"
#include "plugins/candrv_plugin/touch/touch_geometry.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <new>

namespace {

using canbus::touch::Key;
using vorn::cltpctxt;
using vorn::Drect;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Str;

// This column stands in both `FieldDef` and `KeyDef` and links a key to the field whose offset it
// gets.
constexpr Field<int16_t> FieldId{"FieldId"};
constexpr Field<Drect> Rect{"Rect"};
constexpr Field<Str> AlignHorz{"AlignHorz"};
constexpr Field<Str> AlignVert{"AlignVert"};
constexpr Field<int16_t> KeyId{"KeyId"};
constexpr Field<Str> Alignment{"Alignment"};
constexpr Field<int16_t> LedPos{"LedPos"};

/// The frame's identifiers, each added to the node number.
constexpr uint16_t beamsX = 0x180, ledCommand = 0x200, beamsY = 0x280, serviceReply = 0x580, serviceRequest = 0x600;
/// Bits 7 to 10 of an identifier tell its kind.
constexpr uint16_t kindMask = 0x780;
/// Byte 0 of a beam segment: its number, and on the Y axis the end of the frame.
constexpr uint8_t segmentMask = 0x0F, lastSegment = 0x80;

/// Byte 2 of the service messages, and their items.
constexpr uint8_t serviceMark = 2;
// Requests and answers carry the item in byte 3. Only the two counts bring data back; a guard
// answer matters by its arrival alone.
enum class Item : uint8_t { Guard = 1, LedsX = 2, LedsY = 3 };
/// Byte 2 of an LED command, and its commands.
constexpr uint8_t ledMark = 1;
enum class LedCmd : uint8_t { SetEnableLed = 3, SetStatusLed = 4 };

// One timer serves both periods, which is why each user sets the period before arming it.
constexpr int32_t queryPeriodMs = 10000; // for each beam count
constexpr int32_t guardPeriodMs = 1000;  // of silence in operation

/// What a client of the touch frame asked for.
struct Listener {
    bool cbEnabled = false; ///< hears the callbacks
};

/// One axis of beams: the count that the frame reports, the bits of the frame being collected, the beams that may
/// count, and the runs of the last evaluation.
struct Axis {
    // Read from the device before the buffers exist: `segments`, `beams` and `mask` are sized from
    // it in `InitKey`, and the field offsets are computed from it.
    uint16_t leds = 0;
    uint32_t segments = 0;
    std::vector<uint8_t> beams;
    // Laid out bit for bit like `beams`; a set bit lets its beam count.
    std::vector<uint8_t> mask;
    std::vector<int32_t> runs;

    /// Copies the seven beam bytes of segment `s`, if the axis has room for it.
    void store(uint32_t s, const candata& data) {
        // Between `InitBegin` and `InitKey` there are no segments, so beam messages that arrive
        // meanwhile are dropped. The size is tested as well because `InitKey` sets `segments`
        // before it allocates `beams`.
        if (s >= segments || beams.size() < canbus::touch::bytesPerSegment * (s + 1))
            return;
        // Byte 0 is the segment header, so the copy starts at byte 1. Segment 2 lands in bytes 14
        // to 20.
        std::copy(data.begin() + 1, data.end(), beams.begin() + canbus::touch::bytesPerSegment * s);
    }
};

/// A touch frame on raw CAN: rows of light beams along X and Y whose interruptions become key presses, positions
/// and areas for the clients of `TouchFrame`. While disabled a touch only lights the status LED, and an enable key
/// enables the frame; enabled, keys are reported, the function keys choose position or area reports, and `Time`
/// seconds without a touch or LED change disable it again. A guard request follows one silent second, and a second
/// silent one sets the frame up anew.
class canirf : public vorn::applobjct {
    // The frame rests in `stDisabled`, `stReleased` or `stPressed`, and each of these has its own
    // guard and wait state, so that a guard answer leads back to where it was asked. Nearly all
    // other operational states are short steps of an evaluation or wait for the bus to take a
    // message.
    enum State {
        stInitBegin,
        stGetLedX,
        stWaitLedX,
        stGetLedY,
        stWaitLedY,
        stInitEnableLed,
        stInitStatusLed,
        stInitKey,
        stDisabled,
        stGuardDisabled,
        stWaitGuardDisabled,
        stActivateGrab,
        stCalculatePos,
        stLedStatusOff,
        stLedStatusOn,
        stTestEnable,
        stLedEna2On,
        stLedEna1On,
        stEnabled,
        stTestReleased,
        stReleased,
        stGuardReleased,
        stWaitGuardReleased,
        stLedEna,
        stTestPressed,
        stPressed,
        stGuardPressed,
        stWaitGuardPressed,
        stSetOff,
        stLedOff,
        stCmdArea,
        stTouched,
        stReleaseKey,
        stPosition,
        stCmdPos,
        stArea,
        stStoreArea,
        stEvalKey,
        stGrab,
        stCmdGrab
    };
    // The first four come from the CAN client's handlers, `evServiceRsp` from a service answer,
    // `evTimeout` and `evGuardDev` from the guard timer, the last two from client requests.
    // `evNewData` has two sources: a completed beam frame and the expiry of the disable timer.
    enum Event {
        evRspOk,
        evRspFail,
        evCanRecover,
        evCanFail,
        evServiceRsp,
        evTimeout,
        evGuardDev,
        evNewData,
        evLedSet,
        evGrab
    };

    Port<itouchframe::Server> TouchFrame{this,
                                         "TouchFrame",
                                         {.attachreq = [this] { return diagn(".TouchFrame_attachreq\n"), true; },
                                          .detach = [this](const cltpctxt&) { diagn(".TouchFrame_detach\n"); },
                                          .abort = on(&canirf::TouchFrame_abort),
                                          .enable = on(&canirf::TouchFrame_enable),
                                          .posgrab_enable = on(&canirf::TouchFrame_posgrab_enable),
                                          .led_change = on(&canirf::TouchFrame_led_change)}};
    // The upper limit 87 is 0x57, so adding the node never reaches the bits of `kindMask`.
    Attr<int16_t> Node{this, "Node", {.init = 80, .min = 80, .max = 87}, restarts};
    Attr<int16_t> Time{this, "Time", {.init = 30, .min = 1, .max = 3600}, restarts}; // s without a touch
    // The three tables are read during `InitKey` and nowhere else, so changed rows take effect
    // with the next initialisation of the frame.
    Attr<Mrcrd> FieldDef{this, "FieldDef", {.columns = {FieldId, Rect, AlignHorz, AlignVert}}};
    Attr<Mrcrd> KeyDef{this, "KeyDef", {.columns = {KeyId, FieldId, Rect}}};
    Attr<Mrcrd> MaskDef{this, "MaskDef", {.columns = {Alignment, LedPos}}};
    Attr<int16_t> KeyEna1{this, "KeyEna1", {.init = 1, .min = 0, .max = 1000}, restarts};
    Attr<int16_t> KeyEna2{this, "KeyEna2", {.init = 2, .min = 0, .max = 1000}, restarts};
    Attr<int16_t> KeyDis{this, "KeyDis", {.init = 3, .min = 0, .max = 1000}, restarts};
    Attr<int16_t> KeyPos{this, "KeyPos", {.init = 4, .min = 0, .max = 1000}, restarts};
    Attr<int16_t> KeyArea{this, "KeyArea", {.init = 5, .min = 0, .max = 1000}, restarts};
    Port<icandrv::Client> CanCtrl{this, "CanCtrl", required, canHandlers()};
    /// The function keys as the last key initialisation took them; -1 before it.
    struct FuncKeys {
        int16_t ena1 = -1, ena2 = -1, dis = -1, pos = -1, area = -1;
    };

    int32_t drvState = 0;
    bool initOk = false;
    // There is at most one: while it is set, further grabs and LED changes are refused with -1.
    cltpctxt pending;       ///< the grab or LED change still to be answered
    bool ledsTaken = false; ///< the bus took the enable LEDs since the pending request came
    icandrv::Message ledMsg;
    icandrv::Message serviceMsg;
    // `RcvEnable` hands its address to the CAN client, and the receive handler reads each message
    // from here.
    icandrv::Message rxMsg;

    Axis axisX, axisY;
    std::vector<Key> keyTable;
    std::vector<Drect> enableRects1, enableRects2;
    FuncKeys funcKeys;
    // Key under the touch in the latest check, -1 for none. It can differ from `currentKey` until
    // `EvalKey` or `ReleaseKey` has reported the change.
    int16_t activeKey = -1;
    int16_t currentKey = -1; ///< last reported pressed
    vorn::Dpnt touchPos;
    Drect touchArea;

    // `collecting` holds from X segment 0 to the last Y segment. `newData` marks a complete frame
    // not yet evaluated. `guardArmed` holds once `InitKey` has handed the guard timer over from
    // the queries to the supervision.
    bool collecting = false, newData = false, guardArmed = false;
    // `touched` needs beams broken on both axes, `object` on either one. `pressed` means that the
    // present touch has been dealt with; it keeps one long touch from being reported over and
    // over. `disableReq` takes effect only after the touch has ended.
    bool enabled = false, disableReq = false, touched = false, object = false, pressed = false;
    // At most one of `posMode` and `areaMode` is set. `areaPending` holds while an area is being
    // drawn and not yet sent, and `timeoutOnce` after the first silent guard period.
    bool posMode = false, areaMode = false, grab = false, areaPending = false, ledSet = false, timeoutOnce = false;
    // Each LED has a wanted value and the value last sent; a difference between them means that a
    // command is due.
    bool led1Want = false, led1Sent = false, led2Want = false, led2Sent = false, statusWant = false, statusSent = false;

    canbus::PeriodTimer guardTimer{[this] { TmrTimeout(); }};
    canbus::PeriodTimer disableTimer{[this] { TmrDisable(); }};

    /// Those of every raw-CAN client, besides noting whether the bus took the last frame: an LED command still to
    /// be answered is answered when its state is left, after the event of the answer.
    icandrv::Client::Handlers canHandlers() {
        // The standard handler for bus answers is moved into the new one and still called.
        // `ledsTaken` has to be set before that call, because the event it raises can leave the
        // LED state, and `LedRespond` then reads the flag.
        icandrv::Client::Handlers handlers = canbus::rawCanHandlers(
            this, evRspOk, evRspFail, evCanFail, evCanRecover, &drvState, on(&canirf::CanCtrl_cbReceive), "CanCtrl",
            {.state = ".CanCtrl_cbState(): ret %d  state %ld\n"});
        handlers.cbRespond = [this, respond = std::move(handlers.cbRespond)](int16_t status) {
            ledsTaken = canbus::canAnswerOk(status);
            respond(status);
        };
        return handlers;
    }

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    uint16_t id(uint16_t base) const { return static_cast<uint16_t>(base + *Node); }

    // The pending request is dropped without an answer; the LED state that was to answer it then
    // finds nothing to do.
    void TouchFrame_abort(const cltpctxt& client) {
        diagn(".TouchFrame_abort\n");
        client.data<Listener>().cbEnabled = false;
        if (client == pending)
            pending = {};
    }

    void TouchFrame_enable(const cltpctxt& client, bool on) {
        diagn(".TouchFrame_enable(%s)\n", on ? "true" : "false");
        client.data<Listener>().cbEnabled = on;
        client.respond(0);
    }

    // Switching on enables the frame with both enable LEDs and is answered once the bus has taken
    // the LED command. Switching off is answered at once.
    void TouchFrame_posgrab_enable(const cltpctxt& client, bool on) {
        diagn(".TouchFrame_posgrab_enable(%s)\n", on ? "true" : "false");
        if (!on) {
            // No event is raised here: the grab ends with the next evaluation that finds no touch,
            // started by a beam frame or by a guard answer.
            if (grab)
                disableReq = true;
            return client.respond(0);
        }
        if (pending)
            return client.respond(-1);
        pending = client;
        // Set before the event, since the state it leads to sends the wanted LED values, and
        // `enabled` must already hold when the next beam frame is evaluated.
        grab = enabled = led1Want = led2Want = true;
        fsm_event(evGrab);
    }

    // Numbers other than 1 and 2 change no wanted value, yet the LED command is still sent and the
    // client answered after it.
    void TouchFrame_led_change(const cltpctxt& client, int16_t led, int32_t value) {
        diagn(".TouchFrame_led_change()\n");
        if (pending)
            return client.respond(-1);
        // A disabled frame, or one about to be disabled, reports success without touching its
        // LEDs.
        if (!enabled || disableReq)
            return client.respond(0);
        if (led == 1)
            led1Want = value != 0;
        else if (led == 2)
            led2Want = value != 0;
        ledSet = true;
        pending = client;
        fsm_event(evLedSet);
        // An LED change counts as use and starts the `Time` seconds again.
        disableTimer.arm();
    }

    /// Sends to every client that enabled callbacks, in the order of attachment.
    template <class Send>
    void toClients(Send send) {
        for (const cltpctxt& client : TouchFrame.clients())
            if (client.data<Listener>().cbEnabled)
                send(client);
    }

    void sendKey(int16_t key, bool down) {
        diagn(".TouchFrameCb()\n");
        diagn(".TouchFrameCb()  Key %d %s\n", key, down ? "pressed" : "released");
        toClients(
            [&](const cltpctxt& client) { TouchFrame.cbKeyState(client, {.Key = key, .Pressed = down ? 1 : 0}); });
    }

    void sendPos() {
        diagn(".TouchFrameCb()\n");
        diagn(".TouchFrameCb()  Position  %f,%f\n", touchPos.x, touchPos.y);
        toClients([&](const cltpctxt& client) { TouchFrame.cbPos(client, {.X = touchPos.x, .Y = touchPos.y}); });
    }

    void sendArea() {
        const Drect& a = touchArea;
        diagn(".TouchFrameCb()\n");
        diagn(".TouchFrameCb()  Area  %f,%f / %f,%f\n", a.x0, a.y0, a.x1, a.y1);
        toClients([&](const cltpctxt& client) {
            TouchFrame.cbArea(client, {.X1 = a.x0, .Y1 = a.y0, .X2 = a.x1, .Y2 = a.y1});
        });
    }

    // Clears the key after reporting it, so that the several paths that end a touch can all call
    // this and the release still goes out once.
    void releaseKey() {
        if (currentKey == -1)
            return;
        sendKey(currentKey, false);
        currentKey = -1;
    }

    void CanCtrl_cbReceive() {
        // Node 80 sends its X beams as 0x180 + 0x50 = 0x1D0, and 0x1D0 & 0x780 gives 0x180 again.
        switch (rxMsg.Id & kindMask) {
        case beamsX: return collectX();
        case beamsY: return collectY();
        case serviceReply: return serviceAnswer();
        default: return;
        }
    }

    void collectX() {
        const uint32_t s = rxMsg.Data[0] & segmentMask;
        if (s == 0) {
            // A segment 0 always starts a new frame.
            collecting = true;
            diagn(".CanCtrl_cbReceive: COLLECT\n");
        }
        // Without a segment 0 first, as when listening begins in the middle of a frame, the
        // segments are skipped.
        if (collecting)
            axisX.store(s, rxMsg.Data);
    }

    // Y segments follow the X segments and close the frame. A header byte of 0x82 is segment 2 and
    // the last one: its data is stored, then the evaluation starts.
    void collectY() {
        if (!collecting)
            return;
        axisY.store(rxMsg.Data[0] & segmentMask, rxMsg.Data);
        if (!(rxMsg.Data[0] & lastSegment))
            return;
        // During the queries the same timer watches for their answers, and beam frames must not
        // prolong that wait.
        if (guardArmed)
            guardTimer.arm();
        collecting = false;
        diagn(".CanCtrl_cbReceive: COLLECT END\n");
        // Kept as a flag besides the event, because the frame may end while the machine waits for
        // the bus. The states on the way back to rest test the flag and evaluate the frame then.
        newData = true;
        fsm_event(evNewData);
    }

    // Answers without the service mark are ignored. An answer with a beam count also stops the
    // timer that `query` started.
    void serviceAnswer() {
        if (rxMsg.Data[2] != serviceMark)
            return;
        const auto item = static_cast<Item>(rxMsg.Data[3]);
        if (item == Item::LedsX || item == Item::LedsY) {
            guardTimer.disarm();
            // Low byte first: 0x20, 0x01 is 32 + 256 x 1 = 288 beams.
            const auto count = static_cast<uint16_t>(rxMsg.Data[4] + 256 * rxMsg.Data[5]);
            (item == Item::LedsX ? axisX : axisY).leds = count;
            diagn(".CanCtrl_cbReceive: Led %s %u\n", item == Item::LedsX ? "X" : "Y", count);
        }
        fsm_event(evServiceRsp);
    }

    // Fills the item into the message that `MsgEnable` prepared, so that must have run before. The
    // same holds for `sendLed` and its message.
    void sendService(Item item) {
        serviceMsg.Data[3] = static_cast<uint8_t>(item);
        CanCtrl.msg_send(serviceMsg);
    }

    void sendLed(LedCmd command, uint8_t value) {
        ledMsg.Data[4] = static_cast<uint8_t>(command);
        ledMsg.Data[5] = value;
        CanCtrl.msg_send(ledMsg);
    }

    /// Bit 0 enable LED 1, bit 1 enable LED 2.
    void sendEnableLeds() {
        // The device takes both LEDs in one value: LED 2 alone is 2, both are 3, none is 0.
        sendLed(LedCmd::SetEnableLed, static_cast<uint8_t>((led1Want ? 1 : 0) | (led2Want ? 2 : 0)));
        // Noted when the command is sent, not when the bus answers; whether the bus took it is
        // kept in `ledsTaken`.
        led1Sent = led1Want;
        led2Sent = led2Want;
    }

    void sendStatusLed() {
        sendLed(LedCmd::SetStatusLed, statusWant ? 1 : 0);
        statusSent = statusWant;
    }

    // Works in two stages. The first expiry raises `evTimeout`, which in a resting state sends a
    // guard request and in a query starts the initialisation again. If no resting state has
    // cleared `timeoutOnce` by the second expiry, `evGuardDev` sets the frame up anew: with 1000
    // ms, about two seconds after the last beam frame.
    void TmrTimeout() {
        diagn(".TmrTimeout()\n");
        if (timeoutOnce) {
            diagn(".TmrTimeout(): evGuardDev\n");
            return fsm_event(evGuardDev);
        }
        // Timer and flag are set before the event, so that `InitBegin` or a resting state entered
        // through it can still reset them.
        guardTimer.arm();
        timeoutOnce = true;
        diagn(".TmrTimeout(): evTimeout\n");
        fsm_event(evTimeout);
    }

    // Borrows `evNewData` to start an evaluation of the beams already stored. `newData` stays as
    // it is, so the wait states after a guard request also test `disableReq`, or a request made
    // during the guard would go unnoticed. With the modes cleared, an unfinished area is not sent.
    void TmrDisable() {
        diagn(".TmrDisable()\n");
        disableReq = true;
        posMode = areaMode = false;
        fsm_event(evNewData);
    }

    void RcvEnable() {
        diagn(".RcvEnable()\n");
        CanCtrl.rcv_enable(&rxMsg);
    }

    // The two transmit messages are laid out here with the current node number, and later sends
    // change only the item, command and value bytes. Receive and transmit identifiers must be
    // enabled before the first query.
    void MsgEnable() {
        diagn(".MsgEnable()\n");
        ledMsg = {.Id = id(ledCommand), .Type = icandrv::Type::Transmit, .Length = 8, .Data = {0, 0, ledMark}};
        serviceMsg = {
            .Id = id(serviceRequest), .Type = icandrv::Type::Transmit, .Length = 8, .Data = {0, 0, serviceMark}};
        CanCtrl.msg_enable({{id(beamsX), icandrv::Type::Receive},
                            {id(ledCommand), icandrv::Type::Transmit},
                            {id(beamsY), icandrv::Type::Receive},
                            {id(serviceReply), icandrv::Type::Receive},
                            {id(serviceRequest), icandrv::Type::Transmit}});
    }

    void InitOk() { initOk = true; }

    bool open_check() const { return initOk; }

    // Runs when `stReady` is left. With `initOk` cleared, `open_check` holds again only after the
    // messages have been enabled once more.
    void close_rsc() {
        diagn(".close_rsc\n");
        CanCtrl.abort();
        initOk = false;
    }

    // Brings the frame back to its first state, on the first start as well as after a CAN failure,
    // a query without an answer or a failed guard.
    void InitBegin() {
        diagn(".InitBegin()\n");
        guardTimer.disarm();
        // The frame starts disabled, with nothing left to disable; an idle timer takes a changed `Time`.
        disableTimer.disarm();
        for (Axis* axis : {&axisX, &axisY}) {
            // Without segments `Axis::store` takes no beams until `InitKey` has sized the buffers
            // for the counts about to be read.
            axis->beams = {};
            axis->mask = {};
            axis->segments = 0;
        }
        // `buildKeys` appends to these lists; left standing, the old rectangles would still enable
        // the frame after a new initialisation.
        enableRects1.clear();
        enableRects2.clear();
        guardArmed = false;
        activeKey = -1;
        enabled = disableReq = touched = object = pressed = false;
        posMode = areaMode = grab = areaPending = ledSet = timeoutOnce = false;
        led1Want = led2Want = statusWant = false;
        // The opposite of the wanted values, so the LEDs count as unsent until the two LED states
        // of the initialisation have sent them.
        led1Sent = led2Sent = statusSent = true;
        currentKey = -1;
    }

    void query(Item item) {
        sendService(item);
        guardTimer.setPeriod(queryPeriodMs);
        guardTimer.arm();
        // The first expiry has to raise `evTimeout`, for which the wait states have a row. With
        // the flag still set it would raise `evGuardDev`, which only `stOperational` handles.
        timeoutOnce = false;
    }

    void GetLedX() {
        diagn(".GetLedX()\n");
        query(Item::LedsX);
    }

    void GetLedY() {
        diagn(".GetLedY()\n");
        query(Item::LedsY);
    }

    void InitEnableLed() {
        diagn(".canirf_InitEnableLed()\n");
        sendEnableLeds();
    }

    void InitStatusLed() {
        diagn(".canirf_InitStatusLed()\n");
        sendStatusLed();
    }

    /// The offsets that the fields named `field` give a key.
    vorn::Dpnt fieldPoint(int16_t field) const {
        using canbus::touch::Anchor;
        // A key whose field has no row keeps its own coordinates.
        vorn::Dpnt offset{0, 0};
        // The search goes on after a match: several rows with the same id are applied in table
        // order, each starting from the offset reached so far.
        for (std::size_t f = 0; f < FieldDef->size(); ++f) {
            if (FieldDef->get(f, FieldId) != field)
                continue;
            const Drect r = FieldDef->get(f, Rect);
            const Str horz = FieldDef->get(f, AlignHorz), vert = FieldDef->get(f, AlignVert);
            diagn(".getFieldPoint(): Id %d  Rect (%f,%f / %f,%f)  AlignHorz->%s  AlignVert->%s\n", field, r.x0, r.y0,
                  r.x1, r.y1, horz, vert);
            // Words other than these give `Anchor::None`. On Y the start is the bottom.
            const Anchor h = horz == "Left" ? Anchor::Start : horz == "Right" ? Anchor::End : Anchor::None;
            const Anchor v = vert == "Bottom" ? Anchor::Start : vert == "Top" ? Anchor::End : Anchor::None;
            offset.x = canbus::touch::fieldOffset(h, r.x0, r.x1, axisX.leds, offset.x);
            offset.y = canbus::touch::fieldOffset(v, r.y0, r.y1, axisY.leds, offset.y);
        }
        return offset;
    }

    // Moves each key by the offset of its field: a rectangle 10,10 / 20,20 with offset 100,0
    // becomes 110,10 / 120,20. Both beam counts must be known by now.
    void buildKeys() {
        // Resized and then overwritten row by row, so keys of an earlier, longer table do not
        // remain.
        keyTable.resize(KeyDef->size());
        for (std::size_t k = 0; k < KeyDef->size(); ++k) {
            Key& key = keyTable[k];
            key = {KeyDef->get(k, KeyId), KeyDef->get(k, Rect)};
            const int16_t field = KeyDef->get(k, FieldId);
            const vorn::Dpnt offset = fieldPoint(field);
            key.rect = {key.rect.x0 + offset.x, key.rect.y0 + offset.y, key.rect.x1 + offset.x, key.rect.y1 + offset.y};
            diagn(".InitKey(): Id %d  FieldId %d  Rect (%f,%f / %f,%f)\n", key.id, field, key.rect.x0, key.rect.y0,
                  key.rect.x1, key.rect.y1);
            // The enable keys are also collected on their own, because a disabled frame looks at
            // these alone. Several keys may share the id. If both attributes name the same id, its
            // rectangles go to the first list.
            if (key.id == *KeyEna1)
                enableRects1.push_back(key.rect);
            else if (key.id == *KeyEna2)
                enableRects2.push_back(key.rect);
        }
        for (auto [rects, name] : {std::pair{&enableRects1, "KeyEna1"}, std::pair{&enableRects2, "KeyEna2"}})
            for (std::size_t i = 0; i < rects->size(); ++i) {
                const Drect& r = (*rects)[i];
                diagn(".InitKey(): %s[%d] (%f,%f / %f,%f)\n", name, i, r.x0, r.y0, r.x1, r.y1);
            }
        for (const Key& key : keyTable)
            diagn(".InitKey(): Id %d  FieldPos (%f,%f / %f,%f)\n", key.id, key.rect.x0, key.rect.y0, key.rect.x1,
                  key.rect.y1);
    }

    /// Every beam counts but those that `MaskDef` names by their 1-based number.
    void LedMaskInit() {
        std::ranges::fill(axisX.mask, 0xFF);
        std::ranges::fill(axisY.mask, 0xFF);
        for (std::size_t m = 0; m < MaskDef->size(); ++m) {
            const Str alignment = MaskDef->get(m, Alignment);
            const int16_t pos = MaskDef->get(m, LedPos);
            diagn(".LedMaskInit(): Alignment: %s  Pos: %d\n", alignment, pos);
            Axis* axis = alignment == "X" ? &axisX : alignment == "Y" ? &axisY : nullptr;
            // Rows with another alignment or a beam outside 1 to the reported count are skipped.
            if (!axis || pos < 1 || pos > axis->leds)
                continue;
            // Beam 10 is bit (10 - 1) % 8 = 1 of byte (10 - 1) / 8 = 1, so that byte is masked
            // with 0xFD.
            axis->mask[(pos - 1) / 8] &= static_cast<uint8_t>(~(1u << ((pos - 1) % 8)));
        }
    }

    // Sizes the buffers, places the keys, fills the masks, and then turns the guard timer from the
    // queries to the supervision of the running frame. The masks come after the sizing, since
    // `LedMaskInit` fills and indexes what is allocated here.
    void InitKey() {
        diagn(".InitKey()\n");
        try {
            for (Axis* axis : {&axisX, &axisY}) {
                axis->segments = canbus::touch::segmentCount(axis->leds);
                axis->beams.assign(canbus::touch::bytesPerSegment * axis->segments, 0);
                axis->mask.assign(canbus::touch::bytesPerSegment * axis->segments, 0);
            }
            diagn(".InitKey(): MsgX %d  MsgY %d\n", axisX.segments, axisY.segments);
            buildKeys();
        } catch (const std::bad_alloc&) {
            diagn(".InitKey(): mem_allocate error\n");
            return;
        }
        LedMaskInit();
        // The numbers are copied, so the evaluation compares against the same function keys for
        // which the enable rectangles were collected.
        funcKeys = {*KeyEna1, *KeyEna2, *KeyDis, *KeyPos, *KeyArea};
        guardArmed = true;
        guardTimer.setPeriod(guardPeriodMs);
        guardTimer.arm();
        // Only the period is set; the timer is armed by a touch of the enabled frame or an LED
        // change. The largest `Time`, 3600, gives 3600000 ms, which fits 32 bits.
        disableTimer.setPeriod(int32_t{*Time} * 1000);
    }

    // The port opens only now, so that no client request comes in before keys and LEDs are set up.
    // It closes again when a CAN failure or a failed guard leads out of operation.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        TouchFrame.open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        TouchFrame.close();
    }

    /// The resting states let requests in.
    void enter_Disabled() {
        run();
        // `disableReq` has to last until here: it is what leads `stLedEna` to this state after the
        // LEDs have been switched off.
        ledSet = enabled = disableReq = timeoutOnce = false;
    }

    void enter_Released() {
        run();
        // Clearing `timeoutOnce` on the way back to rest, here as in the other resting states,
        // tells the guard timer that the device has shown life.
        areaPending = timeoutOnce = false;
    }

    void enter_Pressed() {
        run();
        timeoutOnce = false;
    }

    // Shared by the three guard states. The answer is awaited in a state of its own, since the bus
    // first confirms the request.
    void enter_GuardDev() { sendService(Item::Guard); }

    // Reduces the stored beams to the centres of the interrupted runs on each axis, on which the
    // key, position and area checks work afterwards.
    void CalculatePos() {
        diagn(".CalculatePos()\n");
        // Cleared before the evaluation, so that a frame completed later counts as new.
        newData = false;
        for (auto [axis, name] : {std::pair{&axisX, "X"}, std::pair{&axisY, "Y"}}) {
            axis->runs = canbus::touch::runCentres(axis->beams, axis->mask, axis->leds);
            for (std::size_t i = 0; i < axis->runs.size(); ++i)
                diagn(".calc() %s[%d] %d\n", name, i, axis->runs[i]);
        }
        const bool x = !axisX.runs.empty(), y = !axisY.runs.empty();
        touched = x && y;
        // An object that breaks beams on one axis alone lights the status LED but is no touch.
        object = statusWant = x || y;
    }

    // A guard with a side effect: it stores the key found, or -1. `CompareKey` and `EvalKey` read
    // that value, so its row must stay ahead of theirs among the rows of `stTouched`.
    bool CheckKeyActive() {
        diagn(".CheckKeyActive()\n");
        const std::optional<int16_t> key = canbus::touch::keyUnder(keyTable, axisX.runs, axisY.runs);
        activeKey = key.value_or(-1);
        if (key)
            diagn(".CheckKeyActive()  key %d\n", *key);
        return key.has_value();
    }

    // Also a guard that changes state: on a hit it enables the frame. On a miss nothing changes,
    // so the second enable key can be tested after the first.
    bool checkEnable(const std::vector<Drect>& rects, int16_t key) {
        if (!canbus::touch::touchesAny(rects, axisX.runs, axisY.runs))
            return false;
        activeKey = key;
        enabled = true;
        return true;
    }

    bool CheckEnable1() {
        diagn(".CheckEnable1()\n");
        return checkEnable(enableRects1, funcKeys.ena1);
    }

    bool CheckEnable2() {
        diagn(".CheckEnable2()\n");
        return checkEnable(enableRects2, funcKeys.ena2);
    }

    // With nothing to change, the evaluation passes by the two LED states and puts no message on
    // the bus.
    bool CheckLedStatus() const { return statusSent == statusWant; }
    bool CheckNotTouched() const { return !touched; }
    // `areaPending` keeps the area from going out when the area key itself is released: the mode
    // is on by then, but no touch has been stored.
    bool CheckCmdArea() const { return areaMode && areaPending; }
    // Differs after `CheckKeyActive` found no key although one is still reported as pressed, that
    // is, when the finger has slid off it.
    bool CompareKey() const { return currentKey != activeKey; }

    void LedStatusOn() {
        statusWant = true;
        sendStatusLed();
    }

    void LedStatusOff() {
        statusWant = false;
        sendStatusLed();
    }

    // Sends nothing yet. `ledSet` makes `stEvalKey` continue to `stLedEna`, where the command goes
    // out, so the LEDs are sent once after the key has been evaluated.
    void LedEna1On() {
        led1Want = true;
        led2Want = false;
        ledSet = true;
    }

    void LedEna2On() {
        led1Want = false;
        led2Want = true;
        ledSet = true;
    }

    void Enabled() { diagn(".Enabled()\n"); }

    void ActivateGrab() {
        diagn(".ActivateGrab()\n");
        // Reset before sending, so that only the bus's answer to this command can make the request
        // succeed; leaving the state on a failure answers -1.
        ledsTaken = false;
        sendEnableLeds();
    }

    // Reached from client requests, from key evaluation and from `LedOff`. Where it goes next
    // depends on the flags: back to the pressed touch first, then to disabled, otherwise to
    // released.
    void LedEna() {
        diagn(".LedEna()\n");
        ledsTaken = false;
        sendEnableLeds();
        ledSet = false;
    }

    /// A grab or LED change is answered once its LEDs are out; one that the bus did not take fails.
    void LedRespond() {
        // `pending` is emptied before the answer goes out, so the slot is free by the time the
        // client hears of it. LED commands that came from a key have no client and need no answer.
        if (pending)
            std::exchange(pending, {}).respond(ledsTaken ? 0 : -1);
    }

    // Each evaluation of the enabled frame that finds a touch starts the `Time` seconds again, so
    // a long touch does not run into the disabling.
    void Touched() { disableTimer.arm(); }

    // Acts on the key that `CheckKeyActive` found. If two function keys share a number, the first
    // branch wins. Ordinary keys match none and are only reported.
    void EvalKey() {
        diagn(".EvalKey()  ActKey %d\n", activeKey);
        // Any key ends position and area reports; the two mode keys switch their own back on
        // below.
        posMode = areaMode = false;
        if (activeKey == funcKeys.ena1) {
            diagn(".EvalKey()  ENABLE 1\n");
            led1Want = true;
            led2Want = false;
        } else if (activeKey == funcKeys.ena2) {
            diagn(".EvalKey()  ENABLE 2\n");
            led1Want = false;
            led2Want = true;
        } else if (activeKey == funcKeys.dis) {
            diagn(".EvalKey()  DISABLE\n");
            led1Want = led2Want = false;
            // The LEDs go out while the key is still held, but the frame stays enabled until the
            // release, so that the release is still reported.
            disableReq = true;
        } else if (activeKey == funcKeys.pos) {
            diagn(".EvalKey()  POS\n");
            posMode = true;
        } else if (activeKey == funcKeys.area) {
            diagn(".EvalKey()  AREA\n");
            areaMode = true;
        }
        if (led1Want != led1Sent || led2Want != led2Sent)
            ledSet = true;
        // On the first evaluation of a touch the LEDs are sent even if unchanged. If the finger
        // slides from key 7 to key 8, the release of 7 goes out before the press of 8; a finger
        // resting on one key reports nothing more.
        if (!pressed) {
            ledSet = pressed = true;
            currentKey = activeKey;
            sendKey(currentKey, true);
        } else if (activeKey != currentKey) {
            releaseKey();
            currentKey = activeKey;
            sendKey(currentKey, true);
        }
    }

    vorn::Dpnt MeanPos() const {
        diagn(".MeanPos()\n");
        return canbus::touch::meanPosition(axisX.runs, axisY.runs);
    }

    // With `pressed` set, `stPosition` passes by this state until `SetOff`, so each touch reports
    // one position. The touch on the position key counts as pressed too, so the finger must be
    // lifted before the first position.
    void CmdPos() {
        diagn(".CmdPos()\n");
        touchPos = MeanPos();
        pressed = true;
        sendPos();
    }

    // A grab yields one position: the disable request set here switches the frame off once the
    // finger is lifted, and `LedOff` then ends the grab.
    void CmdGrab() {
        diagn(".CmdGrab()\n");
        touchPos = MeanPos();
        pressed = disableReq = true;
        sendPos();
    }

    // Starts an area at the first point of a touch, as a rectangle without extent.
    void StoreArea() {
        const vorn::Dpnt p = MeanPos();
        diagn(".StoreArea()  %f,%f\n", p.x, p.y);
        touchArea = {p.x, p.y, p.x, p.y};
        diagn(".StoreArea()  Area  %f,%f / %f,%f\n", touchArea.x0, touchArea.y0, touchArea.x1, touchArea.y1);
        areaPending = pressed = true;
    }

    // Runs on each evaluation in area mode, on the first one too, before `StoreArea`. What it does
    // to an old area then has no effect, since `StoreArea` overwrites all four coordinates.
    void StoreLastPos() {
        diagn(".StoreLastPos()\n");
        const vorn::Dpnt p = MeanPos();
        diagn(".AreaMinMax()  %f,%f\n", p.x, p.y);
        touchArea = canbus::touch::extended(touchArea, p);
        diagn(".AreaMinMax()  Area  %f,%f / %f,%f\n", touchArea.x0, touchArea.y0, touchArea.x1, touchArea.y1);
    }

    /// The area goes out once: evaluations before the frame rests again find nothing pending.
    void CmdArea() {
        diagn(".CmdArea()\n");
        touchArea = canbus::touch::normalised(touchArea);
        areaPending = false;
        sendArea();
    }

    void ReleaseKey() { releaseKey(); }

    // Ends a touch while the frame stays enabled. Clearing `pressed` lets the next touch report
    // again.
    void SetOff() {
        diagn(".canirf_SetOff()\n");
        releaseKey();
        pressed = false;
    }

    // Ends a touch and the enabling together. The LED command follows in `stLedEna`, and with
    // `pressed` cleared and `disableReq` still set the machine goes on from there to `stDisabled`.
    void LedOff() {
        diagn(".LedOff()\n");
        led1Want = led2Want = enabled = pressed = grab = false;
        releaseKey();
    }

    // State rows give the parent, the initial substate and the entry and exit methods; transition
    // rows give state, event, target and guard. The rows of `stReady` and `stOperational` serve
    // their substates, which is how a CAN failure or a failed guard is handled from anywhere in
    // operation.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = canirf;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,           stRscCntOk,    initial(stRcvEnable)},
            {stFailure,           stRscCntOk},
            {stReady,             stRscCntOk,    initial(stInitBegin), none,                    &T::close_rsc},
            {stRcvEnable,         stInitRsc,     leaf,                 &T::RcvEnable},
            {stMsgEnable,         stInitRsc,     leaf,                 &T::MsgEnable},
            {stInitOk,            stInitRsc},
            {stInitBegin,         stReady,       leaf,                 &T::InitBegin},
            {stGetLedX,           stReady,       leaf,                 &T::GetLedX},
            {stWaitLedX,          stReady},
            {stCanFail,           stReady},
            {stGetLedY,           stReady,       leaf,                 &T::GetLedY},
            {stWaitLedY,          stReady},
            {stInitEnableLed,     stReady,       leaf,                 &T::InitEnableLed},
            {stInitStatusLed,     stReady,       leaf,                 &T::InitStatusLed},
            {stInitKey,           stReady,       leaf,                 &T::InitKey},
            {stOperational,       stReady,       initial(stDisabled),  &T::enter_stOperational, &T::leave_stOperational},
            {stDisabled,          stOperational, leaf,                 &T::enter_Disabled,      &T::halt},
            {stGuardDisabled,     stOperational, leaf,                 &T::enter_GuardDev},
            {stWaitGuardDisabled, stOperational},
            {stActivateGrab,      stOperational, leaf,                 &T::ActivateGrab,        &T::LedRespond},
            {stCalculatePos,      stOperational, leaf,                 &T::CalculatePos},
            {stLedStatusOff,      stOperational, leaf,                 &T::LedStatusOff},
            {stLedStatusOn,       stOperational, leaf,                 &T::LedStatusOn},
            {stTestEnable,        stOperational},
            {stLedEna2On,         stOperational, leaf,                 &T::LedEna2On},
            {stLedEna1On,         stOperational, leaf,                 &T::LedEna1On},
            {stEnabled,           stOperational, leaf,                 &T::Enabled},
            {stTestReleased,      stOperational},
            {stReleased,          stOperational, leaf,                 &T::enter_Released,      &T::halt},
            {stGuardReleased,     stOperational, leaf,                 &T::enter_GuardDev},
            {stWaitGuardReleased, stOperational},
            {stLedEna,            stOperational, leaf,                 &T::LedEna,              &T::LedRespond},
            {stTestPressed,       stOperational},
            {stPressed,           stOperational, leaf,                 &T::enter_Pressed,       &T::halt},
            {stGuardPressed,      stOperational, leaf,                 &T::enter_GuardDev},
            {stWaitGuardPressed,  stOperational},
            {stSetOff,            stOperational, leaf,                 &T::SetOff},
            {stLedOff,            stOperational, leaf,                 &T::LedOff},
            {stCmdArea,           stOperational, leaf,                 &T::CmdArea},
            {stTouched,           stOperational, leaf,                 &T::Touched},
            {stReleaseKey,        stOperational, leaf,                 &T::ReleaseKey},
            {stPosition,          stOperational},
            {stCmdPos,            stOperational, leaf,                 &T::CmdPos},
            {stArea,              stOperational, leaf,                 &T::StoreLastPos},
            {stStoreArea,         stOperational, leaf,                 &T::StoreArea},
            {stEvalKey,           stOperational, leaf,                 &T::EvalKey},
            {stGrab,              stOperational},
            {stCmdGrab,           stOperational, leaf,                 &T::CmdGrab},
        }));
        // These guards read the flags when an event is handled, so a flag must be set before the
        // event that depends on it.
        static constexpr auto hasNewData = when(flag<&T::newData>);
        static constexpr auto isPressed = when(flag<&T::pressed>);
        static constexpr auto isDisabling = when(flag<&T::disableReq>);
        // Where a state has several rows for one event, the order is part of the logic and the row
        // without a guard comes last. In `stEnabled` a touch goes before a finished area, that
        // before disabling, and that before an ordinary release. In `stTouched` a grab goes before
        // any key, and a key before area and position.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,           evRspFail,    stFailure},
            {stReady,             evRspFail,    stFailure},
            {stFailure,           evRscChange,  stInitRsc},
            {stReady,             evRscChange,  stInitRsc},
            {stRcvEnable,         evRspOk,      stMsgEnable},
            {stMsgEnable,         evRspOk,      stInitOk,        then(&T::InitOk)},
            {stInitOk,            evTrans,      stReady,         when(&T::open_check), leaving(stInitRsc)},
            {stInitOk,            evTrans,      stFailure},
            {stInitBegin,         evTrans,      stGetLedX},
            {stGetLedX,           evRspOk,      stWaitLedX},
            {stWaitLedX,          evServiceRsp, stGetLedY},
            {stWaitLedX,          evTimeout,    stInitBegin},
            {stWaitLedX,          evCanFail,    stCanFail},
            {stCanFail,           evCanRecover, stInitBegin},
            {stGetLedY,           evRspOk,      stWaitLedY},
            {stWaitLedY,          evServiceRsp, stInitEnableLed, then(&T::InitOk)},
            {stWaitLedY,          evTimeout,    stInitBegin},
            {stWaitLedY,          evCanFail,    stCanFail},
            {stInitEnableLed,     evRspOk,      stInitStatusLed},
            {stInitStatusLed,     evRspOk,      stInitKey},
            {stInitKey,           evTrans,      stOperational},
            {stOperational,       evCanFail,    stCanFail},
            {stOperational,       evGuardDev,   stInitBegin},
            {stDisabled,          evNewData,    stCalculatePos},
            {stDisabled,          evGrab,       stActivateGrab},
            {stDisabled,          evTimeout,    stGuardDisabled},
            {stGuardDisabled,     evRspOk,      stWaitGuardDisabled},
            {stWaitGuardDisabled, evServiceRsp, stCalculatePos,  hasNewData},
            {stWaitGuardDisabled, evServiceRsp, stDisabled},
            {stWaitGuardDisabled, evNewData,    stCalculatePos},
            // Back to stDisabled would forget the enabling that the grab asked for.
            {stActivateGrab,      evRspOk,      stCalculatePos,  hasNewData},
            {stActivateGrab,      evRspOk,      stTestReleased},
            {stCalculatePos,      evTrans,      stTestEnable,    when(&T::CheckLedStatus)},
            {stCalculatePos,      evTrans,      stLedStatusOn,   when(flag<&T::object>)},
            {stCalculatePos,      evTrans,      stLedStatusOff},
            {stLedStatusOff,      evRspOk,      stTestEnable},
            {stLedStatusOn,       evRspOk,      stTestEnable},
            {stTestEnable,        evTrans,      stEnabled,       when(flag<&T::enabled>)},
            {stTestEnable,        evTrans,      stDisabled,      when(&T::CheckNotTouched)},
            {stTestEnable,        evTrans,      stLedEna1On,     when(&T::CheckEnable1)},
            {stTestEnable,        evTrans,      stLedEna2On,     when(&T::CheckEnable2)},
            {stTestEnable,        evTrans,      stDisabled},
            {stLedEna2On,         evTrans,      stEnabled},
            {stLedEna1On,         evTrans,      stEnabled},
            {stEnabled,           evTrans,      stTouched,       when(flag<&T::touched>)},
            {stEnabled,           evTrans,      stCmdArea,       when(&T::CheckCmdArea)},
            {stEnabled,           evTrans,      stLedOff,        isDisabling},
            {stEnabled,           evTrans,      stSetOff,        isPressed},
            {stEnabled,           evTrans,      stTestReleased},
            {stTestReleased,      evTrans,      stCalculatePos,  hasNewData},
            {stTestReleased,      evTrans,      stReleased},
            {stReleased,          evNewData,    stCalculatePos},
            {stReleased,          evGrab,       stLedEna},
            {stReleased,          evLedSet,     stLedEna},
            {stReleased,          evTimeout,    stGuardReleased},
            {stGuardReleased,     evRspOk,      stWaitGuardReleased},
            {stWaitGuardReleased, evServiceRsp, stCalculatePos,  isDisabling},
            {stWaitGuardReleased, evServiceRsp, stCalculatePos,  hasNewData},
            {stWaitGuardReleased, evServiceRsp, stReleased},
            {stWaitGuardReleased, evNewData,    stCalculatePos},
            {stLedEna,            evRspOk,      stTestPressed,   isPressed},
            {stLedEna,            evRspOk,      stDisabled,      isDisabling},
            {stLedEna,            evRspOk,      stTestReleased},
            {stTestPressed,       evTrans,      stCalculatePos,  hasNewData},
            {stTestPressed,       evTrans,      stPressed},
            {stPressed,           evNewData,    stCalculatePos},
            {stPressed,           evGrab,       stLedEna},
            {stPressed,           evLedSet,     stLedEna},
            {stPressed,           evTimeout,    stGuardPressed},
            {stGuardPressed,      evRspOk,      stWaitGuardPressed},
            {stWaitGuardPressed,  evServiceRsp, stCalculatePos,  isDisabling},
            {stWaitGuardPressed,  evServiceRsp, stCalculatePos,  hasNewData},
            {stWaitGuardPressed,  evServiceRsp, stPressed},
            {stWaitGuardPressed,  evNewData,    stCalculatePos},
            {stSetOff,            evTrans,      stTestReleased},
            {stLedOff,            evTrans,      stLedEna},
            {stCmdArea,           evTrans,      stSetOff},
            {stTouched,           evTrans,      stGrab,          when(flag<&T::grab>)},
            {stTouched,           evTrans,      stEvalKey,       when(&T::CheckKeyActive)},
            {stTouched,           evTrans,      stArea,          when(flag<&T::areaMode>)},
            {stTouched,           evTrans,      stPosition,      when(flag<&T::posMode>)},
            {stTouched,           evTrans,      stReleaseKey,    when(&T::CompareKey)},
            {stTouched,           evTrans,      stTestPressed},
            {stReleaseKey,        evTrans,      stTestPressed},
            {stPosition,          evTrans,      stTestPressed,   isPressed},
            {stPosition,          evTrans,      stCmdPos},
            {stCmdPos,            evTrans,      stTestPressed},
            {stArea,              evTrans,      stTestPressed,   isPressed},
            {stArea,              evTrans,      stStoreArea},
            {stStoreArea,         evTrans,      stTestPressed},
            {stEvalKey,           evTrans,      stLedEna,        when(flag<&T::ledSet>)},
            {stEvalKey,           evTrans,      stTestPressed},
            {stGrab,              evTrans,      stTestPressed,   isPressed},
            {stGrab,              evTrans,      stCmdGrab},
            {stCmdGrab,           evTrans,      stTestPressed},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class stays in the unnamed namespace; this descriptor is the one object defined outside it.
const vorn::ApplClass class_canirf = vorn::applclass<canirf>("canirf");
