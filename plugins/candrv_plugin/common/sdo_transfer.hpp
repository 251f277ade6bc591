// One SDO transfer with a CANopen node, as a value: it makes the request frames of an expedited or segmented read
// or write and judges the node's answers. The owner sends the frames; the owner also keeps the time-out. An
// answer that belongs to no open transfer is ignored, and a read delivers at most the room it was given: surplus
// bytes of an expedited answer are dropped, and a segment beyond the announced size fails the transfer.
#pragma once

#include "ifaces/candrv_ifc/candata.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace canbus {

/// What an answer meant for the transfer.
enum class SdoStep {
    Ignored,    ///< no transfer was open, or the answer is of another kind
    Waiting,    ///< open; the node sends on
    Continue,   ///< open; `next()` gives the frame to send now
    Done,       ///< ended with success
    Failed,     ///< the node aborted, or the answer broke the protocol
    SizeError,  ///< the node announced more than the room of the read
    ToggleError ///< a segment with the wrong toggle bit
};

class SdoTransfer {
public:
    using Bytes = std::vector<std::uint8_t>;

    /// Command byte of an abort, and the code this side sends on a time-out.
    static constexpr std::uint8_t abortCommand = 0x80;
    static constexpr std::uint32_t timeoutCode = 0x08000000;

    /// The upload initiate; a room of 0 opens nothing.
    std::optional<candata> read(std::uint16_t index, std::uint8_t subIndex, std::size_t room);
    /// The expedited download for 1 to 4 bytes, else the initiate with the size; nothing for no bytes.
    std::optional<candata> write(std::uint16_t index, std::uint8_t subIndex, Bytes data);

    /// Judges one answer of the node (bytes of the frame on 0x580 + node).
    SdoStep answer(const candata& frame);
    /// The next request of an open segmented transfer: a write's next segment or a read's segment request.
    candata next();
    /// The abort frame for the open transfer; ends it.
    candata abort(std::uint32_t code = timeoutCode);
    /// Ends the transfer without a frame.
    void drop() { open_ = false; }

    bool open() const { return open_; }
    /// A segmented transfer is open: its next request follows an answer.
    bool segmented() const { return open_ && segmented_; }
    bool upload() const { return upload_; }
    std::uint16_t index() const { return index_; }
    std::uint8_t subIndex() const { return subIndex_; }
    /// What a read received so far, at most its room.
    const Bytes& data() const { return data_; }

private:
    candata frame(std::uint8_t command, std::uint32_t value = 0) const;
    SdoStep end(SdoStep step) {
        open_ = false;
        return step;
    }
    SdoStep uploadInitiate(const candata& frame);
    SdoStep uploadSegment(const candata& frame);
    SdoStep downloadSegment(const candata& frame);

    bool open_ = false;
    bool upload_ = false;
    bool segmented_ = false;
    std::uint16_t index_ = 0;
    std::uint8_t subIndex_ = 0;
    std::uint8_t toggle_ = 0;  ///< expected toggle bit, 0x00 or 0x10
    std::size_t room_ = 0;     ///< read: bytes the caller takes
    std::size_t total_ = 0;    ///< read: size the node announced
    Bytes data_;               ///< read: received; write: to send
    std::size_t position_ = 0; ///< write: bytes sent
};

} // namespace canbus
