// What client and server ports have in common: an interface, an address and a trace switch.
#pragma once

#include "platform/vorn/ports/interface.hpp"

#include <string>

namespace vorn {

/// Ports belong to the main thread. A port may be destroyed in any state, also inside its own handler,
/// and no handler runs afterwards.
class Port {
public:
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;
    virtual ~Port() = default;

    const Interface& interface() const { return mInterface; }
    /// The address.
    const std::string& getName() const { return mName; }

    /// Writes the port's traffic to standard error.
    void trace(bool on) { mTraced = on; }
    bool istraced() const { return mTraced; }

    /// Expires with the port.
    std::weak_ptr<const void> lifetime() const { return mLifetime; }

protected:
    explicit Port(const Interface& interface) : mInterface(interface) {}
    void traceLine(std::string_view what) const;

    std::string mName;

private:
    const Interface& mInterface;
    bool mTraced = false;
    const std::shared_ptr<const void> mLifetime = std::make_shared<char>();
};

} // namespace vorn
