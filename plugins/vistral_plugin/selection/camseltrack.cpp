/*
 * Turns changes of the mixer's sources into notifications of a selection event. After registering
 * with the coordination and for the event, it takes the event's value as the present selection and
 * compares each new source list with it. A camera to announce is put in announced and marked by
 * pending; stNotify sends it, and only a positive answer makes it the selection. One announcement
 * is under way at a time, and a change that comes meanwhile is caught up after the answer.
 */
#include "ifaces/vistral_ifc/ipixer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"
#include "plugins/vistral_plugin/selection/selection_port.hpp"

#include <algorithm>

namespace {

using vistral::refused;
using vorn::Mstr;
using vorn::Mstrpair;
using vorn::Str;

/// Follows the video mixer: when exactly one of the live cameras is among its sources, that camera is announced as
/// the selection, unless it is the selection already.
class camseltrack : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stCopReg, stCopEvtReg, stOperational, stCheck, stIdle, stNotify };
    enum Event { evCopRsp, evCamChg };

    vistral::SelectionPort CopCtrl{this,
                                   "CopCtrl",
                                   required,
                                   evCopRsp,
                                   ".CopCtrl_cbRespond %d\n",
                                   {.cbNotify = on(&camseltrack::CopCtrl_cbNotify)}};
    Port<ipixer::Client> MixPort{
        this, "MixPort", required, {.cbSrclist = [this](const Mstrpair& sources) { read_mixer(sources); }}};
    Attr<Mstr> LiveCamList{this, "LiveCamList", required};
    Attr<Str> CamselEvt{this, "CamselEvt"};

    bool pending = false; ///< an announcement is due or under way
    Str liveCamera;       ///< the last live camera found among the sources
    // The camera being sent, kept apart from liveCamera because the mixer may change that before
    // the answer comes.
    Str announced;
    std::int32_t liveCount = 0;

    // A selection made by another client is only remembered. It triggers no announcement; the next
    // source list is compared with it.
    void CopCtrl_cbNotify() {
        diagn(".CopCtrl_cbNotify %s\n", CopCtrl.notice().Text);
        CopCtrl.takeNotice();
    }

    // Counts entries, not different cameras: one live camera in two views gives 2, and nothing is
    // announced. With no live camera liveCamera keeps its old value, so it is meaningful only
    // together with liveCount.
    void read_mixer(const Mstrpair& sources) {
        liveCount = 0;
        for (const auto& [view, source] : sources) {
            if (std::ranges::find(*LiveCamList, source) == LiveCamList->end())
                continue;
            ++liveCount;
            liveCamera = source;
        }
        camsel_chg(CopCtrl.selected());
    }

    void camsel_chg(const Str& camera) {
        diagn(".camsel_chg() cnt=%d selcam=%s old=%s new=%s camchg=%d\n", liveCount, CopCtrl.selected(), camera,
              liveCamera, pending);
        // While an announcement is pending, a newer camera stays in liveCamera only; notify_ok
        // calls this again to pick it up.
        if (liveCount != 1 || liveCamera == camera || pending)
            return;
        announced = liveCamera;
        pending = true;
        fsm_event(evCamChg);
    }

    void announce() {
        diagn(".notify %s\n", announced);
        CopCtrl.send(CopCtrl.notify(*CamselEvt, announced));
    }

    void notify_ok() {
        diagn(".notify_ok() selcam=%s newcam=%s\n", CopCtrl.selected(), announced);
        // Must be cleared before camsel_chg, which returns at once while it is set. If the mixer
        // went from B to C while B was being announced, B becomes the selection here and C is
        // announced next.
        pending = false;
        CopCtrl.select(announced);
        camsel_chg(announced);
    }

    void read_evthndl() {
        diagn(".camseltrack_read_evthndl %s\n", CopCtrl.notice().Text);
        CopCtrl.readSelection();
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        // Looks at the sources present now rather than waiting for the next cbSrclist. The
        // selection must have been read by then, or the camera already selected would be announced
        // again.
        read_mixer(MixPort.getSrclist().value_or(Mstrpair{}));
        svrp_open();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = camseltrack;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stCopReg),
                            [](T& self) { self.diagn(".enter_stReady()\n"); },
                            [](T& self) { self.diagn(".leave_stReady()\n"); self.CopCtrl.abort(); }},
            {stCopReg,      stReady,       leaf,             [](T& self) { self.CopCtrl.sendRegister(); }},
            {stCopEvtReg,   stReady,       leaf,             [](T& self) { self.CopCtrl.sendEventRegister(*self.CamselEvt); }},
            {stOperational, stReady,       initial(stCheck), &T::enter_stOperational, closeServers},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,             &T::run,                 &T::halt},
            {stNotify,      stOperational, leaf,             &T::announce},
        };
        // evCamChg has a row only in stIdle; when it is raised elsewhere, pending takes stCheck to
        // stNotify. A refused announcement clears pending and leaves the selection unchanged, so
        // it is tried again only when another source list comes.
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stCopReg,    evCopRsp,   stFault,       when(refused<&T::CopCtrl>)},
            {stCopReg,    evCopRsp,   stCopEvtReg},
            {stCopEvtReg, evCopRsp,   stFault,       when(refused<&T::CopCtrl>)},
            {stCopEvtReg, evCopRsp,   stOperational, then(&T::read_evthndl)},
            {stCheck,     evTrans,    stNotify,      when(flag<&T::pending>)},
            {stCheck,     evTrans,    stIdle},
            {stIdle,      evCamChg,   stNotify},
            {stNotify,    evCopRsp,   stCheck,       when(refused<&T::CopCtrl>), then([](T& self) { self.pending = false; })},
            {stNotify,    evCopRsp,   stCheck,       then(&T::notify_ok)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_camseltrack = vorn::applclass<camseltrack>("camseltrack");
