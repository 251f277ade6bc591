/*
 * Runs a state machine that deals with one camera at a time. Once the resources are there, it
 * fetches the camera list, asks each camera for its state and only then opens the control port. A
 * setter records the requested value and, for the mode, raises an event that starts a round over
 * the cameras. Each answer comes back through scpTestTrg_cbRespond as an event, and the transition
 * table either goes on to the next camera or ends the round. Fields starting with req hold what is
 * asked for, those starting with act what clients read.
 */
#include "ifaces/trigger_ifc/itesttrg.hpp"
#include "ifaces/vistral_ifc/isyncmode.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;

/// Switches the test trigger of all web video cameras on and off together, camera by camera, and holds the test and
/// the maximum trigger frequency. Setters change what is asked for; a change becomes actual, and is told, once it
/// has been carried out.
class syncmode : public vorn::applobjct {
    // clang-format off
    enum State {
        stStart, stRscCntFail, stRscCntOk, stInitRsc, stFault, stRscReady, stGetCamList, stQueryData, stOperational,
        stIdle, stActivate, stDeActivate
    };
    // clang-format on
    enum Event { evRspOk, evRspFail, evActivate, evDeActivate };

    Port<isyncmode::Server> CtrlPort{this,
                                     "CtrlPort",
                                     {.detach = on(&syncmode::CtrlPort_detach),
                                      .abort = on(&syncmode::CtrlPort_abort),
                                      .getTestmode = [this] { return actMode > 0; },
                                      .getTestfreq = [this] { return actFreq; },
                                      .getMaxfreq = [this] { return actMax; },
                                      .setTestmode = on(&syncmode::CtrlPort_setTestmode),
                                      .setTestfreq = on(&syncmode::CtrlPort_setTestfreq),
                                      .setMaxfreq = on(&syncmode::CtrlPort_setMaxfreq)}};
    Port<itesttrg::Client> scpTestTrg{this, "scpTestTrg", required, {.cbRespond = on(&syncmode::scpTestTrg_cbRespond)}};
    Attr<std::int16_t> MaxTriggerRate{this, "MaxTriggerRate", {.init = 10, .min = 1, .max = 10}, restarts};

    std::int32_t reqMode = 0, actMode = 0; ///< the start-up count of cameras in test mode, or 1 on
    std::int16_t reqFreq = 1, actFreq = 1;
    std::int16_t reqMax = 6, actMax = 6;
    // The client that last set the test mode. An abort from another client has no effect.
    cltpctxt requester;
    vorn::Mstr cameras;
    // The camera now being asked or switched. Only cam_first and cam_next move it.
    std::size_t index = 0;
    // Filled by state_query. It is a member because the answer arrives after the entry action that
    // sent the request has returned.
    std::int32_t answered = 0;

    void CtrlPort_detach(const cltpctxt& client) {
        diagn(".CtrlPort_detach\n");
        // Forgets a client that has gone, so that requester does not go on naming it.
        if (requester == client)
            requester = {};
    }

    /// The cameras stay as they are; a change under way ends where it stands.
    void CtrlPort_abort(const cltpctxt& client) {
        diagn(".CtrlPort_abort\n");
        if (!(requester == client) || actMode != 1)
            return;
        requester = {};
        reqMode = 0;
        scpTestTrg.abort();
        // Takes the failure transition back to stIdle instead of waiting for the camera's answer.
        if (fsm_in(stActivate) || fsm_in(stDeActivate))
            fsm_event(evRspFail);
    }

    void CtrlPort_setTestmode(const cltpctxt& client, bool on) {
        diagn(".CtrlPort_setTestmode\n");
        requester = client;
        const std::int32_t mode = on ? 1 : 0;
        // Asking for the mode that is already actual sends nothing to the cameras and is simply
        // answered with 0.
        if (actMode != mode) {
            reqMode = mode;
            fsm_event(mode == 1 ? evActivate : evDeActivate);
        }
        // This answer only accepts the request. The cameras are still being switched then, and
        // cbTestmode tells when the new mode is actual.
        client.respond(0);
    }

    void CtrlPort_setTestfreq(const cltpctxt& client, std::int16_t frequency) {
        diagn(".CtrlPort_setTestfreq  %d\n", frequency);
        reqFreq = frequency;
        setAct();
        client.respond(0);
    }

    void CtrlPort_setMaxfreq(const cltpctxt& client, std::int16_t frequency) {
        diagn(".CtrlPort_setMaxfreq\n");
        reqMax = frequency;
        setAct();
        client.respond(0);
    }

    // Queries, activations and deactivations all answer here, and the current state decides which
    // one is meant. Anything but 0 counts as a failure, positive values included.
    void scpTestTrg_cbRespond(std::int16_t status) {
        diagn(".scpTestTrg_cbRespond\n");
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    // Each value is stored before its callback, so a client that reads it back from the callback
    // gets the new one. Equal values are not told: with actFreq at 1, a request for 5 brings one
    // cbTestfreq, and a second request for 5 brings none.
    void setAct() {
        if (actMode != reqMode) {
            actMode = reqMode;
            CtrlPort.cbTestmode();
        }
        if (actMax != reqMax) {
            actMax = reqMax;
            CtrlPort.cbMaxfreq();
        }
        if (actFreq != reqFreq) {
            actFreq = reqFreq;
            CtrlPort.cbTestfreq();
        }
    }

    /// A camera that refused ends the change: what is asked for goes back to what is.
    void change_failed() { reqMode = actMode; }

    // A guard with a side effect: it puts the index back to the first camera, which each round
    // needs because cam_next leaves it past the end. It refuses an empty list, so the entry
    // actions never index into one.
    bool cam_first() {
        index = 0;
        return !cameras.empty();
    }
    // Moves on even when it returns false. With two cameras the index goes from 0 to 1 and the
    // round continues, then to 2 and the round ends. It must therefore be evaluated exactly once
    // per answer.
    bool cam_next() { return ++index < cameras.size(); }

    // A request that fails on sending is turned into the failure event here, so the machine does
    // not stay waiting for an answer.
    void sent(int status) {
        if (status < 0)
            fsm_event(evRspFail);
    }

    void enter_stGetCamList() {
        // A list that cannot be read counts as an empty one. Either way cam_first fails, and the
        // machine goes to stFault until the resources change.
        cameras = scpTestTrg.getCamlist().value_or(vorn::Mstr{});
        // nom_to_act adds each camera's answer to reqMode, so every round of queries has to start
        // from 0.
        reqMode = 0;
        diagn(".syncmode_enter_stGetCamList size=%d\n", cameras.size());
    }
    void enter_stQueryData() {
        diagn(".syncmode_enter_stQueryData %s mode=%d\n", cameras[index], actMode);
        sent(scpTestTrg.state_query(cameras[index], &answered));
    }
    void nom_to_act() {
        actMode = answered;
        reqMode += answered;
    }

    void enter_stActivate() {
        diagn(".syncmode_enter_stActivate %s\n", cameras[index]);
        // The frequency reaches the cameras only here, together with the activation.
        sent(scpTestTrg.activate(cameras[index], reqFreq));
    }
    void enter_stDeActivate() {
        diagn(".syncmode_enter_stDeActivate %s\n", cameras[index]);
        sent(scpTestTrg.deactivate(cameras[index]));
    }

    void enter_stRscCntFail() { diagn(".enter_stRscCntFail()\n"); }
    void enter_stInitRsc() { diagn(".enter_stInitRsc()\n"); }
    void enter_stFault() { diagn(".enter_stFault()\n"); }
    void enter_stRscReady() { diagn(".enter_stRscReady\n"); }
    // Drops a request that is still open when the resources change, before the states above start
    // over with a new camera list.
    void leave_stRscReady() {
        diagn(".leave_stRscReady\n");
        scpTestTrg.abort();
    }
    // The port is open only in this state and those below it, so clients cannot connect before
    // every camera has answered its query.
    void enter_stOperational() {
        diagn(".enter_stOperational\n");
        CtrlPort.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational\n");
        CtrlPort.close();
    }
    void enter_stIdle() {
        diagn(".enter_stIdle\n");
        run();
    }
    void leave_stIdle() {
        diagn(".leave_stIdle\n");
        halt();
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = syncmode;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stStart},
            {stRscCntFail,  top,           leaf,                  &T::enter_stRscCntFail},
            {stRscCntOk,    top,           initial(stInitRsc)},
            {stInitRsc,     stRscCntOk,    leaf,                  &T::enter_stInitRsc},
            {stFault,       stRscCntOk,    leaf,                  &T::enter_stFault},
            {stRscReady,    stRscCntOk,    initial(stGetCamList), &T::enter_stRscReady,    &T::leave_stRscReady},
            {stGetCamList,  stRscReady,    leaf,                  &T::enter_stGetCamList},
            {stQueryData,   stRscReady,    leaf,                  &T::enter_stQueryData},
            {stOperational, stRscReady,    initial(stIdle),       &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,                  &T::enter_stIdle,        &T::leave_stIdle},
            {stActivate,    stOperational, leaf,                  &T::enter_stActivate},
            {stDeActivate,  stOperational, leaf,                  &T::enter_stDeActivate},
        };
        // Rows for the same state and event are tried from the top, so a guarded row must stand
        // before its fallback. A row from a state to itself enters that state again, and that is
        // what sends the request to the next camera. With two cameras, evActivate leads to
        // stActivate, the first evRspOk enters it again for the second camera, and the next
        // evRspOk leads to stIdle and runs setAct.
        static constexpr Transition<T, State> transitions[] = {
            {stStart,       evTrans,      stRscCntOk,    when(&T::rsc_check)},
            {stStart,       evTrans,      stRscCntFail},
            {stRscCntFail,  evRscReady,   stRscCntOk},
            {stRscCntOk,    evRscFault,   stRscCntFail},
            {stInitRsc,     evTrans,      stRscReady},
            {stFault,       evRscChange,  stInitRsc},
            {stRscReady,    evRscChange,  stInitRsc},
            {stGetCamList,  evTrans,      stQueryData,   when(&T::cam_first)},
            {stGetCamList,  evTrans,      stFault},
            {stQueryData,   evRspOk,      stQueryData,   when(&T::cam_next), then(&T::nom_to_act)},
            {stQueryData,   evRspOk,      stOperational, then(&T::nom_to_act)},
            {stQueryData,   evRspFail,    stFault},
            {stIdle,        evActivate,   stActivate,    when(&T::cam_first)},
            {stIdle,        evActivate,   stIdle},
            {stIdle,        evDeActivate, stDeActivate,  when(&T::cam_first)},
            {stIdle,        evDeActivate, stIdle},
            {stActivate,    evRspOk,      stActivate,    when(&T::cam_next)},
            {stActivate,    evRspOk,      stIdle,        then(&T::setAct)},
            {stActivate,    evRspFail,    stIdle,        then(&T::change_failed)},
            {stDeActivate,  evRspOk,      stDeActivate,  when(&T::cam_next)},
            {stDeActivate,  evRspOk,      stIdle,        then(&T::setAct)},
            {stDeActivate,  evRspFail,    stIdle,        then(&T::change_failed)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_syncmode = vorn::applclass<syncmode>("syncmode");
