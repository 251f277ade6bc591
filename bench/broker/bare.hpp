// The yardstick: requests and empty answers through ZeroMQ's own proxy, with no encoding and no main loop.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <zmq.hpp>

namespace bare {

void runProxy(const std::string& clientPort, const std::string& serverPort);
void runServer(const std::string& serverPort);

class Client {
public:
    explicit Client(const std::string& clientPort);

    /// Sends `request` `count` times, with at most `window` of them unanswered.
    void ask(std::span<const std::uint8_t> request, int count, int window);

private:
    zmq::context_t context_;
    zmq::socket_t socket_{context_, zmq::socket_type::dealer};
};

} // namespace bare
