/*
 * Answers SDO and NMT requests for one node, a frame at a time and without any bus access of its
 * own. take sorts the incoming frame and returns the answer to send, if there is one. Values of up
 * to four bytes can travel in a single exchange; others go through transfer_, the one transfer
 * that can be open, which the segment methods advance and any new initiation or abort discards.
 * Finished writes, aborts and NMT commands are told to the observer before the answer is returned.
 */
#include "platform/can/testing/canopen_server.hpp"

#include <algorithm>

namespace test {

namespace {

// The node number is added to both bases: node 5 listens on 0x605 and answers on 0x585.
constexpr uint32_t requestBase = 0x600;
constexpr uint32_t answerBase = 0x580;

// Starts at the highest byte and shifts down to the lowest, so the bytes 40 E2 01 00 give
// 0x0001E240, which is 123456.
uint32_t littleEndian(const can::Frame& frame, int from, int count) {
    uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = value << 8 | frame.data[from + i];
    return value;
}

// The index is sent low byte first: 08 10 00 in bytes 1 to 3 is index 0x1008, subindex 0.
ObjectAddress addressOf(const can::Frame& frame) {
    return {static_cast<uint16_t>(frame.data[1] | frame.data[2] << 8), frame.data[3]};
}

} // namespace

CanopenServer::CanopenServer(uint8_t node, ObjectDictionary dictionary, std::function<void(const NodeEvent&)> observe)
    : node_(node), dictionary_(std::move(dictionary)), observe_(std::move(observe)) {}

std::optional<can::Frame> CanopenServer::take(const can::Frame& frame) {
    if (frame.type != can::FrameType::Data)
        return std::nullopt;
    // Identifier 0 carries NMT. It has to be handled before the check for a stopped node, or a
    // stopped node could never be started again.
    if (frame.id == 0)
        return takeNmt(frame);
    if (frame.id != requestBase + node_ || frame.length < 1)
        return std::nullopt;
    if (state_ == NmtState::Stopped)
        return std::nullopt; // a stopped node serves no SDO
    const uint8_t command = frame.data[0];
    // The top three bits select the service: 0x40 >> 5 is 2, an upload, and 0x23 >> 5 is 1, a
    // download.
    switch (command >> 5) {
    case 0: return downloadSegment(frame);
    case 1: return initiateDownload(frame, addressOf(frame));
    case 2: return initiateUpload(addressOf(frame));
    case 3: return uploadSegment(frame);
    case 4: // the client aborts
        // An abort gets no answer; the open transfer is simply dropped.
        tell({.kind = NodeEvent::Kind::Aborted, .address = addressOf(frame)});
        transfer_.reset();
        return std::nullopt;
    default: return abort(addressOf(frame), abort_code::BadCommand);
    }
}

std::optional<can::Frame> CanopenServer::takeNmt(const can::Frame& frame) {
    // Node number 0 addresses all nodes, so a command counts if it names either 0 or this node.
    if (frame.length < 2 || (frame.data[1] != 0 && frame.data[1] != node_))
        return std::nullopt;
    const uint8_t command = frame.data[0];
    switch (command) {
    case 0x01: state_ = NmtState::Operational; break;
    case 0x02: state_ = NmtState::Stopped; break;
    case 0x80:
    case 0x81: // reset node
    case 0x82: // reset communication
        state_ = NmtState::PreOperational;
        // Entering pre-operational ends an open transfer; starting and stopping leave it as it is.
        transfer_.reset();
        break;
    default: return std::nullopt;
    }
    tell({.kind = NodeEvent::Kind::Nmt, .code = command});
    return std::nullopt;
}

can::Frame CanopenServer::initiateDownload(const can::Frame& request, ObjectAddress address) {
    transfer_.reset();
    const auto start = std::chrono::steady_clock::now();
    const uint8_t command = request.data[0];
    const bool expedited = command & 0x02;
    const bool sized = command & 0x01;
    if (expedited) {
        // The count of unused bytes holds only if the size bit is set. Command 0x2B has both bits
        // set and (0x2B >> 2) & 3 is 2, so two of the four bytes are taken. Without the size bit
        // all four are.
        const int unused = sized ? (command >> 2) & 0x03 : 0;
        return store(address, Bytes(request.data.begin() + 4, request.data.end() - unused), start);
    }
    // The start is kept with the transfer, so the duration told at the end covers the whole
    // download from its first request.
    transfer_ = Transfer{.upload = false, .address = address, .start = start};
    if (sized)
        transfer_->size = littleEndian(request, 4, 4);
    return answer({0x60, request.data[1], request.data[2], request.data[3]});
}

can::Frame CanopenServer::downloadSegment(const can::Frame& request) {
    if (!transfer_ || transfer_->upload)
        return abort({}, abort_code::BadCommand);
    const uint8_t command = request.data[0];
    const uint8_t toggle = (command >> 4) & 1;
    // The toggle bit has to alternate, beginning with 0. A repeated or lost segment breaks the
    // pattern and ends the transfer before its data is added.
    if (toggle != transfer_->toggle)
        return abort(transfer_->address, abort_code::ToggleNotAlternated);
    // A segment holds up to seven bytes after the command. Command 0x0B gives (0x0B >> 1) & 7 = 5
    // unused, so two bytes are added.
    const int unused = (command >> 1) & 0x07;
    transfer_->data.insert(transfer_->data.end(), request.data.begin() + 1, request.data.end() - unused);
    transfer_->toggle ^= 1;
    const can::Frame confirmation = answer({static_cast<uint8_t>(0x20 | toggle << 4)});
    if (!(command & 0x01))
        return confirmation;
    // Taken out first, so that no transfer is open any more, whether the value is stored or
    // refused below.
    Transfer done = std::move(*transfer_);
    transfer_.reset();
    // The announced size is compared only after the last segment, and only if the client announced
    // one; on a mismatch the dictionary keeps its old value.
    if (done.size && *done.size != done.data.size())
        return abort(done.address, abort_code::LengthMismatch);
    // The answer that store returns is for an initiation and is dropped here; the client is
    // waiting for the confirmation of its last segment.
    store(done.address, std::move(done.data), done.start);
    return confirmation;
}

can::Frame CanopenServer::initiateUpload(ObjectAddress address) {
    transfer_.reset();
    const Bytes* value = dictionary_.find(address);
    if (!value)
        return abort(address, abort_code::NoSuchObject);
    const auto index0 = static_cast<uint8_t>(address.index);
    const auto index1 = static_cast<uint8_t>(address.index >> 8);
    // An empty value cannot go this way: the two bits for unused bytes reach only 3, so it takes
    // the segmented route.
    if (!value->empty() && value->size() <= 4) {
        can::Frame expedited =
            answer({static_cast<uint8_t>(0x43 | (4 - value->size()) << 2), index0, index1, address.subIndex});
        std::ranges::copy(*value, expedited.data.begin() + 4);
        return expedited;
    }
    // The value is copied into the transfer, so the segments do not depend on the pointer into the
    // dictionary.
    transfer_ = Transfer{.upload = true, .address = address, .data = *value, .start = std::chrono::steady_clock::now()};
    const auto size = static_cast<uint32_t>(value->size());
    return answer({0x41, index0, index1, address.subIndex, static_cast<uint8_t>(size), static_cast<uint8_t>(size >> 8),
                   static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 24)});
}

can::Frame CanopenServer::uploadSegment(const can::Frame& request) {
    if (!transfer_ || !transfer_->upload)
        return abort({}, abort_code::BadCommand);
    const uint8_t toggle = (request.data[0] >> 4) & 1;
    if (toggle != transfer_->toggle)
        return abort(transfer_->address, abort_code::ToggleNotAlternated);
    // Ten bytes go out as 7 and then 3; the second command is 1 << 4 | 4 << 1 | 1 = 0x19. An empty
    // value gives one segment without data, 0x0F.
    const std::size_t count = std::min<std::size_t>(7, transfer_->data.size() - transfer_->position);
    const bool last = transfer_->position + count == transfer_->data.size();
    can::Frame segment = answer({static_cast<uint8_t>(toggle << 4 | (7 - count) << 1 | (last ? 1 : 0))});
    std::copy_n(transfer_->data.begin() + static_cast<std::ptrdiff_t>(transfer_->position), count,
                segment.data.begin() + 1);
    transfer_->position += count;
    transfer_->toggle ^= 1;
    // Reset only now, after the data was copied into the segment; a further segment request is
    // then refused as a bad command.
    if (last)
        transfer_.reset();
    return segment;
}

can::Frame CanopenServer::store(ObjectAddress address, Bytes value, std::chrono::steady_clock::time_point start) {
    // Has to come before the event is built, which moves the value away. An observer thus hears of
    // a write that is already in the dictionary.
    dictionary_.set(address, value);
    const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
    tell({.kind = NodeEvent::Kind::Written, .address = address, .value = std::move(value), .took = took});
    return answer(
        {0x60, static_cast<uint8_t>(address.index), static_cast<uint8_t>(address.index >> 8), address.subIndex});
}

// The address is taken by value, so callers may pass the one inside transfer_ although the reset
// destroys it. The code goes out low byte first, after the address.
can::Frame CanopenServer::abort(ObjectAddress address, uint32_t code) {
    transfer_.reset();
    tell({.kind = NodeEvent::Kind::Aborted, .address = address, .code = code});
    return answer({0x80, static_cast<uint8_t>(address.index), static_cast<uint8_t>(address.index >> 8),
                   address.subIndex, static_cast<uint8_t>(code), static_cast<uint8_t>(code >> 8),
                   static_cast<uint8_t>(code >> 16), static_cast<uint8_t>(code >> 24)});
}

// The length is 8 however few bytes are given. The list must not exceed eight, as the copy does
// not check.
can::Frame CanopenServer::answer(std::initializer_list<uint8_t> bytes) const {
    can::Frame frame{.id = answerBase + node_, .length = 8};
    std::ranges::copy(bytes, frame.data.begin());
    return frame;
}

void CanopenServer::tell(const NodeEvent& event) const {
    // The observer is optional, and calling an empty std::function would throw.
    if (observe_)
        observe_(event);
}

} // namespace test
