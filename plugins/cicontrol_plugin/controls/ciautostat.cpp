#include "ifaces/candrv_ifc/icistate.hpp"
#include "ifaces/pmmeas_ifc/ipmauto.hpp"
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/cicontrol_plugin/classes.hpp"

namespace {

/// Keeps the press interface's print-unit state equal to a summary of the automatic measurement: 0 while it is off or
/// out of reach, 2 while its cycle runs, 1 in every other state.
class ciautostat : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stOperational, stCheck, stIdle, stUpdate };
    enum Event { evCiStatRsp, evCiStatFail, evAutoState };

    Port<icistate::Client> scpCiState{
        this,
        "scpCiState",
        required,
        {.cbRespond = traced(".scpCiState_cbRespond(): %d\n", raise(evCiStatRsp, evCiStatFail))}};
    Port<ipmauto::Client> scpAuto{this,
                                  "scpAuto",
                                  plain,
                                  {.cbOpen = [this] { autoState(".scpAuto_cbOpen()\n"); },
                                   .cbClose = [this] { autoState(".scpAuto_cbClose()\n"); },
                                   .cbState = [this](int16_t) { autoState(".scpAuto_cbState()\n"); }}};

    int16_t autostate = 0; ///< the summary to be written

    void autoState(const char* line) {
        diagn(line);
        fsm_event(evAutoState);
    }

    void summarise() {
        const auto state = scpAuto.isopen() ? scpAuto.getState() : std::nullopt;
        if (!state || *state == ipmauto::State::Inactive)
            autostate = 0;
        else
            autostate = *state == ipmauto::State::Running ? 2 : 1;
    }

    bool differs() const { return scpCiState.getState() != autostate; }

    /// A request that the press interface refuses at once ends the update like a failed answer.
    void update() {
        if (scpCiState.setState(autostate) < 0)
            fsm_event(evCiStatFail);
    }

    void enter_stOperational() {
        diagn(".enter_stOperational()\n");
        summarise();
        svrp_open();
    }

    void leave_stOperational() {
        diagn(".leave_stOperational()\n");
        svrp_close();
        autostate = 0;
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = ciautostat;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stOperational}), rowsOf<S>({
            {stOperational, stRscReady,    initial(stCheck), &T::enter_stOperational, &T::leave_stOperational},
            {stCheck,       stOperational, leaf,             &T::summarise},
            {stIdle,        stOperational, leaf,             &T::run,                 &T::halt},
            {stUpdate,      stOperational, leaf,             &T::update},
        }));
        // A state change that comes during an update is read on the return to stCheck; a failed update waits for the
        // next one, so that a refused state is not written over and over.
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stCheck,    evTrans,      stUpdate,   when(&T::differs)},
            {stCheck,    evTrans,      stIdle},
            {stIdle,     evAutoState,  stCheck},
            {stUpdate,   evCiStatRsp,  stCheck},
            {stUpdate,   evCiStatFail, stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_ciautostat = vorn::applclass<ciautostat>("ciautostat");
