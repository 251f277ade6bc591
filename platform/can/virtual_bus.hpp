// The virtual CAN bus: a named bus in POSIX shared memory that every member reaches directly, with no process of
// its own. Each frame that a member writes reaches every other member, in order, and never its sender. Tests
// change the status of the bus and of its members through a VirtualBusControl (docs/framework/can.md).
#pragma once

#include "platform/can/channel.hpp"

#include <memory>
#include <string>
#include <vector>

namespace can {

namespace bus {
class Membership;
}

/// A member of the bus `route.target`, which it makes when it is the first; throws Error(OpenFailed).
std::unique_ptr<Channel> openVirtual(const Route& route, uint16_t bitTiming);

/// A member as the bus knows it.
struct MemberInfo {
    uint32_t slot;
    int32_t pid;
    std::string channel; ///< the name it was opened by, such as "PCI1"
    uint16_t bitTiming;  ///< the word it was opened with
    Status status;       ///< the bits set on it alone
};

/// A place on the bus that receives nothing, from which a test sees the members and sets status bits. It keeps
/// the bus alive like a member. Set bits stay until they are set anew; each change reaches every member whose
/// status it changes as a status frame. TransmitFull, BusOff and NotResponding refuse the member's writes, and
/// NotResponding its reads too.
class VirtualBusControl {
public:
    /// Joins the bus, or makes it with room for `capacity` participants (this one included).
    explicit VirtualBusControl(const std::string& busName, uint32_t capacity = 16);
    ~VirtualBusControl();

    /// The members that are alive.
    std::vector<MemberInfo> members() const;
    /// The member opened by that channel name; throws std::out_of_range when there is none.
    MemberInfo member(std::string_view channel) const;

    /// Bits that every member reports.
    void setBusStatus(Status bits);
    void setMemberStatus(uint32_t slot, Status bits);

private:
    std::unique_ptr<bus::Membership> membership_;
};

} // namespace can
