#include "ifaces/vistral_ifc/icamimg.hpp"
#include "ifaces/vistral_ifc/iimgcpt.hpp"
#include "platform/vorn/loop/timer.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"

#include <fmt/core.h>

#include <chrono>

namespace {

using vorn::cltpctxt;
using vorn::Str;

/// One camera of the camera image source as an image capture service: one grab at a time, from any of its clients,
/// carried out by the source and handed on as the source delivered it.
class imgcptctrl : public vorn::applobjct {
    /// A grab that has brought no picture by then is cancelled at the source and ends with cbFault: a source waits
    /// for its camera's next picture without end, and a live view sends none while the line does not inspect. The
    /// slowest source, a live view on a press at crawl speed, sends one every few seconds.
    static constexpr std::chrono::milliseconds grabLimit{10000};

    // clang-format off
    enum State {
        stStart, stRscCntFail, stRscCntOk, stInitRsc, stFailure, stReady, stRegister, stAttach, stOperational, stCheck,
        stIdle, stGrab, stGrabAbort
    };
    // clang-format on
    enum Event { evRsp, evGrab, evGrabAbort, evCamlist };

    Port<iimgcpt::Server> CtrlPort{this,
                                   "CtrlPort",
                                   {.detach = on(&imgcptctrl::CtrlPort_release),
                                    .abort = on(&imgcptctrl::CtrlPort_release),
                                    .getBusy = [this] { return reportedBusy; },
                                    .grab = on(&imgcptctrl::CtrlPort_grab),
                                    .grab_cancel = on(&imgcptctrl::CtrlPort_grab_cancel)}};
    Port<icamimg::Client> CamimgPort{this,
                                     "CamimgPort",
                                     required,
                                     {.cbRespond = on(&imgcptctrl::CamimgPort_cbRespond),
                                      .cbCamlist = on(&imgcptctrl::CamimgPort_cbCamlist),
                                      .cbBusy = on(&imgcptctrl::CamimgPort_cbBusy),
                                      .cbGrabEnd = on(&imgcptctrl::CamimgPort_cbGrabEnd)}};
    Attr<Str> CamName{this, "CamName", restarts};

    vorn::Mstr cameras;   ///< as last read from the source
    icamimg::Status news; ///< the source writes it before each cbBusy and cbGrabEnd
    vorn::image picture;  ///< the source grabs into it
    cltpctxt pending;     ///< the client whose grab is under way
    bool aborting = false;
    bool timedOut = false; ///< the cancel under way is the grab's own, and its client gets cbFault
    bool reportedBusy = false;
    vorn::Timer grabTimer{[this] { grab_timed_out(); }};
    int status = 0; ///< of the source's latest answer

    void CtrlPort_release(const cltpctxt& client) {
        if (!(pending && pending == client))
            return;
        aborting = true;
        fsm_event(evGrabAbort);
    }

    void CtrlPort_grab(const cltpctxt& client) {
        if (pending)
            return client.respond(-1);
        const bool sent = CamimgPort.grab(*CamName, &picture) >= 0;
        pending = client;
        fsm_event(evGrab);
        if (!sent)
            answered(-1);
    }

    /// The cancel of the own grab is answered once the source has carried it out.
    void CtrlPort_grab_cancel(const cltpctxt& client) {
        if (!pending)
            return client.respond(0);
        if (pending != client)
            return client.respond(-1);
        timedOut = false; // the client's cancel is answered in place of the fault
        aborting = true;
        fsm_event(evGrabAbort);
    }

    void grab_timed_out() {
        if (!pending || aborting)
            return;
        diagn(".grab_timed_out() no picture within %d ms\n", int(grabLimit.count()));
        timedOut = aborting = true;
        fsm_event(evGrabAbort);
    }

    void CamimgPort_cbRespond(std::int16_t result) {
        diagn(".CamimgPort_cbRespond() = %d\n", result);
        if (result != 0)
            fmt::print("imgcptctrl.CamimgPort_cbRespond retval == -1 state={}\n", stateName());
        answered(result);
    }

    /// Also for a request that the port could not send.
    void answered(int result) {
        status = result;
        fsm_event(evRsp);
    }

    void CamimgPort_cbCamlist(const vorn::Mstr&) {
        diagn(".CamimgPort_cbCamlist()\n");
        fsm_event(evCamlist);
    }

    void CamimgPort_cbBusy() {
        diagn(".CamimgPort_cbBusy() src=%s busy=%d\n", news.SrcKey, news.Busy);
        if (news.SrcKey != *CamName || news.Busy == reportedBusy)
            return;
        reportedBusy = news.Busy;
        CtrlPort.cbBusy();
    }

    void CamimgPort_cbGrabEnd() {
        diagn(".CamimgPort_cbGrabEnd() src=%s fail=%d\n", news.SrcKey, news.Failed);
        if (news.SrcKey != *CamName)
            return;
        notBusy();
        if (!pending || aborting)
            return;
        grabTimer.disarm();
        const cltpctxt client = std::exchange(pending, {});
        if (news.Failed)
            return CtrlPort.cbFault(client);
        CtrlPort.cbDone(client, std::exchange(picture, {})); // the pixels are shared, not copied
    }

    void notBusy() {
        if (!reportedBusy)
            return;
        reportedBusy = false;
        CtrlPort.cbBusy();
    }

    bool failed() const { return status < 0; }
    bool camera_listed() const { return std::ranges::find(cameras, *CamName) != cameras.end(); }

    void enter_stInitRsc() { cameras = CamimgPort.getCamlist().value_or(vorn::Mstr{}); }

    void enter_stReady() { diagn(".enter_stReady()\n"); }
    void leave_stReady() {
        diagn(".leave_stReady()\n");
        CamimgPort.abort();
    }

    void enter_stRegister() {
        if (CamimgPort.register_(&news) < 0)
            answered(-1);
    }

    void enter_stAttach() {
        if (CamimgPort.attach({}, {*CamName}) < 0)
            answered(-1);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        CtrlPort.open();
    }

    /// A grab under way is dropped without an answer of its own.
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        CtrlPort.close();
        CamimgPort.abort();
        grabTimer.disarm();
        pending = {};
        aborting = timedOut = false;
        reportedBusy = false;
    }

    void enter_stGrabAbort() {
        if (CamimgPort.grab_cancel(*CamName) < 0)
            answered(-1);
    }

    void grab_failed() { std::exchange(pending, {}).respond(-1); }

    void grab_started() {
        pending.respond(0);
        grabTimer.arm(grabLimit);
    }

    /// Answers the cancel, which is the client's request now pending; after a detach or abort there is none.
    /// A grab cancelled for want of a picture ends with cbFault instead.
    void grab_aborted() {
        notBusy();
        grabTimer.disarm();
        const cltpctxt client = std::exchange(pending, {});
        if (std::exchange(timedOut, false))
            CtrlPort.cbFault(client);
        else
            client.context().respond(0);
        aborting = false;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = imgcptctrl;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stStart},
            {stRscCntFail},
            {stRscCntOk,    top,           initial(stInitRsc)},
            {stInitRsc,     stRscCntOk,    leaf,                &T::enter_stInitRsc},
            {stFailure,     stRscCntOk},
            {stReady,       stRscCntOk,    initial(stRegister), &T::enter_stReady,       &T::leave_stReady},
            {stRegister,    stReady,       leaf,                &T::enter_stRegister},
            {stAttach,      stReady,       leaf,                &T::enter_stAttach},
            {stOperational, stReady,       initial(stCheck),    &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational},
            {stIdle,        stOperational, leaf,                &T::run,                 &T::halt},
            {stGrab,        stOperational},
            {stGrabAbort,   stOperational, leaf,                &T::enter_stGrabAbort},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stStart,      evTrans,     stRscCntOk,    when(&T::rsc_check)},
            {stStart,      evTrans,     stRscCntFail},
            {stRscCntFail, evRscReady,  stRscCntOk},
            {stRscCntOk,   evRscFault,  stRscCntFail},
            {stInitRsc,    evTrans,     stReady,       when(&T::camera_listed)},
            {stInitRsc,    evTrans,     stFailure},
            {stFailure,    evRscChange, stInitRsc},
            {stFailure,    evCamlist,   stInitRsc},
            {stReady,      evRscChange, stInitRsc},
            {stReady,      evCamlist,   stInitRsc},
            {stRegister,   evRsp,       stFailure,     when(&T::failed)},
            {stRegister,   evRsp,       stAttach},
            {stAttach,     evRsp,       stFailure,     when(&T::failed)},
            {stAttach,     evRsp,       stOperational},
            {stCheck,      evTrans,     stGrabAbort,   when(flag<&T::aborting>)},
            {stCheck,      evTrans,     stIdle},
            {stIdle,       evGrab,      stGrab},
            {stIdle,       evGrabAbort, stGrabAbort},
            {stGrab,       evRsp,       stCheck,       when(&T::failed),     then(&T::grab_failed)},
            {stGrab,       evRsp,       stCheck,       then(&T::grab_started)},
            {stGrabAbort,  evRsp,       stCheck,       then(&T::grab_aborted)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_imgcptctrl = vorn::applclass<imgcptctrl>("imgcptctrl");
