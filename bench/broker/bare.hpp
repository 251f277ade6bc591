// The yardstick: requests and their answers through ZeroMQ's own proxy, with no encoding and no main loop, and the
// processes that a comparison with the broker starts.
#pragma once

#include "platform/testing/process.hpp"
#include "platform/vorn/testing/broker.hpp"

#include <cstdint>
#include <span>
#include <string>
#include <zmq.hpp>

namespace bare {

void runProxy(const std::string& clientPort, const std::string& serverPort);

/// Answers each request with an empty message, or with the request itself where `echo`.
void runServer(const std::string& serverPort, bool echo);

class Client {
public:
    explicit Client(const std::string& clientPort);

    /// Sends `request` `count` times, with at most `window` of them unanswered.
    void ask(std::span<const std::uint8_t> request, int count, int window);

private:
    zmq::context_t context_;
    zmq::socket_t socket_{context_, zmq::socket_type::dealer};
};

/// The processes of one comparison, each a copy of this program in another role: the broker, our server
/// ("server"), and the yardstick's proxy and server ("bare-server", which answers empty, or "bare-echo").
struct Contestants {
    explicit Contestants(const char* bareServerRole);

    std::string clientPort;
    std::string serverPort;
    test::Broker broker;
    test::Process server;
    test::Process bareProxy;
    test::Process bareServer;
};

/// Runs the role that the command line names, `compare` where it names none.
int main(int argc, char** argv, void (*compare)(), void (*runOurServer)());

} // namespace bare
