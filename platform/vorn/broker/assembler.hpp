// Puts the pieces of each sender's message together again.
#pragma once

#include "platform/vorn/broker/envelope.hpp"

#include <map>
#include <vector>
#include <zmq.hpp>

namespace vorn::broker {

class Assembler {
public:
    /// False if the sender's message has outgrown `maxMessageSize`; it is then forgotten.
    bool add(PeerId sender, zmq::message_t piece);
    bool holdsPiecesOf(PeerId sender) const { return partial_.contains(sender); }
    /// The sender's pieces as one block.
    zmq::message_t take(PeerId sender);
    void forget(PeerId sender) { partial_.erase(sender); }

private:
    struct Partial {
        std::vector<zmq::message_t> pieces;
        std::size_t size = 0;
    };

    std::map<PeerId, Partial> partial_;
};

} // namespace vorn::broker
