// The SDO server and NMT slave of a simulated CANopen node: expedited and segmented transfers in both
// directions over its object dictionary, one transfer at a time, as CiA 301 has them.
#pragma once

#include "platform/can/frame.hpp"
#include "platform/can/testing/object_dictionary.hpp"

#include <chrono>
#include <functional>
#include <optional>

namespace test {

enum class NmtState { PreOperational, Operational, Stopped };

/// SDO abort codes that the server sends.
namespace abort_code {
inline constexpr uint32_t ToggleNotAlternated = 0x05030000;
inline constexpr uint32_t BadCommand = 0x05040001;
inline constexpr uint32_t NoSuchObject = 0x06020000;
inline constexpr uint32_t LengthMismatch = 0x06070010;
} // namespace abort_code

struct NodeEvent {
    enum class Kind { Written, Nmt, Aborted };
    Kind kind;
    ObjectAddress address{};
    Bytes value;                      ///< Written: the new value
    uint32_t code = 0;                ///< Nmt: the command byte; Aborted: the abort code, 0 when the client aborted
    std::chrono::microseconds took{}; ///< Written: from the initiate request to the last answer
};

class CanopenServer {
public:
    /// `observe` hears of every event before the answer that completes it is sent.
    CanopenServer(uint8_t node, ObjectDictionary dictionary, std::function<void(const NodeEvent&)> observe = {});

    /// The answer to a frame of the bus, if it asks for one.
    std::optional<can::Frame> take(const can::Frame& frame);

    const ObjectDictionary& dictionary() const { return dictionary_; }
    NmtState state() const { return state_; }

private:
    struct Transfer {
        bool upload;
        ObjectAddress address;
        Bytes data;                   ///< to send, or received so far
        std::size_t position = 0;     ///< upload: bytes sent
        std::optional<uint32_t> size; ///< download: the size announced
        uint8_t toggle = 0;
        std::chrono::steady_clock::time_point start;
    };

    std::optional<can::Frame> takeNmt(const can::Frame& frame);
    can::Frame initiateDownload(const can::Frame& request, ObjectAddress address);
    can::Frame downloadSegment(const can::Frame& request);
    can::Frame initiateUpload(ObjectAddress address);
    can::Frame uploadSegment(const can::Frame& request);
    can::Frame store(ObjectAddress address, Bytes value, std::chrono::steady_clock::time_point start);
    can::Frame abort(ObjectAddress address, uint32_t code);
    can::Frame answer(std::initializer_list<uint8_t> bytes) const;
    void tell(const NodeEvent& event) const;

    uint8_t node_;
    ObjectDictionary dictionary_;
    std::function<void(const NodeEvent&)> observe_;
    NmtState state_ = NmtState::PreOperational;
    std::optional<Transfer> transfer_;
};

} // namespace test
