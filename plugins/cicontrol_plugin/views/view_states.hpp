// The life of a view that builds its lists on start-up: it starts once its resources are ready, fills its lists in
// `startup`, is operational between `enter_stOperational` and `leave_stOperational`, and starts up again on `restart`
// (a resource change, unless the view names its own event). A view declares
//
//     friend cicontrol::ViewStates<ciregview>;
//     vorn::Tables tables() override { return cicontrol::ViewStates<ciregview>::tables(this); }
#pragma once

#include "platform/vorn/objects/applobjct.hpp"
#include "platform/vorn/objects/resource_rows.hpp"

namespace cicontrol {

enum ViewState { stIni, stRscFault, stRscReady, stStartup, stOperational };

template <class T, auto restart = vorn::FrameworkEvent::evRscChange>
struct ViewStates {
    static vorn::Tables tables(T* view) {
        using namespace vorn::rows;
        using S = StateRow<T, ViewState>;
        using R = Transition<T, ViewState>;
        // clang-format off
        static constexpr auto states = join(resourceStates<T, ViewState>({.first = stStartup}), rowsOf<S>({
            {stStartup,     stRscReady, leaf, &T::startup},
            {stOperational, stRscReady, leaf, &T::enter_stOperational, &T::leave_stOperational},
        }));
        static constexpr auto transitions = join(resourceRows<T, ViewState>(), rowsOf<R>({
            {stStartup,     vorn::evTrans, stOperational},
            {stOperational, restart,       stStartup},
        }));
        // clang-format on
        return tablesOf<states, transitions>(view);
    }
};

} // namespace cicontrol
