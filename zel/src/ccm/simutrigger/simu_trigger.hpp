// A line-camera trigger without hardware: it grants every request and remembers only whether its output is on.
#pragma once

#include "ifaces/trigger_ifc/ilinecam.hpp"
#include "zel/src/frmw/ports.hpp"

namespace zel::detail {

class SimuTrigger : public frmw::ZelComp {
public:
    explicit SimuTrigger(const std::string& name);
    ~SimuTrigger() override;

private:
    void cbAttributes(const frmw::ZelAttributes& previous) override;
    ilinecam::Server::Handlers makeHandlers();
    void enable_outp(const vorn::cltpctxt& client, bool on);

    bool mOutpEnable = false;
    frmw::ServerPort<ilinecam::Server> spLinecam{this, "spLinecam", makeHandlers()};
};

} // namespace zel::detail
