/*
 * Encodes SDO requests into eight-byte frames and decodes the node's answers, with all progress
 * kept in the object. read or write resets the object and gives the first frame; each answer then
 * goes to answer(), and next() is due once after each Continue. The end of a transfer clears only
 * open_, so received data and the object's address stay readable until the next read or write.
 */
#include "plugins/candrv_plugin/common/sdo_transfer.hpp"

#include <algorithm>

namespace canbus {

namespace {

// Answers by their top three bits.
constexpr std::uint8_t uploadInitiateAnswer = 0x40;
// The value is zero, so only the top three bits identify this answer; answer() accepts it only
// once a segmented upload has begun.
constexpr std::uint8_t uploadSegmentAnswer = 0x00;
constexpr std::uint8_t downloadInitiateAnswer = 0x60;
constexpr std::uint8_t downloadSegmentAnswer = 0x20;
constexpr std::uint8_t abortAnswer = 0x80;

constexpr std::uint8_t toggleBit = 0x10;
constexpr std::uint8_t lastBit = 0x01;

} // namespace

// Index and value go out low byte first: writing the two bytes E8 03 to index 0x1017, subindex 0,
// gives 2B 17 10 00 E8 03 00 00.
candata SdoTransfer::frame(std::uint8_t command, std::uint32_t value) const {
    return {command,
            static_cast<std::uint8_t>(index_),
            static_cast<std::uint8_t>(index_ >> 8),
            subIndex_,
            static_cast<std::uint8_t>(value),
            static_cast<std::uint8_t>(value >> 8),
            static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 24)};
}

std::optional<candata> SdoTransfer::read(std::uint16_t index, std::uint8_t subIndex, std::size_t room) {
    if (room == 0)
        return std::nullopt;
    *this = {};
    // The reset just before has dropped any earlier transfer without an abort frame, along with
    // its data.
    open_ = upload_ = true;
    index_ = index;
    subIndex_ = subIndex;
    room_ = room;
    return frame(0x40);
}

std::optional<candata> SdoTransfer::write(std::uint16_t index, std::uint8_t subIndex, Bytes data) {
    if (data.empty())
        return std::nullopt;
    *this = {};
    open_ = true;
    index_ = index;
    subIndex_ = subIndex;
    if (data.size() <= 4) {
        std::uint32_t value = 0;
        // Runs from the last byte to the first, so that data[0] ends up lowest and frame() sends
        // it first.
        for (std::size_t i = data.size(); i-- > 0;)
            value = value << 8 | data[i];
        // Bits 2 and 3 count the unused bytes: 0x2F for one data byte, 0x2B for two, 0x27 for
        // three and 0x23 for four.
        return frame(static_cast<std::uint8_t>(0x23 + 4 * (4 - data.size())), value);
    }
    segmented_ = true;
    data_ = std::move(data);
    return frame(0x21, static_cast<std::uint32_t>(data_.size()));
}

// Building a write segment already advances position_, so a second call without an answer between
// would skip bytes; the toggle changes only when the answer is accepted.
candata SdoTransfer::next() {
    if (upload_) {
        candata request{static_cast<std::uint8_t>(0x60 | toggle_)};
        return request;
    }
    const std::size_t count = std::min<std::size_t>(7, data_.size() - position_);
    const bool last = position_ + count == data_.size();
    // Ten bytes go out as seven with command 0x00, then three with 0x19: toggle 0x10, four unused
    // bytes as 0x08, and the last bit.
    candata segment{static_cast<std::uint8_t>(toggle_ | 2 * (7 - count) | (last ? lastBit : 0))};
    std::copy_n(data_.begin() + static_cast<std::ptrdiff_t>(position_), count, segment.begin() + 1);
    position_ += count;
    return segment;
}

candata SdoTransfer::abort(std::uint32_t code) {
    open_ = false;
    return frame(abortCommand, code);
}

SdoStep SdoTransfer::answer(const candata& frame) {
    if (!open_)
        return SdoStep::Ignored;
    switch (frame[0] & 0xE0) {
    case abortAnswer: return end(SdoStep::Failed);
    case uploadInitiateAnswer: return upload_ ? uploadInitiate(frame) : SdoStep::Ignored;
    case uploadSegmentAnswer: return upload_ && segmented_ ? uploadSegment(frame) : SdoStep::Ignored;
    case downloadInitiateAnswer:
        if (upload_)
            return SdoStep::Ignored;
        // A segmented write has sent only its size so far, so its first segment follows; an
        // expedited write is complete.
        return segmented_ ? SdoStep::Continue : end(SdoStep::Done);
    case downloadSegmentAnswer: return !upload_ && segmented_ ? downloadSegment(frame) : SdoStep::Ignored;
    }
    return SdoStep::Ignored;
}

SdoStep SdoTransfer::uploadInitiate(const candata& frame) {
    const std::uint8_t command = frame[0];
    if ((command & 0x03) == 0x03) { // expedited, size indicated
        // Command 0x4B marks two bytes as unused, so two are taken, or one if the room is 1.
        const std::size_t count = std::min<std::size_t>(4 - ((command >> 2) & 3), room_);
        data_.assign(frame.begin() + 4, frame.begin() + 4 + static_cast<std::ptrdiff_t>(count));
        return end(SdoStep::Done);
    }
    if ((command & 0x01) == 0) // no size: the node goes on by itself
        return SdoStep::Waiting;
    // The top byte is widened before the shift; as an int, a value from 0x80 up would reach the
    // sign bit.
    total_ = frame[4] | frame[5] << 8 | frame[6] << 16 | static_cast<std::size_t>(frame[7]) << 24;
    if (total_ > room_)
        return end(SdoStep::SizeError);
    segmented_ = true;
    return SdoStep::Continue;
}

SdoStep SdoTransfer::uploadSegment(const candata& frame) {
    const std::uint8_t command = frame[0];
    if ((command & toggleBit) != toggle_)
        return end(SdoStep::ToggleError);
    const std::size_t count = 7 - ((command >> 1) & 7);
    // Checked before the insert, so data_ never grows past total_, which is itself within the
    // room.
    if (data_.size() + count > total_)
        return end(SdoStep::Failed);
    data_.insert(data_.end(), frame.begin() + 1, frame.begin() + 1 + static_cast<std::ptrdiff_t>(count));
    toggle_ ^= toggleBit;
    return command & lastBit ? end(SdoStep::Done) : SdoStep::Continue;
}

SdoStep SdoTransfer::downloadSegment(const candata& frame) {
    if ((frame[0] & toggleBit) != toggle_)
        return end(SdoStep::ToggleError);
    toggle_ ^= toggleBit;
    // position_ reaches the size when next() builds the last segment, so this answer confirms that
    // segment.
    return position_ == data_.size() ? end(SdoStep::Done) : SdoStep::Continue;
}

} // namespace canbus
