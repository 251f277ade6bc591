// The machine that the classes share which drive real digital outputs from the states their clients set: the
// outputs are set once at the start and again after every change, and a change that comes while they switch waits.
#pragma once

#include "platform/vorn/objects/applobjct.hpp"

namespace vistral {

class OutputCombiner : public vorn::applobjct {
protected:
    enum Event { evRspOk, evRspFail, evChange };

    /// Sends every output its requested state.
    virtual void switchOutputs() = 0;
    /// Whether every output has answered.
    virtual bool check_responded() { return true; }
    /// Whether an output must change.
    virtual bool check_change() { return true; }
    virtual void switch_ok() {}
    virtual void switch_fail() {}
    /// Whether a refused switch takes the class out of operation.
    virtual bool failIsFatal() const { return false; }

    void outputResponded(std::int16_t status) { fsm_event(status >= 0 ? evRspOk : evRspFail); }
    /// A detach that asks for a switch while one runs.
    bool detachFlag = false;

private:
    enum State { stIni, stFault, stReady, stInitOutput, stOperational, stIdle, stStateSwitch, stCheck };

    bool responded() { return check_responded(); }
    bool changed() { return check_change(); }
    bool fatal() const { return failIsFatal(); }
    bool check_detach() { return std::exchange(detachFlag, false); }
    void ok() { switch_ok(); }
    void fail() { switch_fail(); }

    void enter_stInitOutput() {
        diagn(".enter_stInitOutput() \n");
        switchOutputs();
    }
    void leave_stInitOutput() { diagn(".leave_stInitOutput() \n"); }
    void enter_stStateSwitch() {
        diagn(".enter_stStateSwitch() \n");
        switchOutputs();
    }
    void enter_stOperational() {
        diagn(".enter_stOperational() \n");
        svrp_open();
    }
    void leave_stOperational() {
        diagn(".leave_stOperational() \n");
        svrp_close();
        abortOutputs();
    }
    void enter_stIdle() {
        diagn(".enter_stIdle() \n");
        run();
    }
    void leave_stIdle() {
        diagn(".leave_stIdle() \n");
        halt();
    }

protected:
    virtual void abortOutputs() = 0;

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = OutputCombiner;
        // clang-format off
        static constexpr StateRow<T, State> states[] = {
            {stIni},
            {stFault},
            {stReady,       top,           initial(stInitOutput)},
            {stInitOutput,  stReady,       leaf,            &T::enter_stInitOutput,  &T::leave_stInitOutput},
            {stOperational, stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
            {stIdle,        stOperational, leaf,            &T::enter_stIdle,        &T::leave_stIdle},
            {stStateSwitch, stOperational, leaf,            &T::enter_stStateSwitch},
            {stCheck,       stOperational},
        };
        static constexpr Transition<T, State> transitions[] = {
            {stIni,         evTrans,     stReady,       when(&T::rsc_check)},
            {stIni,         evTrans,     stFault},
            {stFault,       evRscReady,  stReady},
            {stReady,       evRscFault,  stFault},
            {stInitOutput,  evRspOk,     stOperational, when(&T::responded)},
            {stInitOutput,  evRspFail,   stFault},
            {stOperational, evRscChange, stOperational},
            {stIdle,        evChange,    stStateSwitch, when(&T::changed)},
            {stStateSwitch, evRspOk,     stCheck,       when(&T::responded), then(&T::ok)},
            {stStateSwitch, evRspFail,   stFault,       when(&T::fatal)},
            {stStateSwitch, evRspFail,   stCheck,       then(&T::fail)},
            {stCheck,       evTrans,     stStateSwitch, when(&T::check_detach)},
            {stCheck,       evTrans,     stIdle},
        };
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace vistral
