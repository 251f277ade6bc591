/*
 * Keeps the broker client and the exchange that `RemotePorts` owns.
 */
#include "platform/vorn/remote/remote_ports.hpp"

#include "platform/os/program.hpp"
#include "platform/vorn/remote/exchange.hpp"

namespace vorn {

struct RemotePorts::Inside {
    explicit Inside(const RemoteSettings& settings)
        : client(broker::Endpoint::choose(settings.broker),
                 settings.processName.empty() ? os::executablePath().filename().string() : settings.processName,
                 exchange),
          exchange(client, settings.nameSpace) {}

    // The order matters: the exchange is built on the client and destroyed before it. The client's
    // constructor receives an exchange that is not yet constructed.
    broker::Client client;
    remote::Exchange exchange;
};

RemotePorts::RemotePorts(const RemoteSettings& settings) : inside_(std::make_unique<Inside>(settings)) {}

RemotePorts::~RemotePorts() = default;

} // namespace vorn
