// Runs components inside a test as a program would, and lets the test talk to them through ports.
#pragma once

#include "platform/vorn/ports/cltp.hpp"
#include "platform/vorn/testing/loop.hpp"
#include "zel/src/frmw/component.hpp"
#include "zel/src/tools/testing/log_capture.hpp"

namespace zel::testing {

/// Owns components, and destroys them in reverse order. Ports of one process find each other without a broker, so
/// any text serves as an address.
class Rig {
public:
    Rig();
    ~Rig();

    /// Constructs a component, for connections that come before its attributes. `start` follows.
    template <class Component, class... Arguments>
    Component& construct(const std::string& name, Arguments&&... arguments) {
        const auto component = std::make_shared<Component>(name, std::forward<Arguments>(arguments)...);
        mComponents.push_back(component);
        return *component;
    }

    /// Hands over the first attributes (throws if they are refused), provides and attaches the ports, and settles.
    void start(frmw::ZelComp& component, const frmw::ZelAttributes& attributes);

    template <class Component>
    Component& create(const std::string& name, const frmw::ZelAttributes& attributes) {
        auto& component = construct<Component>(name);
        start(component, attributes);
        return component;
    }

    /// Changes attributes as a configuration transaction does, and settles. Returns 0, or -1 if they were refused.
    int commit(frmw::ZelComp& component, const frmw::ZelAttributes& change);

    /// Ends a component early, and settles.
    void destroy(frmw::ZelComp& component);

    LogCapture log;

private:
    std::vector<std::shared_ptr<frmw::ZelComp>> mComponents;
};

/// Runs the loop until the request just sent is answered, and returns the status: `answer(port, port.start(2.0))`.
/// Throws if it was not sent, or the port closes or stays silent.
int answer(const vorn::Cltp& port, int sendResult);

} // namespace zel::testing
