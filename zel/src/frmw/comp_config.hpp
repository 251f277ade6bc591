// The configuration server of a process: through its port "spConfig" one client at a time changes the attributes of
// the components in the registry, in a transaction of begin, update..., prepare and commit.
#pragma once

#include "platform/vorn/interfaces/iconfig.hpp"
#include "zel/src/frmw/ports.hpp"
#include "zel/src/frmw/registry.hpp"

namespace zel::frmw::zelcompconfig {

class ZelCompConfig : public ZelComp {
public:
    explicit ZelCompConfig(const std::string& name, ComponentRegistry& registry = ComponentRegistry::instance());
    ~ZelCompConfig() override;

private:
    struct stRscReady;
    struct stIdle;
    struct stActive;
    struct stUpdate;
    struct stPrepare;

    enum class Phase : int16_t { NotYetIdle = -1, Idle, Collecting, Prepared };

    iconfig::Server::Handlers handlers();
    template <class Event>
    auto forwardAs(const char* request);
    void publish(Phase phase);

    ComponentRegistry& mRegistry;
    Phase mPhase = Phase::NotYetIdle;
    vorn::cltpctxt mCurClient; ///< of the request being handled
    ServerPort<iconfig::Server> spConfig{this, "spConfig", handlers()};
};

} // namespace zel::frmw::zelcompconfig

namespace zel::frmw {

/// Registers the class "ZelCompConfig".
void registerZelComponents(ComponentRegistry& registry);

} // namespace zel::frmw
