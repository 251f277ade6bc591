/*
 * Shares one CAN adapter among several clients through a table that maps each 11-bit identifier to
 * the client holding it. Requests enter through `CanCtrl`: an enable claims entries of `owner`, a
 * send fills `txFrame` and hands it to the channel, and the poll looks up `owner` to find the
 * buffer a received frame goes to. The state tables at the end decide when the channel is opened
 * and closed, so a handler that meets a fault raises an event or arms the state timer. Claims,
 * buffers and a waiting send are cleared whenever `stOperational` is left.
 */
#include "ifaces/candrv_ifc/icandrv.hpp"
#include "platform/can/channel.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/common/period_timer.hpp"
#include "plugins/common/canopen/prelude.hpp"

#include <array>
#include <cstdio>

namespace {

using vorn::cltpctxt;
using vorn::Str;
namespace status = can::status;

// Also the last index of `owner`, which is why an identifier is compared with it before it is used
// as an index.
constexpr uint32_t maxId = 0x7FF;
// Any one of these bits ends the poll, or makes the state check reopen the channel. `TransmitFull`
// is not among them: a full queue only delays a send.
constexpr can::Status faultMask = status::Overrun | status::BusHeavy | status::BusOff | status::QueueOverrun;
constexpr int32_t stateCheckMs = 5000;

/// What the server keeps of one client.
struct Client {
    // No value means that no enable has been stored, which is not the same as a stored empty list:
    // only without a value does the next enable set the list.
    std::optional<std::vector<icandrv::Selector>> registered; ///< the list its first enable stored
    vorn::Buffer<icandrv::Message> received;                  ///< where its frames go; empty: reception off
};

/// The channel name of an adapter: ("PCI", 0) is "PCI1", ("PCI", 1) "PCI2", ("USB", any) "USB1".
Str channelOf(const Str& hardware, int16_t devNr) {
    if (hardware == "USB")
        return "USB1";
    return devNr == 1 ? "PCI2" : "PCI1";
}

/// Owns one CAN channel. Clients claim 11-bit identifiers, send frames and receive the frames of their identifiers;
/// a poll drains the adapter every `PollTime` ms. A bus fault stops the poll; five seconds later a state check
/// resumes it or reopens the channel, after which every client has to enable again.
class candrv : public vorn::applobjct {
public:
    candrv() { diagn(".construct\n"); }
    ~candrv() override { diagn(".destruct\n"); }

private:
    enum State { stIdle };
    enum Event { evCanFail, evCanRecover };

    Port<icandrv::Server> CanCtrl{this,
                                  "CanCtrl",
                                  {.attachreq = [] { return true; },
                                   .detach = on(&candrv::CanCtrl_detach),
                                   .abort = on(&candrv::CanCtrl_abort),
                                   .getState = [this] { return state; },
                                   .msg_enable = on(&candrv::CanCtrl_msg_enable),
                                   .msg_disable = on(&candrv::CanCtrl_msg_disable),
                                   .msg_send = on(&candrv::CanCtrl_msg_send),
                                   .rcv_enable = on(&candrv::CanCtrl_rcv_enable),
                                   .rcv_disable = on(&candrv::CanCtrl_rcv_disable)}};
    Attr<Str> Hardware{this, "Hardware", restarts};
    Attr<int16_t> DevNr{this, "DevNr", {.init = 0, .min = 0, .max = 1}};
    // Read only in `open_rsc`, so a new rate takes effect when the channel is next opened.
    Attr<int16_t> Baudrate{this, "Baudrate", {.init = 250, .min = 10, .max = 1000}}; // kbit/s
    Attr<int16_t> PollTime{this, "PollTime", {.init = 10, .min = 1, .max = 1000}};   // ms

    std::optional<can::Route> route; ///< where the channel leads; none when it cannot be opened
    std::unique_ptr<can::Channel> channel;
    // What `getState` reports to clients. A bus fault or overrun replaces the value, while a
    // failed send adds its bit to what is there.
    int32_t state = icandrv::State::Good;
    // Indexed by identifier, 0 to 0x7FF, so 2048 entries; an empty context marks an identifier as
    // free.
    std::array<cltpctxt, maxId + 1> owner;
    // Outlives the request that filled it, so that `recover` can repeat a send which found the
    // transmit queue full.
    can::Frame txFrame;
    cltpctxt pendingSend; ///< whose send waits for room in the transmit queue
    // Has to be armed again for each poll. `cbReceive` does so only after it has emptied the
    // receive queue, so leaving it any other way ends the polling.
    canbus::PeriodTimer pollTimer{[this] { cbReceive(); }};
    canbus::PeriodTimer stateTimer{[this] { cbStateTimer(); }, stateCheckMs};

    bool attr_check() override {
        // Tests the value about to be taken, not the one in force. `channelOf` turns every name
        // but "USB" into a PCI channel, so a wrong name has to be refused here.
        if (Hardware.next() == "PCI" || Hardware.next() == "USB")
            return true;
        diagn(".attr_check(): failed - 'Hardware' must be set to 'PCI' or 'USB'\n");
        return false;
    }

    void attr_postupd() override {
        diagn(".attr_postupd\n");
        if (!Hardware.changed() && !DevNr.changed())
            return;
        // The old route goes first, so a failed lookup leaves none: `open_rsc` then opens nothing
        // and `open_check` sends the object to `stFailure`.
        route.reset();
        const Str name = channelOf(*Hardware, *DevNr);
        try {
            route = can::routeOf(name);
        } catch (const can::Error& error) {
            std::printf("ERROR VORN_CAN %s\n", error.what());
        }
        if (!route) {
            std::printf("ERROR LoadLibrary \"%s\"\n", name.c_str());
            std::fflush(stdout);
            diagn(".attr_postupd()  ERROR candrv_getDllHandle\n");
        }
    }

    Client& client(const cltpctxt& context) const { return context.data<Client>(); }

    void release(const std::vector<icandrv::Selector>& selectors) {
        for (const auto& selector : selectors) {
            diagn(".candrv_cltmsg_disable() id %x  type %x\n", selector.Id, selector.Type);
            if (selector.Id <= maxId)
                owner[selector.Id] = {};
        }
    }

    void forget(const cltpctxt& context) {
        Client& data = client(context);
        if (data.registered)
            release(*data.registered);
        data.registered.reset();
        // Otherwise `recover` would later write and answer on behalf of a client that has gone.
        if (pendingSend == context)
            pendingSend = {};
    }

    void CanCtrl_detach(const cltpctxt& context) { forget(context); }

    void CanCtrl_abort(const cltpctxt& context) {
        forget(context);
        client(context).received = {};
    }

    // One identifier above 0x7FF fails the whole list, before any entry of `owner` is touched.
    static bool valid(const std::vector<icandrv::Selector>& selectors) {
        return std::ranges::all_of(selectors, [](const auto& selector) { return selector.Id <= maxId; });
    }

    void CanCtrl_msg_enable(const cltpctxt& context, const std::vector<icandrv::Selector>& selectors) {
        const int result = enable(context, selectors);
        diagn(".msg_enable  rsp=%d\n", result);
        context.respond(result);
    }

    // Returns the client's answer, 0 or -1. Claims are made entry by entry: if a client asks for
    // 0x10 and 0x20 while another attached client holds 0x20, the claim on 0x10 is cleared again
    // and the answer is -1.
    int enable(const cltpctxt& context, const std::vector<icandrv::Selector>& selectors) {
        if (!valid(selectors))
            return -1;
        for (std::size_t i = 0; i < selectors.size(); ++i) {
            const auto& selector = selectors[i];
            diagn(".msg_enable    ID: %x  Type: %x\n", selector.Id, selector.Type);
            cltpctxt& holder = owner[selector.Id];
            // A holder that is no longer attached counts as none, so its identifiers can be taken
            // over.
            if (!holder || !holder.isattached())
                holder = context;
            else if (holder != context) {
                for (std::size_t j = 0; j < i; ++j)
                    owner[selectors[j].Id] = {};
                diagn(".msg_enable()  error\n");
                return -1;
            }
        }
        Client& data = client(context);
        if (!data.registered) {
            data.registered = selectors;
            return 0;
        }
        // Repeating an enable is accepted only with the stored list, the same selectors in the
        // same order.
        return *data.registered == selectors ? 0 : -1;
    }

    void CanCtrl_msg_disable(const cltpctxt& context, const std::vector<icandrv::Selector>& selectors) {
        if (!valid(selectors))
            return context.respond(-1);
        release(selectors);
        // Without this reset the next enable would be compared with the old list, and a different
        // one refused.
        client(context).registered.reset();
        context.respond(0);
    }

    void CanCtrl_msg_send(const cltpctxt& context, const icandrv::Message& message) {
        // Bounds the copy below, as a frame carries at most eight data bytes.
        if (message.Length > 8)
            return context.respond(-1);
        // Every type but `Remote` goes out as a data frame. The data start as zeros: with a length
        // of 3, bytes 0 to 2 come from the message and bytes 3 to 7 stay 0.
        txFrame = {.id = message.Id,
                   .type = message.Type == icandrv::Type::Remote ? can::FrameType::Remote : can::FrameType::Data,
                   .length = message.Length,
                   .data = {}};
        std::copy_n(message.Data.begin(), message.Length, txFrame.data.begin());
        write(context);
    }

    /// Sends `txFrame` for the client and answers it, unless the transmit queue is full.
    void write(const cltpctxt& context) {
        // A missing channel is treated like an adapter that does not respond, so the client still
        // gets its -1.
        const can::Status result = channel ? channel->write(txFrame) : status::NotResponding;
        if (result == 0)
            return context.respond(0);
        diagn(".write error: %lx\n", result);
        // Compares the whole status, so a full queue reported together with another bit counts as
        // a failure. The client is not answered here: it waits in `pendingSend` while the object
        // is in `stCanFail`, until a poll finds room and `recover` writes the frame again.
        if (result == status::TransmitFull) {
            pendingSend = context;
            fsm_event(evCanFail);
            return;
        }
        state |= icandrv::State::SendFailed;
        CanCtrl.cbState();
        // From here the state check decides how to go on; until it has run, nothing is polled.
        stateTimer.arm();
        pollTimer.disarm();
        context.respond(-1);
    }

    void CanCtrl_rcv_enable(const cltpctxt& context, const vorn::Buffer<icandrv::Message>& received) {
        client(context).received = received;
        context.respond(0);
    }

    void CanCtrl_rcv_disable(const cltpctxt& context) {
        client(context).received = {};
        context.respond(0);
    }

    /// One poll: the status, then every frame until the receive queue is empty.
    void cbReceive() {
        // `channel` is not tested for null: the poll timer is armed only within `stOperational`,
        // which is entered after `open_check` has found a channel and left before `close_rsc`
        // drops it.
        const can::Status now = channel->status();
        if (now & faultMask) {
            state = icandrv::State::BusFault;
            return fault(now);
        }
        // Raised at every poll that finds room in the transmit queue. Of the rows in the table
        // below only the one of `stCanFail` reacts to it, by repeating the waiting send.
        if (!(now & status::TransmitFull))
            fsm_event(evCanRecover);
        can::Frame frame;
        for (;;) {
            const can::Status result = channel->read(frame);
            if (result & status::NotResponding) {
                state = icandrv::State::BusFault;
                return fault(result);
            }
            // The regular end of a poll, and the only one that schedules the next.
            if (result & status::QueueEmpty) {
                pollTimer.arm();
                return;
            }
            // Any other status means that this read brought no usable frame; the loop goes on to
            // the next one.
            if (result != 0)
                continue;
            if (!dispatch(frame))
                return;
        }
    }

    /// False when the frame reported a fault, which ends the poll.
    bool dispatch(const can::Frame& frame) {
        switch (frame.type) {
        case can::FrameType::Extended:
        case can::FrameType::ExtendedRemote: {
            const auto& d = frame.data;
            std::printf("candrv_cbReceive() failure - id=%lu type=%d len=%d data=%d,%d,%d,%d,%d,%d,%d,%d\n",
                        static_cast<unsigned long>(frame.id), int(frame.type), int(frame.length), d[0], d[1], d[2],
                        d[3], d[4], d[5], d[6], d[7]);
            std::fflush(stdout);
            return true;
        }
        case can::FrameType::Status: {
            // A status frame carries the adapter's state in its fourth data byte. A heavy or
            // switched-off bus is tested first, so it wins over an overrun reported in the same
            // byte; with none of these bits the poll continues.
            const uint8_t bits = frame.data[3];
            if (bits & (status::BusHeavy | status::BusOff))
                state = icandrv::State::BusFault;
            else if (bits & status::Overrun)
                state = icandrv::State::Overrun;
            else
                return true;
            fault(bits);
            return false;
        }
        case can::FrameType::Data:
        case can::FrameType::Remote: deliver(frame); return true;
        }
        return true;
    }

    void deliver(const can::Frame& frame) {
        // Keeps the lookup inside `owner`. A frame is also dropped without notice when nobody
        // holds its identifier or the holder has no receive buffer.
        if (frame.id > maxId)
            return;
        const cltpctxt& to = owner[frame.id];
        if (!to)
            return;
        icandrv::Message* record = client(to).received.get();
        if (!record)
            return;
        *record = {.Id = static_cast<uint16_t>(frame.id),
                   .Type = frame.type == can::FrameType::Remote ? icandrv::Type::Remote : icandrv::Type::Receive,
                   .Length = frame.length,
                   .Data = frame.data};
        // Comes after the record is filled, so the client finds the new frame when it is told.
        CanCtrl.cbReceive(to);
    }

    // Does not touch the poll timer: its callers return without arming it, and that is what stops
    // the poll. `state` must be set before the call, since the clients are told of it here.
    void fault(can::Status bits) {
        diagn(".candrv_cbReceive():  ERROR  status=%lx retval=%lx\n", bits, 0);
        CanCtrl.cbState();
        stateTimer.arm();
    }

    // Runs once, five seconds after a fault or a failed send. `evRscChange` takes the object from
    // `stReady` back to `stInitRsc`, which closes the channel and opens it anew.
    void cbStateTimer() {
        const int32_t previous = state;
        const can::Status now = channel ? channel->status() : status::NotResponding;
        if (now & status::NotResponding) {
            diagn(".candrv_cbStateTimer():  DRIVER NOT RESPONDING.\n");
            return fsm_event(evRscChange);
        }
        diagn(".candrv_cbStateTimer():  ERROR  status=%lx\n", now);
        if (now & faultMask) {
            diagn(".candrv_cbStateTimer():  DRIVER ERROR.\n");
            return fsm_event(evRscChange);
        }
        diagn(".candrv_cbStateTimer():  DRIVER OK.\n");
        state = icandrv::State::Good;
        CanCtrl.cbState();
        // `state` was overwritten above, so the decision rests on the saved value. A recorded
        // fault reopens the channel even though the adapter now reports no error.
        if (previous == icandrv::State::Good)
            pollTimer.arm();
        else
            fsm_event(evRscChange);
    }

    void recover() {
        diagn(".candrv_recover\n");
        // Emptied before the write, because `write` sets `pendingSend` again if the queue is still
        // full; clearing it afterwards would lose that client.
        const cltpctxt waiting = std::exchange(pendingSend, {});
        if (waiting)
            write(waiting);
    }

    void open_rsc() {
        diagn(".open_rsc\n");
        if (!route)
            return;
        // The old channel is released before the same route is opened again.
        channel.reset();
        state = icandrv::State::Good;
        try {
            auto opened = can::open(*route, can::bitTimingFor(*Baudrate));
            // The channel is kept only if all three steps return 0; otherwise `opened` is
            // destroyed at the end of the block and `open_check` fails. The filter lets every
            // 11-bit identifier through, as `deliver` does the sorting by client.
            if (opened->resetFilter() == 0 && opened->resetClient() == 0 && opened->filter(0, maxId) == 0)
                channel = std::move(opened);
        } catch (const can::Error& error) {
            diagn(".open_rsc()  ERROR %s\n", error.what());
        }
    }

    bool open_check() const {
        diagn(".open_check\n");
        return channel != nullptr;
    }

    void close_rsc() {
        diagn(".close_rsc\n");
        channel.reset();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CanCtrl.open();
        // `PollTime` is read only here, so a new value counts from the next entry.
        pollTimer.setPeriod(*PollTime);
        pollTimer.arm();
    }

    // Runs before `close_rsc`, as the inner state is left first. Disarming both timers here keeps
    // a late poll from reaching a channel that is already gone.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        CanCtrl.close();
        diagn(".candrv_clt_delete_all()\n");
        // Drops each client's stored list and receive buffer; together with the emptied `owner`
        // this is why clients have to enable again after a reopening.
        for (const cltpctxt& context : CanCtrl.clients())
            client(context) = {};
        owner.fill({});
        pendingSend = {};
        pollTimer.disarm();
        stateTimer.disarm();
    }

    // `stCanFail` lies inside `stOperational`, so waiting for room in the transmit queue costs no
    // client its claims and the poll that ends the wait keeps running.
    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = candrv;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.names = formA<States<State>>, .first = stInitRsc}), rowsOf<S>({
            {stInitRsc,     stRscCntOk,    leaf,                   &T::open_rsc},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stOperational), none,                    &T::close_rsc},
            {stOperational, stReady,       initial(stIdle),        &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                   &T::run,                 &T::halt},
            {stCanFail,     stOperational},
        }));
        // The order of the two `evTrans` rows matters: the guarded one is tried first, and the one
        // without a guard catches a channel that did not open. The `evRscChange` row of `stReady`
        // also serves the states inside it.
        static constexpr auto transitions = join(resourceRows<T, States<State>>(formA<States<State>>), rowsOf<R>({
            {stInitRsc, evTrans,      stReady, when(&T::open_check)},
            {stInitRsc, evTrans,      stFailure},
            {stFailure, evRscChange,  stInitRsc},
            {stReady,   evRscChange,  stInitRsc},
            {stIdle,    evCanFail,    stCanFail},
            {stCanFail, evCanRecover, stIdle,  then(&T::recover)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_candrv = vorn::applclass<candrv>("candrv");
