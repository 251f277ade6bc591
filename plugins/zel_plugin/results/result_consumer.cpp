#include "plugins/zel_plugin/results/result_consumer.hpp"

#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"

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
    const Mrcrd strategies = scpResult.getStrategy().value_or(Mrcrd{});
    for (const auto row : strategies)
        diagn(".strat=%s state=%d\n", row[izelresult::Strategy::Strategy], row[izelresult::Strategy::State]);
    takeStrategy(strategies.column(izelresult::Strategy::State));
}

void ResultConsumer::scpResult_cbStrategy() {
    diagn(".scpResult_cbStrategy() %d\n", scpResult.retval());
    readStrategy();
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
        {stRscFault,    top,        leaf,              traceEntry},
        {stRscReady,    top,        initial(stEnable), traceEntry,              &T::leave_stRscReady},
        {stEnable,      stRscReady, leaf,              &T::enable},
        {stQueryBegin,  stRscReady, leaf,              &T::query},
        {stOperational, stRscReady, leaf,              &T::enter_stOperational, &T::leave_stOperational},
        {stFailure,     stRscReady},
    };
    static constexpr auto transitions = join(resourceRows<T, State>(), rowsOf<Transition<T, State>>({
        {stRscReady,    evRscChange, stRscReady},
        {stEnable,      evZelResult, stFailure,     when(failed<&T::scpResult>)},
        {stEnable,      evZelResult, stQueryBegin},
        {stQueryBegin,  evZelResult, stFailure,     when(failed<&T::scpResult>)},
        {stQueryBegin,  evZelResult, stOperational, then(&T::readQuery)},
        {stOperational, evRscChange, stOperational, then(&T::enable)},
        {stFailure,     evRscChange, stEnable},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}
