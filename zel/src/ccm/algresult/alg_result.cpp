/*
 * Passes on the format info of one among several upstream ports through a single server port.
 * `mSource` points to the port in use: the first to open takes the role and keeps it until it
 * closes, then another open one takes over. Info from the others is logged at most. The server
 * port opens with the first source and closes when none is left, so its clients do not notice a
 * change between sources.
 */
#include "zel/src/ccm/algresult/alg_result.hpp"

namespace zel::alignment {
namespace {

std::string describeFormat(const vorn::Mrcrd& info) {
    namespace Info = izelformat::FormatInfo;
    const auto row = info[0];
    // A record without rows has no format to describe, and the fields below could not be read.
    if (!row)
        return "BalancedFmt INVALID";
    return fmt::format("fmt={} end={} len={} qual={:g} skip={:d} anchor={}", row[Info::FormatId], row[Info::End],
                       row[Info::Length], row[Info::Quality], row[Info::Skip], row[Info::AnchorState]);
}

} // namespace

AlgResult::AlgResult(const std::string& name) : ZelComp(name) {
    ZEL_LOG(INFO) << name << " constructor";
}

AlgResult::~AlgResult() {
    ZEL_LOG(INFO) << name() << ".destructor";
}

void AlgResult::cbAttributes(const frmw::ZelAttributes&) {
    ZEL_LOG(STARTUP) << name() << ".cbAttributes() mcpAlgFormat=" << frmw::logText(*mcpAlgFormat.list);
    mcpAlgFormat.createOnce();
}

izelformat::Server::Handlers AlgResult::makeHandlers() {
    return {
        .attachreq =
            [this] {
                ZEL_LOG(STARTUP) << name() << ".attachreq spFormatInfo()";
                return true;
            },
        .detach = [this] { ZEL_LOG(STARTUP) << name() << ".detach spFormatInfo()"; },
        .abort = [this] { ZEL_LOG(STARTUP) << name() << ".abort spFormatInfo()"; },
        .getFormatInfo =
            [this] {
                ZEL_LOG(INFO) << name() << ".getFormatInfo()";
                // The latest info of the source; empty from the opening of the port until the
                // first one arrives.
                return mFormatInfo;
            },
    };
}

izelformat::Client::Handlers AlgResult::handlersOf(AlrSvrRep& rep) {
    ZEL_LOG(DEBUG) << "AlrSvrRep.AlrSvrRep() name=AlrSvr_" << rep.name;
    ZEL_LOG(STARTUP) << name() << ".createSvrRep(AlrSvr_" << rep.name << " , " << rep.getName() << " , " << rep.name
                     << ")";
    // The handlers keep a reference to `rep`, and `mSource` its address, so it must stay in place
    // as long as they are in use.
    return {
        .cbOpen = [this, &rep] { onSvrOpen(rep); },
        .cbClose = [this, &rep] { onSvrClose(rep); },
        .cbFormatInfo = [this, &rep](const vorn::Mrcrd& info) { onSvrFormatInfo(rep, info); },
    };
}

void AlgResult::onSvrOpen(const AlrSvrRep& rep) {
    ZEL_LOG(STARTUP) << "AlrSvrRep.cbOpen(" << rep.name << ")";
    // A source in use is kept, even if the newly opened one stands earlier in the list.
    if (mSource)
        return;
    mSource = &rep;
    // Cleared before the port opens, so that a new client cannot read a format left from an
    // earlier source.
    mFormatInfo.clear();
    spFormatInfo.open();
}

void AlgResult::onSvrClose(const AlrSvrRep& rep) {
    ZEL_LOG(STARTUP) << "AlrSvrRep.cbClose(" << rep.name << ")";
    if (&rep != mSource)
        return;
    // Relies on the closing port no longer counting as open, or it would be chosen again. If
    // another takes over, the server port stays open and the last info stands until the new source
    // sends its own.
    calcSource();
    if (!mSource)
        spFormatInfo.close();
}

void AlgResult::calcSource() {
    mSource = nullptr;
    // The order of the list decides, not that of opening: if the source A closes while B and C are
    // open, B follows, even if C opened first.
    for (const AlrSvrRep& rep : mcpAlgFormat) {
        if (rep.isopen()) {
            ZEL_LOG(DEBUG) << name() << ".calcSource() SOURCE CHANGED TO " << rep.name;
            mSource = &rep;
            return;
        }
    }
}

void AlgResult::onSvrFormatInfo(const AlrSvrRep& rep, const vorn::Mrcrd& info) {
    ZEL_LOG(DEBUG) << "AlrSvrRep.cbFormatInfo(" << rep.name << ") " << describeFormat(info);
    if (&rep != mSource)
        return;
    ZEL_LOG(STARTUP) << "AlrSvrRep.cbFormatInfo(" << rep.name << ") " << describeFormat(info);
    // Stored before the clients are notified, as getFormatInfo answers them from here. An info
    // without rows is passed on as well.
    mFormatInfo = info;
    spFormatInfo.cbFormatInfo();
}

} // namespace zel::alignment
