/*
 * Runs a CANopen node as a child process and reconstructs what it did from the text it prints. The
 * dictionary goes in through standard input, and each line of output becomes a NodeEvent. The
 * queries for entries and for the NMT state replay those events from the beginning, so the object
 * keeps no state of its own that could fall behind the process.
 */
#include "platform/can/testing/canopen_node.hpp"

#include <fmt/format.h>
#include <sstream>
#include <stdexcept>

namespace test {

CanopenNode::CanopenNode(const std::string& busName, uint8_t node, const ObjectDictionary& dictionary,
                         uint16_t bitTiming)
    : dictionary_(dictionary),
      process_(std::make_unique<Process>("canopennode",
                                         std::vector<std::string>{"--bus", busName, "--node", std::to_string(node),
                                                                  "--bit-timing", std::to_string(bitTiming)},
                                         ProcessOptions{.input = dictionary.toText()})) {
    // Returning earlier would let a test send requests before the node listens. If it throws, the
    // destructor does not run, but process_ is already constructed and is destroyed as a member.
    if (!process_->waitForLine("ready\n"))
        throw std::runtime_error("canopennode did not start: " + process_->errors());
}

CanopenNode::~CanopenNode() {
    process_->stop();
}

std::vector<NodeEvent> CanopenNode::events() const {
    std::vector<NodeEvent> events;
    std::istringstream lines(process_->output());
    for (std::string line; std::getline(lines, line);) {
        std::istringstream words(line);
        std::string kind;
        words >> kind;
        // Read as unsigned rather than uint8_t, because a stream would take a uint8_t as a single
        // character instead of a number.
        unsigned index = 0, subIndex = 0;
        if (kind == "wrote") {
            std::string bytes;
            long long took = 0;
            // Index, subindex and bytes are hexadecimal, but the duration is decimal microseconds,
            // so the base has to be switched back before it is read.
            words >> std::hex >> index >> subIndex >> bytes >> std::dec >> took;
            // The words are split at blanks, so an empty value needs a mark of its own.
            if (bytes == "-")
                bytes.clear();
            events.push_back({.kind = NodeEvent::Kind::Written,
                              .address = {static_cast<uint16_t>(index), static_cast<uint8_t>(subIndex)},
                              .value = fromHex(bytes),
                              .took = std::chrono::microseconds(took)});
        } else if (kind == "nmt") {
            unsigned command = 0;
            words >> std::hex >> command;
            events.push_back({.kind = NodeEvent::Kind::Nmt, .code = command});
        } else if (kind == "aborted") {
            uint32_t code = 0;
            words >> std::hex >> index >> subIndex >> code;
            events.push_back({.kind = NodeEvent::Kind::Aborted,
                              .address = {static_cast<uint16_t>(index), static_cast<uint8_t>(subIndex)},
                              .code = code});
        }
    }
    return events;
}

// Starts from the dictionary as given to the constructor and lets each later write replace it, so
// the last one wins. Nothing comes back for an address that is neither in the dictionary nor
// written.
std::optional<Bytes> CanopenNode::entry(ObjectAddress address) const {
    std::optional<Bytes> value;
    if (const Bytes* initial = dictionary_.find(address))
        value = *initial;
    for (const auto& event : events())
        if (event.kind == NodeEvent::Kind::Written && event.address == address)
            value = event.value;
    return value;
}

NmtState CanopenNode::state() const {
    NmtState state = NmtState::PreOperational;
    for (const auto& event : events()) {
        if (event.kind != NodeEvent::Kind::Nmt)
            continue;
        // The last command decides. Anything but start and stop, such as 0x80 or the resets 0x81
        // and 0x82, leads back to pre-operational, the state a node also begins in.
        state = event.code == 0x01   ? NmtState::Operational
                : event.code == 0x02 ? NmtState::Stopped
                                     : NmtState::PreOperational;
    }
    return state;
}

} // namespace test
