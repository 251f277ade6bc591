/*
 * Serves the keys and LEDs of one operator keyboard, with a Layout supplying all that differs
 * between the two keyboard types. Start-up attaches the PDO, enables reception and builds keyTbl
 * and ledTbl from the configured names. In operation, action_Key compares each received PDO with
 * keyTbl and passes changes to the registered clients. An LED request is noted by
 * KeybPort_setLedState, written in stWaitRspLed and answered by action_Led after confirmation.
 */
#include "ifaces/candrv_ifc/ikeybio.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/pdo_bit.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

using vorn::cltpctxt;
using vorn::Field;
using vorn::Mrcrd;
using vorn::Str;

// Column shared by Keys and LEDs. The position of a row, not its name, decides which key or LED it
// belongs to.
constexpr Field<Str> Name{"Name"};

/// Where a keyboard's keys and LEDs lie: how many keyboards a node carries, how many keys and LEDs each has, and
/// the PDO and bits of keyboard `id`.
struct Layout {
    // Upper limit of the Id attribute. Keyboard numbers start at 1, while key and LED numbers
    // start at 0.
    int16_t maxId;
    int keys;
    int leds;
    // Plain function pointers, so a layout can be a constexpr object; the lambdas assigned to them
    // must not capture anything.
    uint16_t (*pdo)(int16_t id);
    int (*keyBit)(int16_t id, int key);
    int (*ledBit)(int16_t id, int led);
};

/// `keybmsh`: five keys and three LEDs on each of up to ten keyboards, all in PDO 1.
constexpr Layout mshLayout{
    .maxId = 10,
    .keys = 5,
    .leds = 3,
    .pdo = [](int16_t) -> uint16_t { return 1; },
    .keyBit = [](int16_t id, int key) { return key == 0 ? 47 + id : 4 * (id - 1) + key - 1; },
    .ledBit = [](int16_t id, int led) { return 4 * (id - 1) + led; },
};

/// `keybdgc`: fourteen keys and five LEDs on each of up to sixteen keyboards, four to a PDO in slots of 16 bits.
constexpr std::array<int, 14> dgcKeyOffset{3, 0, 1, 14, 8, 6, 5, 4, 2, 11, 13, 9, 10, 0};
// Bit offsets within the 16-bit slot of a keyboard, indexed by LED number: LED 0 of the keyboard
// in slot 1 lies at 16 + 2 = bit 18.
constexpr std::array<int, 5> dgcLedOffset{2, 0, 1, 3, 4};
// Keyboards count from 1 and slots from 0, so keyboards 1 to 4 take slots 0 to 3 and keyboard 5 is
// back at slot 0.
constexpr int dgcSlot(int16_t id) {
    return (id - 1) % 4;
}
constexpr Layout dgcLayout{
    .maxId = 16,
    .keys = 14,
    .leds = 5,
    .pdo = [](int16_t id) { return static_cast<uint16_t>(id / 4 + 1); },
    .keyBit = [](int16_t id, int key) { return 16 * dgcSlot(id) + dgcKeyOffset[key]; },
    .ledBit = [](int16_t id, int led) { return 16 * dgcSlot(id) + dgcLedOffset[led]; },
};

// One key or LED. The index in its table is the number that the layout functions take.
struct Item {
    Str name;
    int32_t state = 0;
};

/// An operator keyboard on a CANopen input/output node, keyboard `Id` of several: its keys are bits of a transmit
/// PDO and its LEDs bits of the receive PDO of the same number, each named by a row of `Keys` or `LEDs`. The
/// layout gives the numbers and the bits.
class keyboard : public vorn::applobjct {
protected:
    // Keeps a reference, not a copy, so the layout must outlive the object; the two layouts in use
    // are namespace constants.
    explicit keyboard(const Layout& layout) : layout(layout) {}

private:
    enum State { stInitIoDef, stIdle, stWaitRspLed };
    enum Event { evRspOk, evRspFail, evEmcError, evEmcRecover, evKey, evLed };

    using Registered = vorn::Buffer<ikeybio::KeyState>;

    // Must stay declared before Id: members are initialised in order of declaration, and the
    // initialiser of Id reads layout.maxId.
    const Layout& layout;

    Port<ikeybio::Server> KeybPort{this,
                                   "KeybPort",
                                   {.attachreq = [this] { return diagn(".KeybPort_attachreq\n"), true; },
                                    .detach = [this](const cltpctxt&) { diagn(".KeybPort_detach\n"); },
                                    .abort = on(&keyboard::KeybPort_abort),
                                    .getKeyState = [this](const Str& key) { return stateOf(keyTbl, key, "Key"); },
                                    .getLedState = [this](const Str& led) { return stateOf(ledTbl, led, "Led"); },
                                    .register_ = on(&keyboard::KeybPort_register),
                                    .unregister = on(&keyboard::KeybPort_unregister),
                                    .setLedState = on(&keyboard::KeybPort_setLedState)}};
    canbus::CanopenClient CANopen{this,
                                  "CANopen",
                                  required,
                                  {.cbRespond = traced(".CANopen_cbRespond()   %d\n", raise(evRspOk, evRspFail)),
                                   .pdo = canbus::raisingPdo(this, evKey),
                                   .emergency = canbus::errorOrRecovery(this, evEmcError, evEmcRecover)}};
    Attr<int16_t> Id{this, "Id", {.init = 1, .min = 1, .max = layout.maxId}, restarts};
    Attr<Mrcrd> Keys{this, "Keys", {.columns = {Name}}, restarts};
    Attr<Mrcrd> LEDs{this, "LEDs", {.columns = {Name}}, restarts};

    bool openOk = false;
    // Both tables are rebuilt at every start with exactly layout.keys and layout.leds entries, so
    // the loops and ledIdx can index them without further checks.
    std::vector<Item> keyTbl;
    std::vector<Item> ledTbl;
    cltpctxt ledReq; ///< whose LED is being written
    int32_t ledState = 0;
    int ledIdx = 0;
    // Working copy of Id, from which the PDO number and bit positions are computed.
    int16_t keybId = 1;

    // The registration lives in the data attached to the client, so the object needs no client
    // list of its own. An empty buffer means not registered.
    static Registered& registered(const cltpctxt& client) { return client.data<Registered>(); }

    void attr_postupd() override { diagn(".attr_postupd\n"); }

    // Answers from the table without asking the node. An unknown name gives nullopt; if a name
    // occurs twice, the first entry wins.
    std::optional<int32_t> stateOf(const std::vector<Item>& table, const Str& name, const char* kind) const {
        diagn(".KeybPort_get%sState(): %s %s\n", kind, kind, name);
        for (const Item& item : table)
            if (item.name == name)
                return item.state;
        return std::nullopt;
    }

    // Besides the registration this forgets a pending LED request of the client. The write itself
    // goes on, and action_Led still records the new LED state.
    void KeybPort_abort(const cltpctxt& client) {
        diagn(".KeybPort_abort\n");
        registered(client) = {};
        if (client == ledReq)
            ledReq = {};
    }

    // The first registration stays in force: registering the same record again succeeds, a
    // different one is answered with -1 until unregister has cleared the old one.
    void KeybPort_register(const cltpctxt& client, const Registered& record) {
        diagn(".KeybPort_register\n");
        Registered& held = registered(client);
        if (!held)
            held = record;
        client.respond(held == record ? 0 : -1);
    }

    void KeybPort_unregister(const cltpctxt& client) {
        diagn(".KeybPort_unregister\n");
        registered(client) = {};
        client.respond(0);
    }

    // An unknown name is refused at once with -1. Otherwise the response waits for action_Led, and
    // the three fields carry the request there through the state machine.
    void KeybPort_setLedState(const cltpctxt& client, const Str& name, int32_t state) {
        diagn(".KeybPort_setLedState(): Led %s  State %d\n", name, state);
        const auto found = std::ranges::find(ledTbl, name, &Item::name);
        if (found == ledTbl.end())
            return client.respond(-1);
        // The distance from the start of the table is the LED number that layout.ledBit expects.
        ledIdx = static_cast<int>(found - ledTbl.begin());
        ledState = state;
        ledReq = client;
        fsm_event(evLed);
    }

    uint16_t pdo() const { return layout.pdo(keybId); }

    void enter_PdoAttach() {
        diagn(".PdoAttach\n");
        keybId = *Id;
        CANopen.attach({pdo()});
    }

    void enter_RcvEnable() {
        diagn(".RcvEnable\n");
        CANopen.enableReception();
    }

    // Always returns count entries. Surplus rows are ignored, and entries without a row keep an
    // empty name, so their keys and LEDs can still be indexed. States start at 0.
    static std::vector<Item> named(const Mrcrd& rows, int count, const char* kind, auto trace) {
        std::vector<Item> table(count);
        for (int i = 0; i < count && static_cast<std::size_t>(i) < rows.size(); ++i)
            table[i].name = rows.get(i, Name);
        for (int i = 0; i < count; ++i)
            trace(kind, i, table[i].name);
        return table;
    }

    // Runs as the action of the transition into stInitIoDef, so openOk is already set when the
    // guard of that state is checked. As the new tables hold state 0, a key held down at start-up
    // is reported with the first PDO handled.
    void enter_InitIoDef() {
        diagn(".enter_InitIoDef()\n");
        keybId = *Id;
        const auto trace = [this](const char* kind, int i, const Str& name) {
            diagn(".enter_InitIoDef(): %s %d: %s\n", kind, i, name);
        };
        keyTbl = named(*Keys, layout.keys, "Key", trace);
        ledTbl = named(*LEDs, layout.leds, "Led", trace);
        openOk = true;
    }

    bool open_check() const { return openOk; }

    // Exit action of stReady. Clearing openOk forces the next start to build the tables again
    // before it can be ready.
    void close_rsc() {
        diagn(".close_rsc\n");
        CANopen.abort();
        openOk = false;
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        KeybPort.open();
        halt();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        KeybPort.close();
    }

    // Compares with the stored states and not with the previous PDO, so a change in a PDO that was
    // not handled is still found in the next one. Several keys changing in one PDO give one
    // callback each, in order of key number.
    void action_Key() {
        const candata& data = CANopen.received().Data;
        for (int key = 0; key < layout.keys; ++key) {
            const int32_t state = canbus::pdoBit(data, layout.keyBit(keybId, key));
            if (state == keyTbl[key].state)
                continue;
            diagn(".action_Key()  key: %d  state: %d\n", key, state);
            // Stored before the callbacks, so a client calling getKeyState from within one sees
            // the new state.
            keyTbl[key].state = state;
            for (const cltpctxt& client : KeybPort.clients()) {
                // Clients without a registration are skipped. The others get every key change, as
                // the name takes no part in the choice; the record is filled before cbKeyState and
                // reused for the next key.
                ikeybio::KeyState* record = registered(client).get();
                if (!record)
                    continue;
                *record = {keyTbl[key].name, state};
                KeybPort.cbKeyState(client);
            }
        }
    }

    // Any state other than 0 switches the LED on. The LED bit lies in the PDO with the same number
    // as the one the keys arrive in.
    void enter_stWaitRspLed() {
        diagn(".enter_stWaitRspLed()\n");
        canbus::writePdoBit(CANopen, pdo(), layout.ledBit(keybId, ledIdx), ledState != 0);
    }

    // The table takes the new state only here, after evRspOk, so getLedState shows the old one
    // during the write. It is updated before cbLedState so that notified clients read the new
    // value.
    void action_Led() {
        diagn(".action_Led()\n");
        ledTbl[ledIdx].state = ledState;
        KeybPort.cbLedState();
        // Empties ledReq before responding, so a request is answered once and a later abort of the
        // client finds nothing pending.
        std::exchange(ledReq, {}).respond(0);
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = keyboard;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,           stRscCntOk,    initial(stPdoAttach)},
            {stFailure,           stRscCntOk},
            {stReady,             stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stPdoAttach,         stInitRsc,     leaf,                   &T::enter_PdoAttach},
            {stRcvEnable,         stInitRsc,     leaf,                   &T::enter_RcvEnable},
            {State::stInitIoDef,  stInitRsc},
            {stOperational,       stReady,       initial(State::stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stEmcError,          stReady},
            {State::stIdle,       stOperational, leaf,                   runIdle,                 haltIdle},
            {State::stWaitRspLed, stOperational, leaf,                   &T::enter_stWaitRspLed},
        }));
        // evKey and evLed are handled in stIdle only, so one LED write is finished before the next
        // begins. stEmcError lies inside stReady: after evEmcRecover operation resumes with the
        // tables and key states it had. A failed LED write leads to stFailure, where evRscChange
        // starts from the attach again.
        static constexpr auto transitions = join(
            resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc,           Event::evRspFail,    stFailure},
            {stReady,             Event::evRspFail,    stFailure},
            {stFailure,           evRscChange,         stInitRsc},
            {stReady,             evRscChange,         stInitRsc},
            {stPdoAttach,         Event::evRspOk,      stRcvEnable},
            {stRcvEnable,         Event::evRspOk,      State::stInitIoDef, then(&T::enter_InitIoDef)},
            {State::stInitIoDef,  evTrans,             stReady,            when(&T::open_check), leaving(stInitRsc)},
            {State::stInitIoDef,  evTrans,             stFailure},
            {stOperational,       Event::evEmcError,   stEmcError},
            {stEmcError,          Event::evEmcRecover, stOperational},
            {State::stIdle,       Event::evKey,        internal,           then(&T::action_Key)},
            {State::stIdle,       Event::evLed,        State::stWaitRspLed},
            {State::stWaitRspLed, Event::evRspOk,      State::stIdle,      then(&T::action_Led)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

// The two classes add no behaviour; each one only fixes the layout, and with it the permitted
// range of Id.
class keybmsh : public keyboard {
public:
    keybmsh() : keyboard(mshLayout) {}
};

class keybdgc : public keyboard {
public:
    keybdgc() : keyboard(dgcLayout) {}
};

} // namespace

const vorn::ApplClass class_keybmsh = vorn::applclass<keybmsh>("keybmsh");
const vorn::ApplClass class_keybdgc = vorn::applclass<keybdgc>("keybdgc");
