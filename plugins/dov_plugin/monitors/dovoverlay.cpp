/*
 * Shows incoming overlay images through a state machine that repaints all monitors at once. The
 * callbacks only note what has changed, in `overlayChannel` and two flags, and raise an event.
 * From stIdle, the machine sets the images, activates them and then works through the channels'
 * procedures in stChkList until nothing is left to do. The flags let stIdle see on its return what
 * came in while it was in another state. Time running out takes the same path with no channel
 * chosen, which clears every monitor.
 */
#include "ifaces/vistral_ifc/iimagesvr.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/dov_plugin/classes.hpp"
#include "plugins/dov_plugin/monitors/monitor_tool.hpp"

namespace {

using monitors::ChnState;
using vorn::Str;

/// Puts the overlay of each warning or error on the monitor of the camera that took it, for `Duration` ms, and then
/// gives the monitor back. One overlay at a time: a picture of another camera moves it to that camera's monitor.
class dovoverlay : public monitors::MonitorTool {
public:
    dovoverlay() : MonitorTool("OverlayProc", "DovOverlay") {}

private:
    enum State {
        stIni,
        stRscFault,
        stRscReady,
        stCopReg,
        stChnProcBegin,
        stChnProcSave,
        stOperational,
        stIdle,
        stChnSetImage,
        stChnActivate,
        stChkList,
        stChnProcRun,
        stChnQuery,
        stChnSet,
        stChnRestore,
        stChnProcHalt
    };
    // Only these two events are raised here; the others in the tables come with the base class and
    // the resource rows.
    enum Event { evImage, evTimer };

    Attr<int32_t> Duration{this, "Duration", {.init = 2000, .min = 0, .max = 3600000}, restarts}; // ms
    Port<iimagesvr::Client> scpOverlay{this,
                                       "scpOverlay",
                                       plain,
                                       {.cbClose =
                                            [this] {
                                                diagn(".scpOverlay_cbClose()\n");
                                                // A closed port counts as time run out, so the
                                                // overlay is also removed when `Duration` is 0 and
                                                // no timer is armed.
                                                timeUp();
                                            },
                                        .cbImage = on(&dovoverlay::scpOverlay_cbImage)}};

    vorn::image overlay;
    // Points at one of the channels in `mcpMix` and owns nothing; null means that no monitor shows
    // the overlay. It has to be reset before the channels can be replaced.
    Channel* overlayChannel = nullptr; ///< the monitor that shall show it
    // Set with each accepted image and reset in enter_stChnActivate(), once the monitors have been
    // painted.
    bool overlayChanged = false;
    bool timerHit = false; ///< the time ran out, or the overlay port closed
    vorn::Timer clearTimer{[this] {
        diagn(".timer()\n");
        timeUp();
    }};

    bool attr_check() override { return monitorsConfigured(); }
    // The channels may go with the update.
    void attr_preupd() override { overlayChannel = nullptr; }

    void timeUp() {
        // The flag is set as well as the event because evTimer has a row only in stIdle; in other
        // states the flag is what remains.
        timerHit = true;
        fsm_event(evTimer);
    }

    void scpOverlay_cbImage() {
        diagn(".scpOverlay_cbImage()\n");
        Channel* monitor = monitorOf(scpOverlay.getSrckey().value_or(""));
        // An image whose source key belongs to no monitor is ignored, and the current overlay
        // stays as it is.
        if (!monitor)
            return;
        overlayChannel = monitor;
        // A missing image becomes an empty one, which makes the next repaint clear the monitors
        // instead of showing anything.
        overlay = scpOverlay.getImage().value_or(vorn::image{});
        overlayChanged = true;
        fsm_event(evImage);
    }

    // Any channel at a level other than lvRun drops the overlay, not just the one showing it. The
    // repaint itself follows through the procedure-level rows of stIdle.
    bool channelLevel(Channel& channel) override {
        if (channel.data.level != icopctrl::Level::lvRun)
            overlayChannel = nullptr;
        return false;
    }

    // The time counts from the activation, not from the image's arrival, and starts afresh with
    // each call. With `Duration` 2000, a second call after 1500 ms moves the end to 3500 ms. At 0
    // the timer stays disarmed and the overlay has no time limit.
    void channelActive(Channel&) override {
        clearTimer.disarm();
        if (*Duration > 0)
            clearTimer.arm(*Duration);
    }

    void clearOverlay() { overlayChannel = nullptr; }

    void leave_stRscReady() {
        leaveMonitors();
        // The flags and the timer are reset so that the next start does not act on an image or a
        // timeout from before.
        timerHit = overlayChanged = false;
        clearTimer.disarm();
        scpOverlay.abort();
    }

    void enter_stChnSetImage() {
        diagn(".enter_stChnSetImage()\n");
        // Every channel is visited, so an overlay that moves to another monitor is cleared from
        // the old one in the same pass.
        for (Channel& channel : mcpMix)
            if (&channel == overlayChannel && !overlay.empty())
                show(channel, overlay);
            else
                clear(channel);
    }

    void enter_stChnActivate() {
        // Both flags have been served by the repaint just done. Left set, they would send stIdle
        // back to stChnSetImage again and again through its evTrans rows.
        overlayChanged = timerHit = false;
        MonitorTool::enter_stChnActivate();
    }

    // stIdle and the channel states lie inside stOperational, so svrp_open() and svrp_close()
    // frame all of them, while registration and the begin loop run outside it. Leaving stRscReady
    // from any of its inner states runs leave_stRscReady().
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using namespace monitors;
        using T = dovoverlay;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stCopReg, .entry = traceEntry, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stOperational,  stRscReady,    initial(stIdle),   [](T& self) { self.svrp_open(); }, [](T& self) { self.svrp_close(); }},
            {stIdle,         stOperational, leaf,              &T::run,                           &T::halt},
            {stCopReg,       stRscReady,    leaf,              &T::enter_stCopReg},
            {stChnProcBegin, stRscReady,    leaf,              &T::enter_stChnProcBegin},
            {stChnProcSave,  stRscReady,    leaf,              &T::enter_stChnProcSave},
            {stChnSetImage,  stOperational, leaf,              &T::enter_stChnSetImage},
            {stChnActivate,  stOperational, leaf,              &T::enter_stChnActivate},
            {stChkList,      stOperational, leaf},
            {stChnProcRun,   stOperational, leaf,              &T::enter_stChnProcRun},
            {stChnQuery,     stOperational, leaf,              &T::enter_stChnQuery},
            {stChnSet,       stOperational, leaf,              &T::enter_stChnSet},
            {stChnRestore,   stOperational, leaf,              &T::enter_stChnRestore},
            {stChnProcHalt,  stOperational, leaf,              &T::enter_stChnProcHalt},
        }));
        // Order matters among rows of one state and event: guarded rows come first and the
        // unguarded one is the fallback. At startup stChnProcBegin and stChnProcSave alternate, so
        // two monitors give begin, save, begin, save and then stOperational; without channels the
        // loop is skipped. stChkList looks for work in the order run, query, set, restore, halt.
        // Each of those states returns to it when its own work is done, and only when nothing is
        // found does it go to stIdle.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,     evRscChange,  stRscReady},
            {stIdle,         evImage,      stChnSetImage},
            {stIdle,         evTimer,      stChnSetImage,  then(&T::clearOverlay)},
            {stIdle,         evProcLevel,  stChnSetImage},
            {stIdle,         evProcRun,    stChkList,      when(&T::hasChannels)},
            {stIdle,         evTrans,      stChnSetImage,  when(flag<&T::procLevelChanged>)},
            {stIdle,         evTrans,      stChnSetImage,  when(flag<&T::timerHit>), then(&T::clearOverlay)},
            {stIdle,         evTrans,      stChnSetImage,  when(flag<&T::overlayChanged>)},
            {stCopReg,       evCopRsp,     stRscFault,     when(&T::copFailed)},
            {stCopReg,       evCopRsp,     stChnProcBegin, when(&T::firstChannel)},
            {stCopReg,       evCopRsp,     stOperational},
            {stChnProcBegin, evCopRsp,     stRscFault,     when(&T::copFailed)},
            {stChnProcBegin, evCopRsp,     stChnProcSave},
            {stChnProcSave,  evTrans,      stChnProcBegin, when(&T::nextChannel)},
            {stChnProcSave,  evTrans,      stOperational},
            {stChkList,      evTrans,      stChnProcRun,   when(&T::anyRun)},
            {stChkList,      evTrans,      stChnQuery,     when(&T::anyQuery)},
            {stChkList,      evTrans,      stChnSet,       when(&T::anySet)},
            {stChkList,      evTrans,      stChnRestore,   when(&T::anyRestore)},
            {stChkList,      evTrans,      stChnProcHalt,  when(&T::anyHalt)},
            {stChkList,      evTrans,      stIdle},
            {stChnSetImage,  evTrans,      stChnActivate},
            {stChnActivate,  evTrans,      stChkList},
            {stChnProcRun,   evCopRsp,     stChkList,      unless(&T::anyWait)},
            {stChnProcRun,   evCopRsp,     stChnProcRun,   when(&T::anyRun)},
            {stChnProcRun,   evProcRun,    stChkList,      unless(&T::anyWait)},
            {stChnQuery,     evMixPortRsp, stRscFault,     when(&T::mixFailed)},
            {stChnQuery,     evMixPortRsp, stChkList,      unless(&T::anyQuery)},
            {stChnSet,       evMixPortRsp, stRscFault,     when(&T::mixFailed)},
            {stChnSet,       evMixPortRsp, stChkList,      unless(&T::anySet)},
            {stChnRestore,   evMixPortRsp, stRscFault,     when(&T::mixFailed)},
            {stChnRestore,   evMixPortRsp, stChkList,      unless(&T::anyRestore)},
            {stChnProcHalt,  evCopRsp,     stRscFault,     when(&T::copFailed)},
            {stChnProcHalt,  evCopRsp,     stChnProcHalt,  when(&T::anyHalt)},
            {stChnProcHalt,  evCopRsp,     stChkList},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

// The class itself is local to this file; this record is what the plugin's class list refers to.
const vorn::ApplClass class_dovoverlay = vorn::applclass<dovoverlay>("dovoverlay");
