#include "zel/src/ipm/alignment/alg_records.hpp"
#include "zel/src/ipm/alignment/alignment.hpp"

namespace zel::alignment {
namespace {

template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

/// The handler of a peer's callback, which passes its rows on to the format matching.
template <class Record>
auto forwardTo(AlgFmRep& pipeline, const char* callback, const std::string& peer) {
    return [&pipeline, callback, &peer](const vorn::Mrcrd& records) {
        ZEL_LOG(INFO) << "AlgSvr_" << peer << "." << callback << "()[" << peer << "]";
        for (const auto row : records)
            pipeline.put(fromMrcrd<Record>(row, peer));
    };
}

} // namespace

void Alignment::processOutput(const FmOutput& output, Token token) {
    std::visit(Overloaded{
                   [&](const FmInfo& info) { processFmInfo(info, token); },
                   [&](const SyncFmt& format) {
                       spAlgSync.cbFormatData(toMrcrd(format));
                       m_Debug.sendDebug(format, m_WorkAttr.m_NomLines);
                   },
                   [&](const SignalData& signal) { spAlgSync.cbSignalData(toMrcrd(signal)); },
                   [&](const AnchorData& anchor) { spAlgSync.cbAnchorData(toMrcrd(anchor)); },
                   [&](const SyncCmd& command) { spAlgSync.cbSyncCommand(toMrcrd(command)); },
                   [&](const BalancedFmt& format) {
                       m_BalancedFmtOut = toMrcrd(format);
                       spFormat.cbFormatInfo();
                       m_Debug.sendDebug(format, m_WorkAttr.m_NomLines);
                   },
                   [&](const ReferenceData& reference) {
                       trace("processRefData()");
                       m_Reference = toMrcrd(reference);
                       spAlgCtrl.cbReference(m_Reference);
                   },
                   [&](const DebugInfo& debug) { m_Debug.sendDebug(debug); },
               },
               output);
}

ialgsync::Client::Handlers Alignment::peerHandlers(AlgSvrRep& peer) {
    return {.cbOpen = [this, &peer] { onSyncOpenClose(peer, true); },
            .cbClose = [this, &peer] { onSyncOpenClose(peer, false); },
            .cbFormatData = forwardTo<SyncFmt>(m_FmRep, "cbFormatData", peer.name),
            .cbSignalData = forwardTo<SignalData>(m_FmRep, "cbSignalData", peer.name),
            .cbAnchorData = forwardTo<AnchorData>(m_FmRep, "cbAnchorData", peer.name),
            .cbSyncCommand = forwardTo<SyncCmd>(m_FmRep, "cbSyncCommand", peer.name)};
}

void Alignment::onSyncOpenClose(const AlgSvrRep& peer, bool open) {
    ZEL_LOG(STARTUP) << "AlgSvr_" << peer.name << (open ? ".cbOpen(" : ".cbClose(") << peer.name << ")";
    m_FmRep.put(FmCmd{.m_Cmd = open ? FmCmd::SyncOpen : FmCmd::SyncClose, .m_Text = peer.name});
    m_Fsm.event(evSyncOpen);
}

void Alignment::setProjState(const vorn::cltpctxt& client, bool disabled) {
    ZEL_LOG(STARTUP) << name() << ".setState spDisableProj()=" << disabled;
    m_Op.projDisabled = disabled;
    m_FmRep.put(projStateCmd());
    spDisableProj.cbState();
    client.respond(0);
}

} // namespace zel::alignment
