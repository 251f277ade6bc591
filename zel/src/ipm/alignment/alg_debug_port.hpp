// The alignment's port "spDebug": every format's figures and curves, for the clients that enable them.
// docs/alignment.md lists the records.
#pragma once

#include "platform/vorn/interfaces/inotify.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/ipm/alignment/match/format_match_if.hpp"

#include <set>

namespace zel::alignment {

class AlgDebugPort {
public:
    /// `onChange` follows everything that may have changed `isDebugEnabled`.
    AlgDebugPort(frmw::ZelComp& component, std::function<void()> onChange);

    bool isDebugEnabled() const { return !m_DebugClients.empty(); }

    void sendDebug(const SyncFmt& format, uint32_t nomLines);
    void sendDebug(const BalancedFmt& format, uint32_t nomLines);
    void sendDebug(const DebugInfo& debug);

private:
    void setEnabled(const char* event, const vorn::cltpctxt& client, bool enabled);
    void publish(const vorn::Mrcrd& record);

    const std::string& m_Name;
    std::function<void()> m_OnChange;
    std::set<vorn::cltpctxt> m_DebugClients; ///< the enabled ones
    uint32_t m_RefFmtId = 0;                 ///< of the format found last
    frmw::ServerPort<inotify::Server> spDebug;
};

} // namespace zel::alignment
