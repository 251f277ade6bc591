/*
 * Switches a camera between live modes on behalf of clients of a digital output. On becoming ready
 * it first queries the mode into liveMode, and spCtrl opens once that answer is good. A setState
 * that asks for a change is noted in requested and pending and raises evChange; stModeChange then
 * sends the matching mode, and the camera source's answer ends in change_done or change_refused.
 * Both requests are answered through scpImgMode_cbRespond, and the current state decides what the
 * answer means.
 */
#include "ifaces/vistral_ifc/icamimg.hpp"
#include "platform/vorn/interfaces/idigout.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/state_traces.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

using vorn::cltpctxt;

constexpr std::int16_t continuous = 1;

/// A camera's live mode as a digital output: on in the continuous mode, or, with ContinuousMeansTrue false, in the
/// other.
class imgcptmode : public vorn::applobjct {
    enum State { stStart, stRscFault, stRscReady, stQueryState, stOperational, stIdle, stModeChange };
    enum Event { evRspOk, evRspFail, evChange, evCamlist };

    Port<idigout::Server> spCtrl{this,
                                 "spCtrl",
                                 {.detach = [this](const cltpctxt& client) { release(client, ".spCtrl_detach\n"); },
                                  .abort = [this](const cltpctxt& client) { release(client, ".spCtrl_abort\n"); },
                                  .getState = on(&imgcptmode::spCtrl_getState),
                                  .setState = on(&imgcptmode::spCtrl_setState)}};
    Attr<bool> ContinuousMeansTrue{this, "ContinuousMeansTrue", {.init = true}, restarts};
    Attr<bool> DefVal{this, "DefVal", {.init = true}, restarts};
    Attr<vorn::Str> CamName{this, "CamName"};
    Port<icamimg::Client> scpImgMode{
        this,
        "scpImgMode",
        required,
        {.cbRespond = on(&imgcptmode::scpImgMode_cbRespond), .cbCamlist = on(&imgcptmode::scpImgMode_cbCamlist)}};

    // Its address goes out with livemode_query, so it has to outlive that call; afterwards
    // change_done is what updates it.
    std::int16_t liveMode = 0;
    // The mode last sent. It becomes liveMode once accepted, so a refused change leaves the
    // reported state as it was.
    std::int16_t selected = 0;
    bool requested = false;
    cltpctxt pending;

    // With ContinuousMeansTrue false, a liveMode of 1 reads as false and a liveMode of 0 as true.
    bool state() const { return liveMode == continuous ? *ContinuousMeansTrue : !*ContinuousMeansTrue; }

    bool spCtrl_getState() const {
        diagn(".spCtrl_getState = %d\n", state());
        return state();
    }

    void spCtrl_setState(const cltpctxt& client, bool wanted) {
        diagn(".spCtrl_setState=%d act=%d\n", wanted, state());
        // Nothing to switch: the client is answered at once and no request goes to the camera
        // source.
        if (wanted == state())
            return client.respond(0);
        requested = wanted;
        pending = client;
        fsm_event(evChange);
    }

    void release(const cltpctxt& client, const char* trace) {
        diagn(trace);
        if (!(pending && pending == client))
            return;
        // Once this is empty, an answer that still arrives finds no client, since change_done and
        // change_refused both test pending before responding.
        pending = {};
        if (!state())
            return;
        requested = *DefVal;
        fsm_event(evChange);
    }

    void scpImgMode_cbRespond(std::int16_t status) {
        diagn(".scpImgMode_cbRespond()   %d\n", status);
        fsm_event(status == 0 ? evRspOk : evRspFail);
    }

    void scpImgMode_cbCamlist(const vorn::Mstr&) {
        diagn(".scpImgMode_cbCamlist()\n");
        fsm_event(evCamlist);
    }

    // A request the port turns down takes the same path as a refused answer, so the state that
    // sent it is left again instead of waiting for a response.
    void sent(int status) {
        if (status < 0)
            fsm_event(evRspFail);
    }

    void enter_stQueryState() {
        diagn(".enter_stQueryState()\n");
        sent(scpImgMode.livemode_query(*CamName, &liveMode));
    }

    void enter_stModeChange() {
        diagn(".enter_stModeChange()\n");
        // The inverse of state(): requested true gives 1 if ContinuousMeansTrue is true and 0 if
        // it is false; requested false gives the opposite.
        selected = (requested == *ContinuousMeansTrue) ? continuous : 0;
        sent(scpImgMode.livemode_select(*CamName, selected));
    }

    void change_done() {
        // Must precede cbState, because a client that reads the output on that notice gets its
        // value from liveMode.
        liveMode = selected;
        spCtrl.cbState();
        if (pending)
            std::exchange(pending, {}).respond(0);
    }

    // Neither liveMode nor the output has changed, so there is no cbState here, just the -1 for a
    // client still waiting.
    void change_refused() {
        if (pending)
            std::exchange(pending, {}).respond(-1);
    }

    // Opening the port here and not earlier means that the first getState already rests on a mode
    // the camera source has reported.
    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        spCtrl.open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        scpImgMode.abort();
        spCtrl.close();
    }
    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = imgcptmode;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stStart},
            {stRscFault},
            {stRscReady,    top,           initial(stQueryState)},
            {stQueryState,  stRscReady,    leaf,            &T::enter_stQueryState},
            {stOperational, stRscReady,    initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            runIdle,                 haltIdle},
            {stModeChange,  stOperational, leaf,            &T::enter_stModeChange},
        };
        // A failed query ends in stRscFault although the resources may all be present. The
        // evCamlist row there lets a new camera list start another attempt, provided rsc_check
        // holds. A failed mode change is milder: it returns to stIdle and the port stays open.
        static constexpr Transition<T, State> transitions[] = {
            {stStart,      evTrans,     stRscReady,    when(&T::rsc_check)},
            {stStart,      evTrans,     stRscFault},
            {stRscFault,   evRscReady,  stRscReady},
            {stRscFault,   evCamlist,   stRscReady,    when(&T::rsc_check)},
            {stRscReady,   evRscChange, stRscReady},
            {stRscReady,   evCamlist,   stRscReady},
            {stRscReady,   evRscFault,  stRscFault},
            {stQueryState, evRspOk,     stOperational},
            {stQueryState, evRspFail,   stRscFault},
            {stIdle,       evChange,    stModeChange},
            {stModeChange, evRspOk,     stIdle,        then(&T::change_done)},
            {stModeChange, evRspFail,   stIdle,        then(&T::change_refused)},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_imgcptmode = vorn::applclass<imgcptmode>("imgcptmode");
