// A CANopen node on a virtual bus, in a process of its own, serving SDO and NMT on a test's object dictionary.
#pragma once

#include "platform/can/testing/canopen_server.hpp"
#include "platform/testing/process.hpp"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace test {

/// Ready when the constructor returns; stopped by the destructor. Its member of the bus is opened as
/// "node<number>", such as "node5".
class CanopenNode {
public:
    CanopenNode(const std::string& busName, uint8_t node, const ObjectDictionary& dictionary,
                uint16_t bitTiming = 0x011C);
    ~CanopenNode();

    /// Everything that happened so far, in order.
    std::vector<NodeEvent> events() const;
    /// The value as the node now holds it: the dictionary's, or the last that a client wrote.
    std::optional<Bytes> entry(ObjectAddress address) const;
    NmtState state() const;

    int pid() const { return process_->pid(); }
    /// Ends the process at once, as a power failure would.
    void kill() { process_->kill(); }

private:
    ObjectDictionary dictionary_;
    std::unique_ptr<Process> process_;
};

} // namespace test
