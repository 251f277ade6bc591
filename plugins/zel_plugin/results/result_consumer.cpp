#include "plugins/zel_plugin/results/result_consumer.hpp"

using vorn::Mrcrd;

void ResultConsumer::enable() {
    // Two restarts in quick succession: the second one's image size must not be lost.
    if (!scpResult.isready())
        scpResult.abort();
    scpResult.enable(true, imageSize());
}

void ResultConsumer::query() {
    scpResult.query(imageSize());
}

void ResultConsumer::readQuery() {
    formatSize_ = formatSizeOf(scpResult.getFormatRect());
    querydefect(scpResult.query_readres());
}

void ResultConsumer::readStrategy() {
    takeStrategy(scpResult.getStrategy().value_or(Mrcrd{}).column(izelresult::Strategy::State));
}

void ResultConsumer::enter_stOperational() {
    formatSize_ = formatSizeOf(scpResult.getFormatRect());
    startShowing();
    readStrategy();
    svrp_open();
}

void ResultConsumer::leave_stOperational() {
    stopShowing();
    svrp_close();
}

void ResultConsumer::leave_stRscReady() {
    scpResult.abort();
}

vorn::Tables ResultConsumer::tables() {
    using namespace vorn::rows;
    using T = ResultConsumer;
    // clang-format off
    static constexpr StateRow<T, State> states[] = {
        {stIni},
        {stRscFault},
        {stRscReady,    top,        initial(stEnable), none,                    &T::leave_stRscReady},
        {stEnable,      stRscReady, leaf,              &T::enable},
        {stQueryBegin,  stRscReady, leaf,              &T::query},
        {stOperational, stRscReady, leaf,              &T::enter_stOperational, &T::leave_stOperational},
        {stFailure,     stRscReady},
    };
    static constexpr Transition<T, State> transitions[] = {
        {stIni,         evTrans,     stRscReady,    when(&T::rsc_check)},
        {stIni,         evTrans,     stRscFault},
        {stRscFault,    evRscReady,  stRscReady},
        {stRscReady,    evRscFault,  stRscFault},
        {stRscReady,    evRscChange, stRscReady},
        {stEnable,      evZelResult, stFailure,     when(failed<&T::scpResult>)},
        {stEnable,      evZelResult, stQueryBegin},
        {stQueryBegin,  evZelResult, stFailure,     when(failed<&T::scpResult>)},
        {stQueryBegin,  evZelResult, stOperational, then(&T::readQuery)},
        {stOperational, evRscChange, stOperational, then(&T::enable)},
        {stFailure,     evRscChange, stEnable},
    };
    // clang-format on
    return tablesOf<states, transitions>(this);
}
