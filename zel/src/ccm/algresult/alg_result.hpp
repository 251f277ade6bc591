// Relays the format information of one image-processing process to the clients of the central process. All processes
// see the same formats, so any one will do: the relay stays with its source until that goes.
#pragma once

#include "ifaces/zel_ifc/izelformat.hpp"
#include "zel/src/frmw/ports.hpp"

namespace zel::alignment {

class AlgResult : public frmw::ZelComp {
public:
    explicit AlgResult(const std::string& name);
    ~AlgResult() override;

private:
    using AlrSvrRep = frmw::Representative<izelformat::Client>;

    void cbAttributes(const frmw::ZelAttributes& previous) override;
    izelformat::Server::Handlers makeHandlers();
    izelformat::Client::Handlers handlersOf(AlrSvrRep& rep);

    void onSvrOpen(const AlrSvrRep& rep);
    void onSvrClose(const AlrSvrRep& rep);
    void onSvrFormatInfo(const AlrSvrRep& rep, const vorn::Mrcrd& info);
    void calcSource();

    const AlrSvrRep* mSource = nullptr; ///< null exactly while no process is open, and with it spFormatInfo
    vorn::Mrcrd mFormatInfo;

    frmw::ServerPort<izelformat::Server> spFormatInfo{this, "spFormatInfo", makeHandlers()};
    frmw::MultiClientPort<izelformat::Client> mcpAlgFormat{this, "mcpAlgFormat",
                                                           vorn::method(this, &AlgResult::handlersOf)};
};

} // namespace zel::alignment
