/*
 * Stands in for a trigger by answering requests with 0 as soon as they arrive. The port opens when
 * the attributes are set and closes in the destructor; in between, the handler table serves each
 * call directly. The output flag is the only state, set by enable_outp() and read back by
 * getOutpEnable.
 */
#include "zel/src/ccm/simutrigger/simu_trigger.hpp"

namespace zel::detail {
namespace {

void grant(const vorn::cltpctxt& client, std::string_view request) {
    ZEL_LOG(DEBUG) << "SimuTrigger." << request;
    client.respond(0);
}

} // namespace

SimuTrigger::SimuTrigger(const std::string& name) : ZelComp(name) {
    ZEL_LOG(INFO) << name << " constructor";
}

SimuTrigger::~SimuTrigger() {
    // Closed while all members still exist, since handlers use this object.
    spLinecam.close();
}

void SimuTrigger::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(DEBUG) << name() << ".cbAttributes() my";
    spLinecam.open();
}

ilinecam::Server::Handlers SimuTrigger::makeHandlers() {
    return {
        .detach = [] { ZEL_LOG(STARTUP) << "SimuTrigger.detach()"; },
        .abort = [] { ZEL_LOG(STARTUP) << "SimuTrigger.abort()"; },
        .getOutpEnable = [this] { return mOutpEnable; },
        .getEncStartCnt = [] { return uint32_t{0}; },
        .getCptLineCnt = [] { return uint64_t{0}; },
        .getCptSrcList = [] { return vorn::Mstr{}; },
        .enable_cpt = [](const vorn::cltpctxt& client, const vorn::Str&) { grant(client, "enable_cpt()"); },
        .reset_rev_comp = [](const vorn::cltpctxt& client) { grant(client, "reset_rev_comp()"); },
        .enable_outp = vorn::method(this, &SimuTrigger::enable_outp),
        .reset_line_cnt = [](const vorn::cltpctxt& client) { grant(client, "reset_line_cnt()"); },
    };
}

void SimuTrigger::enable_outp(const vorn::cltpctxt& client, bool on) {
    // Set before the answer, so a client that reads the state after being granted sees the new
    // value.
    mOutpEnable = on;
    grant(client, on ? "enable_outp(enable)" : "enable_outp(disable)");
}

} // namespace zel::detail
