/*
 * Stands between display clients on spCtrl and one monitor of a unit on scpIcu, with a state
 * machine that handles one request at a time. Start-up registers, asks for the monitor size,
 * attaches the monitor and sets the default windows; a refusal on the way leads to stFault, and
 * the client port opens after the last step. A client request is sent first and its client
 * remembered; the unit's answer arrives as evRsp and is passed back before the machine returns to
 * stIdle. The handlers share the fields that hold the clients, the result buffers and the
 * adjustment.
 */
#include "ifaces/vistral_ifc/iicu.hpp"
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/mixer/mode_config.hpp"

#include <algorithm>

namespace {

using vorn::cltpctxt;
using vorn::Lrect;
using vorn::Mrcrd;
using vorn::Str;

/// One monitor of a video mixer unit as a display mixer: each request goes on to the unit with the monitor's name, and
/// the unit's callbacks about that monitor come back to the clients. At start-up it shows the default windows.
class mixctrl : public vorn::applobjct {
    enum State {
        stIni,
        stFault,
        stReady,
        stRegister,
        stQueryMonsize,
        stAttach,
        stSet,
        stOperational,
        stIdle,
        stCheck,
        stBusy,
        stAdjust,
        stAdjAbort
    };
    enum Event { evRsp = vorn::firstClassEvent, evWork, evAbort, evAdj, evAdjAbort, evCamlist, evMonlist };
    /// What the outstanding request brings back to its client besides the status.
    enum class Results { none, query, read };

    Attr<Str> MonitorName{this, "MonitorName", required};
    Attr<Mrcrd> ModeCfg{this, "ModeCfg", {.columns = vistral::modeCfgColumns()}, required};
    Port<ipixer::Server> spCtrl{this,
                                "spCtrl",
                                {.detach = on(&mixctrl::spCtrl_detach),
                                 .abort = on(&mixctrl::spCtrl_detach),
                                 .getCamlist = [this] { return cameras; },
                                 .getSrclist = [this] { return srclist; },
                                 .getMonsize = [this] { return monsize; },
                                 .set = on(&mixctrl::spCtrl_set),
                                 .query = on(&mixctrl::spCtrl_query),
                                 .view_assign_live = on(&mixctrl::spCtrl_view_assign_live),
                                 .view_assign_img = on(&mixctrl::spCtrl_view_assign_img),
                                 .view_adjust = on(&mixctrl::spCtrl_view_adjust),
                                 .read = on(&mixctrl::spCtrl_read)},
                                required};
    Port<iicu::Client> scpIcu{this,
                              "scpIcu",
                              required,
                              {.cbRespond = on(&mixctrl::scpIcu_cbRespond),
                               .cbCamlist = on(&mixctrl::scpIcu_cbCamlist),
                               .cbMonlist = on(&mixctrl::scpIcu_cbMonlist),
                               .cbSrclist = on(&mixctrl::scpIcu_cbSrclist),
                               .cbViewrect = on(&mixctrl::scpIcu_cbViewrect)}};

    Mrcrd defaults{ipixer::rdfViewBuf()};
    vorn::Mstr cameras;
    vistral::PendingModes pending;
    iicu::ViewState unitState; ///< the unit writes it before each callback
    vorn::Lpnt monsize;
    vorn::Mstrpair srclist;

    // The client whose forwarded request is out. It is empty after that client has gone, while
    // stBusy still waits for the unit's answer.
    cltpctxt outstanding;
    Results results = Results::none;
    // The unit's answers to query and read land in these buffers, and answerOutstanding() hands
    // them on. There is one set of them, so a second query must not start before the first is
    // answered.
    Mrcrd views{ipixer::rdfViewBuf()}, images{ipixer::rdfImgBuf()};
    vorn::image picture;
    bool unsent = false; ///< the latest request could not be sent, which counts as a refusal

    // The client that holds the adjustment. It stays set between successful adjustments and is
    // cleared by a failed one, a zero one or the end of stOperational.
    cltpctxt adjusting;
    Str adjustView;
    Lrect adjustA, adjustB;
    // Set when the adjusting client goes away, and kept until the zero adjustment is answered or
    // stOperational is left.
    bool adjustEnd = false;

    bool attr_check() override { return pending.check(ModeCfg); }

    void attr_postupd() override {
        auto windows = pending.take(ModeCfg);
        if (!windows)
            return;
        defaults = std::move(windows->defaults);
        cameras = std::move(windows->cameras);
        // Both lists must be in place by now, because the new start-up checks cameras and sends
        // defaults.
        rsc_change();
    }

    // A request that fails to go out brings no callback, so the event is raised here; otherwise a
    // state such as stAttach would wait for evRsp without end. The flag is set first because the
    // guards on evRsp read it through status().
    void sent(int status) {
        unsent = status < 0;
        if (unsent)
            fsm_event(evRsp);
    }
    int status() const { return unsent ? -1 : scpIcu.retval(); }
    bool rsp_negative() const { return status() < 0; }
    bool rsp_zero() const { return status() == 0; }

    // The code is only traced, as the guards take the status from the port. Clearing unsent keeps
    // an earlier failed send from turning this answer into a refusal.
    void scpIcu_cbRespond(std::int16_t code) {
        diagn(".scpIcu_cbRespond() = %d\n", code);
        unsent = false;
        fsm_event(evRsp);
    }
    void scpIcu_cbCamlist(const vorn::Mstr&) {
        diagn(".scpIcu_cbCamlist()\n");
        fsm_event(evCamlist);
    }
    void scpIcu_cbMonlist(const vorn::Mstr&) {
        diagn(".scpIcu_cbMonlist()\n");
        fsm_event(evMonlist);
    }
    // The unit reports on its monitors through the one unitState, so the Monitor field tells
    // whether a callback concerns the clients here.
    void scpIcu_cbViewrect() {
        diagn(".scpIcu_cbViewrect()\n");
        if (unitState.Monitor == *MonitorName)
            spCtrl.cbViewrect();
    }
    void scpIcu_cbSrclist() {
        diagn(".scpIcu_cbSrclist()\n");
        if (unitState.Monitor != *MonitorName)
            return;
        srclist = unitState.Srclist;
        spCtrl.cbSrclist();
    }

    /// True when a configured camera is not one of the unit's.
    bool check_camlist_fail() const {
        const vorn::Mstr unit = scpIcu.getCamlist().value_or(vorn::Mstr{});
        if (tracing()) {
            Str all;
            for (const Str& each : unit)
                all += each + " ";
            diagn(".check_camlist_fail iculist=%s\n", all);
        }
        // With cameras A and B configured and a unit that lists A and C, the search stops at B and
        // returns true; C is of no concern. With no configured camera the result is false.
        for (const Str& camera : cameras) {
            diagn(".check_camlist_fail test cam=%s\n", camera);
            if (std::ranges::find(unit, camera) == unit.end()) {
                diagn(".check_camlist_fail ret=%d\n", 1);
                return true;
            }
        }
        diagn(".check_camlist_fail ret=%d\n", 0);
        return false;
    }
    bool camlist_ok_and_ready() const { return !check_camlist_fail() && rsc_check(); }
    bool ready() const { return rsc_check(); }

    /// Sends a forwarded request; one that cannot be sent is refused to the client at once.
    void forward(const cltpctxt& client, Results wanted, int status) {
        // The caller has already sent the request when its status arrives here. After a failed
        // send no client is remembered and the state does not change.
        if (status < 0)
            return client.respond(-1);
        outstanding = client.context();
        results = wanted;
        fsm_event(evWork);
    }

    void spCtrl_set(const cltpctxt& client, const Mrcrd& newViews, const Mrcrd& newImages) {
        forward(client, Results::none, scpIcu.set(*MonitorName, newViews, newImages));
    }
    void spCtrl_query(const cltpctxt& client, const vorn::Out<Mrcrd>&, const vorn::Out<Mrcrd>&) {
        forward(client, Results::query, scpIcu.query(*MonitorName, &views, &images));
    }
    void spCtrl_view_assign_live(const cltpctxt& client, const Str& view, const Str& key) {
        forward(client, Results::none, scpIcu.view_assign_live(*MonitorName, view, key));
    }
    void spCtrl_view_assign_img(const cltpctxt& client, const Str& view, const Str& key, const vorn::image& pict) {
        forward(client, Results::none, scpIcu.view_assign_img(*MonitorName, view, key, pict));
    }
    void spCtrl_read(const cltpctxt& client, const vorn::Out<vorn::image>&, std::int16_t width, std::int16_t height) {
        forward(client, Results::read, scpIcu.read(*MonitorName, &picture, width, height));
    }

    void spCtrl_view_adjust(const cltpctxt& client, const Str& view, const Lrect& a, const Lrect& b) {
        // One client adjusts at a time: the same client may go on with new rectangles, while
        // another is refused until adjusting is cleared.
        if (adjusting && !(adjusting == client))
            return client.respond(-1);
        adjustView = view;
        adjustA = a;
        adjustB = b;
        adjusting = client.context();
        // Two zero rectangles end the adjustment; a zero a with a non-zero b is still an ordinary
        // one. The event comes last, since the state it enters sends the stored view and
        // rectangles.
        fsm_event(a == Lrect{} && b == Lrect{} ? evAdjAbort : evAdj);
    }

    /// A client that goes away while it adjusts leaves the unit a zero adjustment.
    void spCtrl_detach(const cltpctxt& client) {
        // Only the client is forgotten. The unit still owes its answer, and stBusy waits for it
        // before the next request.
        if (outstanding == client)
            outstanding = {};
        if (adjusting && adjusting == client)
            adjustEnd = true;
        // evAbort has a row in stIdle alone. In stBusy or stAdjust the flag stays set, and stCheck
        // finds it once the unit has answered.
        if (adjustEnd)
            fsm_event(evAbort);
    }

    void answerOutstanding() {
        const int code = rsp_negative() ? -1 : 0;
        const cltpctxt client = std::exchange(outstanding, {});
        if (!client)
            return;
        // Results go out before the status and only on success, as the buffers may hold an earlier
        // answer after a refusal.
        if (code == 0 && results == Results::query)
            ipixer::Server::query_result(client, views, images);
        if (code == 0 && results == Results::read)
            ipixer::Server::read_result(client, picture);
        client.respond(code);
    }

    void answerAdjusting(int code) {
        if (adjusting)
            adjusting.respond(code);
    }
    void adjust_failed() {
        answerAdjusting(-1);
        adjusting = {};
    }
    // Leaves adjusting set, so the same client keeps hold of the adjustment until it ends it.
    void adjust_done() { answerAdjusting(0); }
    // The row that calls this has no guard, so it also runs when the zero adjustment is refused.
    // Clearing adjustEnd lets stCheck go on to stIdle; left set, it would send stCheck back to
    // stAdjAbort again and again.
    void adjust_ended() {
        answerAdjusting(0);
        adjusting = {};
        adjustEnd = false;
    }
    bool check_adjustEnd() const { return adjustEnd; }

    void enter_stRegister() { sent(scpIcu.register_(&unitState)); }
    void enter_stQueryMonsize() {
        diagn(".query_monsize()\n");
        sent(scpIcu.query_monsize(*MonitorName, &monsize));
    }
    void enter_stAttach() {
        diagn(".attach()\n");
        sent(scpIcu.attach({}, {*MonitorName}));
    }
    // Goes last in the start-up, so the default windows are set before the port opens to clients.
    void enter_stSet() { sent(scpIcu.set(*MonitorName, defaults, Mrcrd(ipixer::rdfImgBuf()))); }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        spCtrl.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        spCtrl.close();
        outstanding = {};
        adjusting = {};
        adjustEnd = false;
        if (scpIcu.isopen() && !scpIcu.isready())
            scpIcu.abort();
    }
    // run() and halt() frame the idle state, the only one with rows for evWork, evAdj and
    // evAdjAbort. A request let in elsewhere would overwrite the one outstanding client.
    void enter_stIdle() { run(); }
    void leave_stIdle() { halt(); }
    void enter_stAdjust() { sent(scpIcu.view_adjust(*MonitorName, adjustView, adjustA, adjustB)); }
    // Uses the view of the last adjustment, so it still works after the adjusting client has gone.
    void enter_stAdjAbort() { sent(scpIcu.view_adjust(*MonitorName, adjustView, {}, {})); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = mixctrl;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,        top,           initial(stRegister)},
            {stRegister,     stReady,       leaf,            &T::enter_stRegister},
            {stQueryMonsize, stReady,       leaf,            &T::enter_stQueryMonsize},
            {stAttach,       stReady,       leaf,            &T::enter_stAttach},
            {stSet,          stReady,       leaf,            &T::enter_stSet},
            {stOperational,  stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,         stOperational, leaf,            &T::enter_stIdle,        &T::leave_stIdle},
            {stCheck,        stOperational},
            {stBusy,         stOperational},
            {stAdjust,       stOperational, leaf,            &T::enter_stAdjust},
            {stAdjAbort,     stOperational, leaf,            &T::enter_stAdjAbort},
        };
        // For one state and event the guarded rows stand before the plain one, which catches the
        // rest. Rows on stReady hold for its inner states too, so a monitor list or a resource
        // change during operation starts again at stRegister. A forwarded request goes from stIdle
        // through stBusy and stCheck back to stIdle; with adjustEnd set, stCheck makes a detour
        // through stAdjAbort.
        static constexpr Transition<T, State> transitions[] = {
            {stIni,          evTrans,     stReady,        when(&T::ready)},
            {stIni,          evTrans,     stFault},
            {stFault,        evRscReady,  stReady},
            {stFault,        evMonlist,   stReady,        when(&T::ready)},
            {stFault,        evCamlist,   stReady,        when(&T::camlist_ok_and_ready)},
            // A monitor list that comes during the start-up begins it anew while a request is still out, which
            // cannot be sent; that request's answer begins it once more.
            {stFault,        evRsp,       stReady,        when(&T::camlist_ok_and_ready)},
            {stReady,        evCamlist,   stFault,        when(&T::check_camlist_fail)},
            {stReady,        evRscChange, stReady},
            {stReady,        evRscFault,  stFault},
            {stReady,        evMonlist,   stReady},
            {stRegister,     evRsp,       stFault,        when(&T::rsp_negative)},
            {stRegister,     evRsp,       stFault,        when(&T::check_camlist_fail)},
            {stRegister,     evRsp,       stQueryMonsize},
            {stQueryMonsize, evRsp,       stAttach,       when(&T::rsp_zero)},
            {stQueryMonsize, evRsp,       stFault},
            {stAttach,       evRsp,       stSet,          when(&T::rsp_zero)},
            {stAttach,       evRsp,       stFault},
            {stSet,          evRsp,       stOperational,  when(&T::rsp_zero)},
            {stSet,          evRsp,       stFault},
            {stIdle,         evWork,      stBusy},
            {stIdle,         evAdj,       stAdjust},
            {stIdle,         evAdjAbort,  stAdjAbort},
            {stIdle,         evAbort,     stCheck},
            {stCheck,        evTrans,     stAdjAbort,     when(&T::check_adjustEnd)},
            {stCheck,        evTrans,     stIdle},
            {stAdjAbort,     evRsp,       stCheck,        then(&T::adjust_ended)},
            {stAdjust,       evRsp,       stCheck,        when(&T::rsp_negative), then(&T::adjust_failed)},
            {stAdjust,       evRsp,       stCheck,        then(&T::adjust_done)},
            {stBusy,         evRsp,       stCheck,        then(&T::answerOutstanding)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_mixctrl = vorn::applclass<mixctrl>("mixctrl");
