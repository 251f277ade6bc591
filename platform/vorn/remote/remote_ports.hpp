// Lets the ports of this process reach those of others, through the broker. `vornApp::init` sets this up for a
// program; a test or a script without an application object makes one itself.
#pragma once

#include <memory>
#include <string>

namespace vorn {

struct RemoteSettings {
    /// As host:port; if empty, VORN_BROKER, else 127.0.0.1:49152.
    std::string broker;
    /// For the broker's log; if empty, the program's file name.
    std::string processName;
    /// In namespace N the address "a" is "N/a" to other processes. An address that starts with "/" is taken as it
    /// stands, without that slash.
    std::string nameSpace;
};

/// At most one at a time, on the main thread. It may come before or after the ports, and the broker.
class RemotePorts {
public:
    /// Throws `std::invalid_argument` if the broker's address is malformed.
    explicit RemotePorts(const RemoteSettings& settings = {});
    ~RemotePorts();

private:
    struct Inside;

    std::unique_ptr<Inside> inside_;
};

} // namespace vorn
