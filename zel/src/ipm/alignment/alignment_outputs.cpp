/*
 * Carries records between the format matching and the outside, in both directions. What the
 * matching puts out is a variant, and `processOutput` hands it to the one handler for its type.
 * What a peer sends comes in through the handlers that `peerHandlers` builds, which turn every row
 * into a typed record and put it into `m_FmRep`. The opening and closing of a peer and the
 * projection state enter the same `m_FmRep` as commands.
 */
#include "zel/src/ipm/alignment/alg_records.hpp"
#include "zel/src/ipm/alignment/alignment.hpp"
#include "zel/src/ipm/alignment/match/match_log.hpp"

namespace zel::alignment {
namespace {

// Merges several lambdas into one callable. The using declaration puts their call operators into
// one overload set, so that `std::visit` picks by the type held, and a new kind of output that no
// lambda accepts stops the build.
template <class... Handlers>
struct Overloaded : Handlers... {
    using Handlers::operator()...;
};

/// What a peer's record says in the log line of its arrival.
void logArrival(const std::string& peer, const SyncFmt& format) {
    MATCH_LOG(INFO) << "AlgSvr_" << peer << ".cbFormatData(" << format.m_FormatId << ")[" << peer
                    << "] end=" << format.m_End << " msgid=" << format.m_MsgId;
}

void logArrival(const std::string& peer, const SignalData& signal) {
    MATCH_LOG(INFO) << "AlgSvr_" << peer << ".cbSignalData()[" << peer << "] pos=" << signal.m_Pos
                    << " msgid=" << signal.m_MsgId;
}

void logArrival(const std::string& peer, const AnchorData& anchor) {
    MATCH_LOG(INFO) << "AlgSvr_" << peer << ".cbAnchorData()[" << peer << "] pos=" << anchor.m_Pos
                    << " msgid=" << anchor.m_MsgId;
}

void logArrival(const std::string& peer, const SyncCmd&) {
    ZEL_LOG(STARTUP) << "AlgSvr_" << peer << ".cbSyncCommand(" << peer << ") ";
}

/// The handler of a peer's callback, which passes its rows on to the format matching. A record
/// without rows carries nothing to agree on.
template <class Record>
auto forwardTo(AlgFmRep& pipeline, const std::string& peer) {
    // Both captures are references, so the pipeline and the peer's name must outlive the handler,
    // which runs after this function has returned.
    return [&pipeline, &peer](const vorn::Mrcrd& records) {
        for (const auto row : records) {
            Record record = fromMrcrd<Record>(row, peer);
            // The log has to come first, since the move may empty the record.
            logArrival(peer, record);
            pipeline.put(std::move(record));
        }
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
                       // `cbFormatInfo` takes no argument, so the row has to be in the member
                       // before it is raised.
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
    // The handlers keep references to `peer` and to its name, so the peer must stay at its address
    // for as long as they can be called.
    return {.cbOpen = [this, &peer] { onSyncOpenClose(peer, true); },
            .cbClose = [this, &peer] { onSyncOpenClose(peer, false); },
            .cbFormatData = forwardTo<SyncFmt>(m_FmRep, peer.name),
            .cbSignalData = forwardTo<SignalData>(m_FmRep, peer.name),
            .cbAnchorData = forwardTo<AnchorData>(m_FmRep, peer.name),
            .cbSyncCommand = forwardTo<SyncCmd>(m_FmRep, peer.name)};
}

void Alignment::onSyncOpenClose(const AlgSvrRep& peer, bool open) {
    ZEL_LOG(STARTUP) << "AlgSvr_" << peer.name << (open ? ".cbOpen(" : ".cbClose(") << peer.name << ")";
    m_FmRep.put(FmCmd{.m_Cmd = open ? FmCmd::SyncOpen : FmCmd::SyncClose, .m_Text = peer.name});
    m_Fsm.event(evSyncOpen);
}

void Alignment::setProjState(const vorn::cltpctxt& client, bool disabled) {
    ZEL_LOG(STARTUP) << name() << ".setState spDisableProj()=" << disabled;
    // Set before `projStateCmd` and `cbState` run, as neither is passed the new value.
    m_Op.projDisabled = disabled;
    m_FmRep.put(projStateCmd());
    spDisableProj.cbState();
    client.respond(0);
}

} // namespace zel::alignment
