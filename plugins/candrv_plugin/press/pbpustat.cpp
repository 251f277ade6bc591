#include "platform/vorn/interfaces/idigin.hpp"
#include "plugins/candrv_plugin/classes.hpp"
#include "plugins/candrv_plugin/press/machstate_word.hpp"
#include "plugins/common/canopen/prelude.hpp"

namespace {

constexpr int16_t printing = 0x0E0E; // the state word of a print unit that prints

/// Whether one print unit of a pb press prints, from its machine state word (`PuId`, 0), as a digital input.
class pbpustat : public vorn::applobjct {
    enum State { stRegister, stInitPuStat, stIdle, stQueryPuStat };
    enum Event { evRspOk, evRspFail, evQueryPuStat };

    Port<idigin::Server> spPrintOn{this, "spPrintOn", {.getState = on(&pbpustat::spPrintOn_getState)}};
    Attr<int16_t> PuId{this, "PuId", {.init = 1, .min = 1, .max = 10}, restarts};
    canbus::MachStateWord scpMachState{
        this,
        "scpMachState",
        required,
        {.cbRespond = traced(".scpMachState_cbRespond() %d\n", raise(evRspOk, evRspFail)), .cbState = [this] {
             diagn(".scpMachState_cbState()\n");
             fsm_event(evQueryPuStat);
         }}};

    bool printOn = false;

    bool spPrintOn_getState() const {
        diagn(".spPrintOn_getState = %d\n", printOn);
        return printOn;
    }

    void enter_stRegister() { scpMachState.follow(*PuId, 0); }
    void readWord() { scpMachState.readWord(); }
    void initPuStat() { printOn = scpMachState.value() == printing; }

    void updatePuStat() {
        const bool was = printOn;
        initPuStat();
        if (printOn != was)
            spPrintOn.cbState();
    }

    void abort() { scpMachState.abort(); }

    void leave_stOperational() {
        spPrintOn.close();
        scpMachState.abort();
        scpMachState.clear();
        printOn = false;
    }

    vorn::Tables tables() override {
        using namespace canbus::prelude;
        using T = pbpustat;
        using S = StateRow<T, States<State>>;
        using R = Transition<T, States<State>>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, States<State>>({.first = stRegister, .exit = &T::abort}), rowsOf<S>({
            {stRegister,    stRscReady,    leaf,            &T::enter_stRegister},
            {stInitPuStat,  stRscReady,    leaf,            &T::readWord},
            {stFailure,     stRscReady},
            {stOperational, stRscReady,    initial(stIdle), [](T& t) { t.spPrintOn.open(); }, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::run,                          &T::halt},
            {stQueryPuStat, stOperational, leaf,            &T::readWord},
        }));
        static constexpr auto transitions = join(resourceRows<T, States<State>>(), rowsOf<R>({
            {stRegister,    evRscChange,   stRegister,    then(&T::abort)},
            {stRegister,    evRspOk,       stInitPuStat},
            {stRegister,    evRspFail,     stFailure},
            {stInitPuStat,  evRspFail,     stFailure},
            {stOperational, evRspFail,     stFailure},
            {stFailure,     evRscChange,   stRegister,    then(&T::abort)},
            {stInitPuStat,  evRscChange,   stRegister,    then(&T::abort)},
            {stInitPuStat,  evRspOk,       stOperational, then(&T::initPuStat)},
            {stOperational, evRscChange,   stRegister},
            {stIdle,        evQueryPuStat, stQueryPuStat},
            {stQueryPuStat, evRspOk,       stIdle,        then(&T::updatePuStat)},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

const vorn::ApplClass class_pbpustat = vorn::applclass<pbpustat>("pbpustat");
