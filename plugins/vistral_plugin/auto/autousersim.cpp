#include "ifaces/vistral_ifc/iautoctrl.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/vistral_plugin/classes.hpp"

namespace {

/// Stands in for the operator of the automatic mode: it joins every category, enables itself and goes on at once at
/// every stop, tracing where the cameras stood.
class autousersim : public vorn::applobjct {
    enum State { stIni, stFault, stReady, stAttach, stEnable, stOperational, stIdle, stContinue };
    enum Event { evRsp = vorn::firstClassEvent, evStopped };

    Port<iautoctrl::Client> scpAutoCtrl{this,
                                        "scpAutoCtrl",
                                        required,
                                        {.cbRespond = on(&autousersim::scpAutoCtrl_cbRespond),
                                         .cbStopped = on(&autousersim::scpAutoCtrl_cbStopped),
                                         .cbState = on(&autousersim::scpAutoCtrl_cbState),
                                         .cbPosId = on(&autousersim::scpAutoCtrl_cbPosId)}};

    bool unsent = false; ///< the latest request could not be sent, which counts as a failed answer

    void scpAutoCtrl_cbRespond(std::int16_t status) {
        diagn(".scpAutoCtrl_cbRespond(): %d\n", status);
        unsent = false;
        fsm_event(evRsp);
    }

    void scpAutoCtrl_cbStopped(const iautoctrl::Stopped& stop) {
        diagn(".scpAutoCtrl_cbStopped() posid=%s state=%d\n", stop.PosId, stop.State);
        for (const auto camera : stop.Cameras) {
            const vorn::Drect rect = camera[iautoctrl::VlCamera::CamRect];
            diagn(".camid=%s x=%8.2f y=%8.2f w=%8.2f h=%8.2f \n", camera[iautoctrl::VlCamera::SrcKey], rect.x0, rect.y0,
                  rect.x1 - rect.x0, rect.y1 - rect.y0);
        }
        fsm_event(evStopped);
    }

    void scpAutoCtrl_cbState(std::int16_t) {
        diagn(".scpAutoCtrl_cbState(): %d\n", scpAutoCtrl.getState().value_or(0));
    }

    void scpAutoCtrl_cbPosId(const vorn::Str&) {
        diagn(".scpAutoCtrl_cbPosId(): %s\n", scpAutoCtrl.getPosId().value_or(""));
    }

    void sent(int status) {
        unsent = status < 0;
        if (unsent)
            fsm_event(evRsp);
    }
    bool rsp_failed() const { return unsent || scpAutoCtrl.retval() < 0; }

    void enter_stAttach() {
        diagn(".attach()\n");
        sent(scpAutoCtrl.attach({}, {"*"}));
    }
    void enter_stEnable() {
        diagn(".enable()\n");
        sent(scpAutoCtrl.enable(true));
    }
    void enter_stContinue() {
        diagn(".continue()\n");
        sent(scpAutoCtrl.continue_(true));
    }
    void leave_stReady() {
        diagn(".leave_stReady()\n");
        if (scpAutoCtrl.isopen() && !scpAutoCtrl.isready())
            scpAutoCtrl.abort();
    }
    void enter_stOperational() { diagn(".enter_stOperational()\n"); }
    void leave_stOperational() { diagn(".leave_stOperational()\n"); }
    void enter_stIdle() { diagn(".enter_stIdle()\n"); }
    void leave_stIdle() { diagn(".leave_stIdle()\n"); }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = autousersim;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stAttach), none,                    &T::leave_stReady},
            {stAttach,      stReady,       leaf,              &T::enter_stAttach},
            {stEnable,      stReady,       leaf,              &T::enter_stEnable},
            {stOperational, stReady,       initial(stIdle),   &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,              &T::enter_stIdle,        &T::leave_stIdle},
            {stContinue,    stOperational, leaf,              &T::enter_stContinue},
        };
        static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<Transition<T, State>>({
            {stAttach,   evRsp,      stFault,       when(&T::rsp_failed)},
            {stAttach,   evRsp,      stEnable},
            {stEnable,   evRsp,      stFault,       when(&T::rsp_failed)},
            {stEnable,   evRsp,      stOperational},
            {stIdle,     evStopped,  stContinue},
            {stContinue, evRsp,      stFault,       when(&T::rsp_failed)},
            {stContinue, evRsp,      stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_autousersim = vorn::applclass<autousersim>("autousersim");
