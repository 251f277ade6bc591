/*
 * Carries out writes for its port clients as a handshake with a press controller over two PDOs. A
 * write call fills the command PDO and raises evSend; the state machine sends it, with a reset
 * before it if needed, and waits for reports. Received reports update the enabled flag and status,
 * and the flags waitReset and waitDone decide whether a report also moves the state machine on.
 * One command buffer and one job client are shared by these steps, so one write is handled at a
 * time.
 */
#include "ifaces/candrv_ifc/iprotman.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/press/prot_write.hpp"
#include "plugins/common/canopen/canopen_client.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <algorithm>

namespace {

using vorn::cltpctxt;

/// The command byte of the command PDO.
namespace Command {
constexpr uint8_t Reset = 1;
constexpr uint8_t Start = 2;
} // namespace Command

/// Bits of the report PDO.
constexpr uint8_t enabledBit = 0x80; // of the handshake byte: the controller takes commands
constexpr uint8_t busyBit = 0x01;    // of the status byte
constexpr uint8_t doneBit = 0x02;
constexpr uint8_t errorBit = 0x04;

/// The protocol manager of a dgc press controller: each write goes out as one command PDO, [command, id (2 bytes),
/// value (1, 2 or 4 bytes), 0...] little-endian, and is answered when the controller's report PDO shows the done
/// bit; a done bit still set from the last command is first cleared with a reset command. Reads are refused.
class dgcprotman : public vorn::applobjct {
    enum State { stCheckBusy, stIdle, stReset, stWaitReset, stWaitDone };
    enum Event { evRspOk, evRspFail, evSend, evResetReady, evDone };

    Port<iprotman::Server> spProtMan{this,
                                     "spProtMan",
                                     {.detach = canbus::forgetJob(this, jobCtx, ".spProtMan_detach\n"),
                                      .abort = canbus::forgetJob(this, jobCtx, ".spProtMan_abort\n"),
                                      .getState = on(&dgcprotman::spProtMan_getState),
                                      .read = [](const cltpctxt& client, auto&&...) { client.respond(-1); },
                                      .write = on(&dgcprotman::spProtMan_write)}};
    Attr<int16_t> traPdo{this, "traPdo", {.init = 1, .min = 1, .max = 512}, restarts};
    Attr<int16_t> rcvPdo{this, "rcvPdo", {.init = 1, .min = 1, .max = 512}, restarts};
    // Index of a byte in the report PDO, as is statByte; the range 0 to 7 covers the eight data
    // bytes of a CAN frame.
    Attr<int16_t> hskByte{this, "hskByte", {.init = 0, .min = 0, .max = 7}, restarts};
    Attr<int16_t> statByte{this, "statByte", {.init = 1, .min = 0, .max = 7}, restarts};
    canbus::CanopenClient scpCANopen{this,
                                     "scpCANopen",
                                     required,
                                     {.cbRespond = traced(".scpCANopen_cbRespond() %d\n", raise(evRspOk, evRspFail)),
                                      .pdo = on(&dgcprotman::scpCANopen_cbPdoReceive)}};

    candata cmdPdo{};
    cltpctxt jobCtx; ///< whose write runs; nobody once it left
    // Taken from the last report; false from the start of each set-up until a report with the bit
    // arrives.
    bool enabled = false;
    uint8_t status = 0;
    // waitReset and waitDone are true just while the state of the same name is active, so a report
    // raises an event only where a row waits for it.
    bool waitReset = false;
    bool waitDone = false;

    bool done() const { return status & doneBit; }

    uint32_t spProtMan_getState() const {
        diagn(".spProtMan_getState = 0x%lx\n", status);
        return status;
    }

    // Prepares the command but leaves byte 0 to send. While the controller is not enabled, the
    // write is answered with 0 and nothing goes out. A value that is not 1, 2 or 4 bytes long is
    // refused with -1; the longest fills bytes 3 to 6.
    void spProtMan_write(const cltpctxt& client, int16_t id, int16_t, int16_t, const vorn::mdata& data) {
        if (!enabled)
            return client.respond(0);
        if (data.size() != 1 && data.size() != 2 && data.size() != 4)
            return client.respond(-1);
        // Clears the bytes of an earlier, longer value. For id 0x0123 and the 2-byte value 5 the
        // buffer then holds 00 23 01 05 00 and zeros.
        cmdPdo = {};
        cmdPdo[1] = static_cast<uint8_t>(id);
        cmdPdo[2] = static_cast<uint8_t>(static_cast<uint16_t>(id) >> 8);
        std::copy(data.begin(), data.end(), cmdPdo.begin() + 3); // the value in host order, which is little-endian
        jobCtx = client;
        fsm_event(evSend);
    }

    // Handles the report PDO and ignores others. Both members are updated before the callback and
    // the events, since getState, the guards and respond read them.
    void scpCANopen_cbPdoReceive(const icanopen::Received& record) {
        if (record.Pdo != *rcvPdo)
            return;
        const uint8_t handshake = record.Data[*hskByte];
        const uint8_t newStatus = record.Data[*statByte];
        diagn(".scpCANopen_cbPdoReceive() hskByte = %02x stateByte = %02x\n", handshake, newStatus);
        const bool wasEnabled = enabled;
        const uint8_t oldStatus = status;
        enabled = handshake & enabledBit;
        status = newStatus;
        if (status != oldStatus)
            spProtMan.cbState();
        // A report that switches the enabled bit only updates the members; the done bit is acted
        // on from the next report on.
        if (enabled != wasEnabled)
            return;
        // Tests the level of the done bit, not its change, so a bit that was set before the state
        // was entered is still noticed with the next report.
        if (waitReset && !done())
            fsm_event(evResetReady);
        else if (waitDone && done())
            fsm_event(evDone);
    }

    // Changes byte 0 alone, so the id and value prepared by the write survive the reset and go out
    // again with Start.
    void send(uint8_t command) {
        cmdPdo[0] = command;
        scpCANopen.pdo_write(static_cast<uint16_t>(*traPdo), cmdPdo);
    }

    void abort() { scpCANopen.abort(); }
    void enter_stInitRsc() { enabled = false; }
    void enter_stPdoAttach() { scpCANopen.attach({static_cast<uint16_t>(*rcvPdo)}); }
    void enter_stRcvEnable() { scpCANopen.enableReception(); }

    void enter_stOperational() {
        halt();
        spProtMan.open();
    }

    // Clearing status makes the next start judge the controller by reports received after this
    // point.
    void leave_stOperational() {
        spProtMan.close();
        cmdPdo = {};
        jobCtx = {};
        status = 0;
    }

    // Lets stCheckBusy wait for a command that was already running when this object became
    // operational. No client belongs to it, so jobCtx is empty when it ends.
    bool isBusy() const { return status & busyBit; }
    bool resetRequired() const { return done(); }

    // The error bit counts only here, once the done bit is set: status 0x06 answers -1 and 0x02
    // answers 0.
    void respond() { std::exchange(jobCtx, {}).respond(status & errorBit ? -1 : 0); }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = dgcprotman;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stInitRsc, .exit = &T::abort}), rowsOf<S>({
            {stInitRsc,     stRscReady,    initial(stPdoAttach), &T::enter_stInitRsc},
            {stPdoAttach,   stInitRsc,     leaf,                 &T::enter_stPdoAttach},
            {stRcvEnable,   stInitRsc,     leaf,                 &T::enter_stRcvEnable},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stCheckBusy), &T::enter_stOperational,          &T::leave_stOperational},
            {stCheckBusy,   stOperational},
            {stIdle,        stOperational, leaf,                 &T::run,                          &T::halt},
            {stReset,       stOperational, leaf,                 [](T& t) { t.send(Command::Reset); }},
            {stWaitReset,   stOperational, leaf,                 [](T& t) { t.waitReset = true; }, [](T& t) { t.waitReset = false; }},
            {stStart,       stOperational, leaf,                 [](T& t) { t.send(Command::Start); }},
            {stWaitDone,    stOperational, leaf,                 [](T& t) { t.waitDone = true; },  [](T& t) { t.waitDone = false; }},
        }));
        // The first write with status 0 goes from stIdle to stStart and stWaitDone, and status
        // 0x02 ends it. That bit is still set at the second write, so stReset and stWaitReset come
        // first and stStart waits until the bit has gone. Without this the old done bit would end
        // the new write at once. A failed bus operation leads to stFailure, which is left by
        // evRscChange.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stInitRsc,     evRspFail,    stFailure,     then(&T::abort)},
            {stInitRsc,     evRscChange,  stInitRsc,     then(&T::abort)},
            {stPdoAttach,   evRspOk,      stRcvEnable},
            {stRcvEnable,   evRspOk,      stOperational, leaving(stInitRsc)},
            {stFailure,     evRscChange,  stInitRsc},
            {stOperational, evRspFail,    stFailure,     then(&T::abort)},
            {stOperational, evRscChange,  stInitRsc,     then(&T::abort)},
            {stCheckBusy,   evTrans,      stWaitDone,    when(&T::isBusy)},
            {stCheckBusy,   evTrans,      stIdle},
            {stIdle,        evSend,       stReset,       when(&T::resetRequired)},
            {stIdle,        evSend,       stStart},
            {stStart,       evRspOk,      stWaitDone},
            {stReset,       evRspOk,      stWaitReset},
            {stWaitReset,   evResetReady, stStart},
            {stWaitDone,    evDone,       stIdle,        then(&T::respond)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_dgcprotman = vorn::applclass<dgcprotman>("dgcprotman");
