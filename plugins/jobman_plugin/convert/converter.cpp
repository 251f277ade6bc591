#include "plugins/jobman_plugin/convert/converter.hpp"
#include "platform/vorn/objects/resource_rows.hpp"
#include "platform/vorn/objects/state_traces.hpp"

namespace convert {

void converter::spCtrl_exec(const vorn::cltpctxt& client, std::int32_t tan, const vorn::Str& archive) {
    request_ = client;
    archive_ = archive;
    tan_ = tan;
    diagn(".spCtrl_exec(tan=%ld dbname=%s)\n", tan, archive);
    fsm_event(evConvert);
}

void converter::scpData_cbRespond(std::int16_t status) {
    diagn(".scpData_cbRespond(): %d\n", status);
    fsm_event(evDatRsp);
}

void converter::enter_stOperational() {
    diagn(".enter_stOperational()\n");
    svrp_open();
}

void converter::leave_stOperational() {
    diagn(".leave_stOperational()\n");
    svrp_close();
    scpData.abort();
    request_ = {};
}

void converter::read_cdata() {
    diagn(".read_cdata()\n");
    diagn(".read_cdata() arch=%s selarch=%s sysarch=%s\n", archive_, *SelArch, *SysArch);
    access_.clear();
    for (const Read& read : reads()) {
        const vorn::Str& archive = read.from == From::Sel ? *SelArch : read.from == From::Sys ? *SysArch : archive_;
        access_.query({archive, read.table}, read.selection, read.columns);
    }
    scpData.access(tan_, &access_);
}

bool converter::prepare_fails() {
    dbacccont writes;
    if (!prepwrite(access_, writes))
        return true;
    access_ = std::move(writes);
    return false;
}

void converter::write_cdata() {
    diagn(".write_cdata()\n");
    scpData.access(tan_, &access_);
    diagn(".write_cdata() ende \n");
}

void converter::respond(int status) {
    if (request_)
        request_.respond(status);
    request_ = {};
}

vorn::Tables converter::tables() {
    using namespace vorn::rows;
    using T = converter;
    using S = StateRow<T, State>;
    using R = Transition<T, State>;
    constexpr auto dataFailed = failed<&T::scpData>;
    // clang-format off
    static constexpr auto states = join(resourceStates<T, State>({.names = {.fault = stFault, .ready = stReady},
                                                                  .first = stOperational}), rowsOf<S>({
        {stOperational, stReady,       initial(stIdle), &T::enter_stOperational, &T::leave_stOperational},
        {stIdle,        stOperational, leaf,            runIdle,                 haltIdle},
        {stReadData,    stOperational, leaf,            &T::read_cdata},
        {stWriteData,   stOperational, leaf,            &T::write_cdata},
    }));
    static constexpr auto transitions = join(resourceRows<T, State>({.fault = stFault, .ready = stReady}), rowsOf<R>({
        {stReady,     evRscChange, stReady},
        {stIdle,      evConvert,   stReadData},
        {stReadData,  evDatRsp,    stIdle,      when(dataFailed),        then(&T::do_rsp_fail)},
        {stReadData,  evDatRsp,    stIdle,      when(&T::prepare_fails), then(&T::do_rsp_fail)},
        {stReadData,  evDatRsp,    stWriteData},
        {stWriteData, evDatRsp,    stIdle,      when(dataFailed),        then(&T::do_rsp_fail)},
        {stWriteData, evDatRsp,    stIdle,                               then(&T::do_rsp_ok)},
    }));
    // clang-format on
    return tablesOf<states, transitions>(this);
}

} // namespace convert
