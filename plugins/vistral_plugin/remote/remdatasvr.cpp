/*
 * Runs a state machine around one driver link: entering `stInitRsc` opens the link and reads
 * position and image, success leads to `stOperational`, failure to `stFailure`, and the timer
 * armed in both leads back to `stInitRsc`. While the link is up, driver pulses arrive as callbacks
 * that fetch the announced data, store it in `record` or `current` and only then notify through
 * the ports. The digital input goes the other way: it is kept in `inputOn` and reaches the driver
 * through `setState`.
 */
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "ifaces/vistral_ifc/ircrdlisten.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/remote/remdatastoreimg.hpp"
#include "plugins/vistral_plugin/remote/remote_position.hpp"

#include <map>

namespace {

using vorn::cltpctxt;
using vorn::Mrcrd;
using vorn::Str;

/// What the server keeps of one attached listener.
struct remdataclt {
    vorn::Buffer<Mrcrd> mirror; ///< none until the listener registers
};

/// Links the web video to the outside driver process of a remote camera device. It offers the device's camera
/// position as a one-row record to its listeners and the device's current image through `iimagesvr`, tells the
/// driver the state of a digital input and the wanted image size, and opens the link anew whenever the driver has
/// been silent for `TimeoutVal`, also when it was not there at all.
class remdatasvr : public vorn::applobjct {
    enum State { stIni, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stOperational };
    enum Event { evState = vorn::firstClassEvent };

    // An attached client first gets an entry without a mirror, so `publish` has to test each entry
    // before writing to it.
    Port<ircrdlisten::Server> spPosData{this,
                                        "spPosData",
                                        {.attachreq = [] { return true; },
                                         .attachackn = [this](const cltpctxt& client) { listeners[client]; },
                                         .detach = [this](const cltpctxt& client) { listeners.erase(client); },
                                         .register_ = on(&remdatasvr::spPosData_register),
                                         .unregister = on(&remdatasvr::spPosData_unregister)}};
    Port<iimagesvr::Server> spImgData{
        this, "spImgData", {.getImage = [this] { return current; }, .getSrckey = [this] { return *CamAssign; }}};
    // A state that cannot be read counts as off, and so does a closed connection. `cbState`
    // ignores its argument and reads the port, as `cbOpen` does.
    Port<idigin::Client> scpCtrlState{this,
                                      "scpCtrlState",
                                      plain,
                                      {.cbOpen = [this] { input(scpCtrlState.getState().value_or(false)); },
                                       .cbClose = [this] { input(false); },
                                       .cbState = [this](bool) { input(scpCtrlState.getState().value_or(false)); }}};
    Attr<Str> IpAddress{this, "IpAddress", restarts};
    Attr<Str> DrvName{this, "DrvName", {.init = "remote-drv-soap"}, restarts};
    // The one attribute without `restarts`: `attr_postupd` applies a new value to the running
    // timer instead.
    Attr<std::uint32_t> TimeoutVal{this, "TimeoutVal", {.init = 1000, .min = 1, .max = 100000}}; // ms
    Attr<std::int16_t> ImageW{this, "ImageW", {.init = 1000, .min = 1, .max = 8192}, restarts};  // pixels
    Attr<std::int16_t> ImageH{this, "ImageH", {.init = 1000, .min = 1, .max = 8192}, restarts};
    Attr<bool> Side_0{this, "Side_0", {.init = true}, restarts};
    Attr<Str> CamAssign{this, "CamAssign", restarts};

    remdrv::remdatastoreimg reader;
    remdrv::remotedrvcomm link{{.alive = [this] { remdatasvr_alive(); },
                                .newpos = [this] { remdatasvr_newpos(); },
                                .newhistpos = [this] { remdatasvr_newhistpos(); },
                                .newimg = [this] { remdatasvr_newimg(); },
                                .commstate = [this] { remdatasvr_commstate(); }}};
    std::map<cltpctxt, remdataclt> listeners;
    Mrcrd record{RemdataDef::descriptor(), 1};
    vorn::image current;
    vorn::Timer aliveTimer{[this] { alive_expired(); }};
    bool opened = false;  ///< every step of the opening succeeded
    bool inputOn = false; ///< the digital input's state

public:
    // `reader` keeps this plain pointer, which stays valid because both are members of the same
    // object.
    remdatasvr() { reader.setLink(&link); }

private:
    // One mirror per client: registering the same one again succeeds, a different one is answered
    // with -1 and leaves the first in place. The mirror is filled at once, so the listener has the
    // latest row without waiting for a change.
    void spPosData_register(const cltpctxt& client, const vorn::Buffer<Mrcrd>& mirror) {
        remdataclt& listener = listeners[client.context()];
        if (listener.mirror && !(listener.mirror == mirror)) {
            diagn(".spPosData_register() failed\n");
            client.respond(-1);
            return;
        }
        listener.mirror = mirror;
        if (Mrcrd* rows = listener.mirror.get())
            *rows = record;
        client.respond(0);
    }

    // Only the mirror goes; the entry stays until the client detaches, and another mirror may be
    // registered meanwhile.
    void spPosData_unregister(const cltpctxt& client) {
        listeners[client.context()].mirror = {};
        client.respond(0);
    }

    // `evState` has a row only in `stOperational`. In other states the value just waits in
    // `inputOn` until the next `remdatasvr_OpenRsc` sends it.
    void input(bool on) {
        inputOn = on;
        fsm_event(evState);
    }

    // The driver gets the input inverted: on is sent as 0, off as 1.
    std::int16_t stateFlag() const { return inputOn ? 0 : 1; }

    /// The record becomes this one row, in every registered listener's mirror too.
    void publish(const vorn::Drect& rect, bool valid, bool oneShot) {
        record.set(0, RemdataDef::SrcKey, *CamAssign);
        record.set(0, RemdataDef::CamRect, rect);
        record.set(0, RemdataDef::Valid, valid);
        record.set(0, RemdataDef::OneShot, oneShot);
        for (auto& [client, listener] : listeners)
            if (Mrcrd* rows = listener.mirror.get())
                *rows = record;
    }

    // Updates the record and the mirrors but notifies nobody; `remdatasvr_newpos` does that
    // itself, the opening does not.
    bool read_position() {
        remdrv::CurrentPosition position;
        if (link.getCurPos(position) < 0)
            return false;
        publish(position.rect, position.valid, false);
        return true;
    }

    /// The driver's current image, or none when it has none. A failed read keeps the image as it was.
    bool read_image() {
        remdrv::ImageHeader header;
        if (link.getImgHeader(header) < 0)
            return false;
        // Having no image is a proper answer, not a failure: the link can open without one, and
        // `remdatasvr_newimg` still reports that the image has gone.
        if (header.noImage) {
            current = vorn::image{};
            return true;
        }
        // Must come before `image_read`, because `load` takes the request size and the key from
        // the reader. A header of 9000 x 100 stops here, as 9000 exceeds 8192, before any buffer
        // is sized for it.
        if (!reader.define(header.width, header.height, header.key)) {
            diagn(".remdatasvr_read_image() image size %d x %d refused\n", header.width, header.height);
            return false;
        }
        return vorn::image_read(current, reader);
    }

    void remdatasvr_OpenRsc() {
        // Cleared first, so that each early return leaves false for `remdatasvr_OpenCheck`, which
        // decides between `stReady` and `stFailure`. A failed `link.open` has already closed its
        // channel; later failures have to close the link here.
        opened = false;
        if (link.open(*DrvName, *Side_0 ? 0 : 1, *IpAddress) < 0)
            return;
        std::array<std::int16_t, 3> version{};
        if (link.getVersion(version) < 0) {
            diagn(".OpenRsc:  ERROR get Server Version.\n");
            return link.close();
        }
        diagn(".OpenRsc:  Server Version: %d.%d.%d\n", version[0], version[1], version[2]);
        // The state goes first, so that the driver has the wanted image size before the image is
        // requested. The first failing step skips the rest.
        if (link.setState(stateFlag(), *ImageW, *ImageH) < 0 || !read_position() || !read_image())
            return link.close();
        opened = true;
    }

    bool remdatasvr_OpenCheck() const { return opened; }

    void remdatasvr_CloseRsc() {
        link.close();
        opened = false;
    }

    // Here the timer is the delay before the next attempt: at 1000 ms a missing driver is tried
    // again about once a second.
    void enter_stFailure() { aliveTimer.arm(*TimeoutVal); }

    // Reached only after position and image were read, so `svrp_open` runs with `record` and
    // `current` up to date.
    void enter_stOperational() {
        aliveTimer.arm(*TimeoutVal);
        svrp_open();
    }

    void leave_stOperational() {
        aliveTimer.disarm();
        svrp_close();
    }

    // `stFailure` has no leave method, so without this an `evRscFault` there would leave its timer
    // running.
    void leave_stRscCntOk() { aliveTimer.disarm(); }

    void remdatasvr_action_state() { link.setState(stateFlag(), *ImageW, *ImageH); }

    // In `stFailure` this starts the next attempt, in `stOperational` it means that the alive
    // pulse is overdue; both lead to `stInitRsc`. Arming is tied to `stRscCntOk` because
    // `stRscCntFail` has no row for `evRscChange`.
    void alive_expired() {
        diagn(".remdatasvr_alive_timeout()\n");
        fsm_event(evRscChange);
        if (fsm_in(stRscCntOk))
            aliveTimer.arm(*TimeoutVal);
    }

    // Moves the deadline: at 1000 ms, a pulse 900 ms after arming puts the expiry at 1900 ms. A
    // pulse that finds the timer disarmed must not start it, or it would run in a state that does
    // not use it.
    void remdatasvr_alive() {
        if (aliveTimer.armed())
            aliveTimer.arm(*TimeoutVal);
    }

    void remdatasvr_newpos() {
        if (read_position())
            spPosData.cbChg();
    }

    // The historical position takes the place of the current one in the shared record, until the
    // next `publish` overwrites it.
    void remdatasvr_newhistpos() {
        vorn::Drect rect;
        if (link.getHistPos(rect) < 0)
            return;
        publish(rect, true, true);
        spPosData.cbChg();
    }

    void remdatasvr_newimg() {
        if (read_image())
            spImgData.cbImage();
    }

    void remdatasvr_commstate() {
        std::int16_t state = 0;
        if (link.getCommState(state) < 0)
            return;
        diagn(".remdatasvr_commstate() %s\n", state == remdrv::commOk ? "OK" : "ERROR");
        // Only `commError` withdraws the position; link and image stay as they are. A later
        // `commOk` is just logged, and `Valid` returns with a position published afterwards.
        if (state != remdrv::commError)
            return;
        publish({}, false, false);
        spPosData.cbChg();
    }

    // A disarmed timer needs nothing, since the enter methods read the attribute when they arm it.
    void attr_postupd() override {
        if (TimeoutVal.changed() && aliveTimer.armed())
            aliveTimer.arm(*TimeoutVal);
    }

    // Where a state has two `evTrans` rows, the second catches what the guard of the first
    // refuses. `remdatasvr_CloseRsc` belongs to leaving `stReady`, so an expired timer and a
    // resource fault both close the link. The `evState` row is internal: a changed input is sent
    // without leaving `stOperational`, which would run `svrp_close`.
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = remdatasvr;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stRscCntFail},
            {stRscCntOk,    top,        initial(stInitRsc),     none,                    &T::leave_stRscCntOk},
            {stInitRsc,     stRscCntOk, leaf,                   &T::remdatasvr_OpenRsc},
            {stFailure,     stRscCntOk, leaf,                   &T::enter_stFailure},
            {stReady,       stRscCntOk, initial(stOperational), none,                    &T::remdatasvr_CloseRsc},
            {stOperational, stReady,    leaf,                   &T::enter_stOperational, &T::leave_stOperational},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,     stRscCntOk,    when(&T::rsc_check)},
            {stIni,         evTrans,     stRscCntFail},
            {stRscCntFail,  evRscReady,  stRscCntOk},
            {stRscCntOk,    evRscFault,  stRscCntFail},
            {stInitRsc,     evTrans,     stReady,       when(&T::remdatasvr_OpenCheck)},
            {stInitRsc,     evTrans,     stFailure},
            {stFailure,     evRscChange, stInitRsc},
            {stReady,       evRscChange, stInitRsc},
            {stOperational, evState,     internal,      then(&T::remdatasvr_action_state)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_remdatasvr = vorn::applclass<remdatasvr>("remdatasvr");
