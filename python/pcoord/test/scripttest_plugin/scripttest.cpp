// The plug-in `scripttest_plugin`: a process of the coordination that a script begins and ends through the
// configuration.
#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/module.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "plugins/common/coordination/cop_port.hpp"

namespace {

/// Holds the coordinated process ("scripttest", Process) begun, but not running, while `Process` names one. A new
/// name ends the process and begins the next.
class scripttest : public vorn::applobjct {
    enum State { stIni, stRscFault, stRscReady, stRegister, stBegin, stIdle };
    enum Event { evCopRsp };

    Attr<vorn::Str> Process{this, "Process", restarts};
    CopPort scpCopCtrl{this, "scpCopCtrl", required, {.cbRespond = raise(evCopRsp)}};
    CopProcess process;

    bool named() const { return !Process->empty(); }

    void enter_stRegister() { scpCopCtrl.register_(); }
    void enter_stBegin() { scpCopCtrl.begin(process, {"scripttest", *Process}); }

    // The answer to the end leads the next registration on, which the busy port refuses.
    void leave_stRscReady() {
        if (process.begun())
            scpCopCtrl.end(process);
    }

    vorn::Tables tables() override {
        using namespace vorn::rows;
        using T = scripttest;
        using S = StateRow<T, State>;
        using R = Transition<T, State>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, State>({.first = stRegister, .exit = &T::leave_stRscReady}), rowsOf<S>({
            {stRegister, stRscReady, leaf,                &T::enter_stRegister},
            {stBegin,    stRscReady, leaf,                &T::enter_stBegin},
            {stIdle,     stRscReady, leaf},
        }));
        static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<R>({
            {stRscReady,  evRscChange, stRscReady},
            {stRegister,  evCopRsp,    stBegin,    when(&T::named)},
            {stRegister,  evCopRsp,    stIdle},
            {stBegin,     evCopRsp,    stIdle},
        }));
        // clang-format on
        return tablesOf<states, transitions>(this);
    }
};

} // namespace

extern "C" const vorn::Module* scripttest_plugin_getmodule() {
    static const vorn::Module module{"scripttest_plugin", {vorn::applclass<scripttest>("scripttest")}};
    return &module;
}
