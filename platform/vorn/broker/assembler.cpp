/*
 * Collects pieces per sender in their order of arrival and copies them into one block on request.
 * A sender's entry goes once its message is taken or has outgrown the limit.
 */
#include "platform/vorn/broker/assembler.hpp"

#include <algorithm>

namespace vorn::broker {

bool Assembler::add(PeerId sender, zmq::message_t piece) {
    Partial& partial = partial_[sender];
    partial.size += piece.size();
    partial.pieces.push_back(std::move(piece));
    // The limit counts pieces, not bytes, so small or empty ones use it up as well.
    if (partial.pieces.size() <= maxMessageSize / maxPieceSize)
        return true;
    forget(sender);
    return false;
}

zmq::message_t Assembler::take(PeerId sender) {
    // Moved out first, because forget erases the entry.
    const Partial partial = std::move(partial_[sender]);
    forget(sender);
    zmq::message_t whole(partial.size);
    char* end = whole.data<char>();
    for (const auto& piece : partial.pieces)
        end = std::copy_n(piece.data<char>(), piece.size(), end);
    return whole;
}

} // namespace vorn::broker
