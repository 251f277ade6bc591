/*
 * Sends requests over plain ZeroMQ sockets, from a client through a proxy to a server and back, as
 * a yardstick for our own transport. One executable plays all the roles: without arguments it runs
 * the comparison, and Contestants starts it again with a role word and ports, so that the proxy
 * and both servers are separate processes.
 */
#include "bench/broker/bare.hpp"

#include "platform/os/heap.hpp"
#include "platform/os/program.hpp"
#include "platform/testing/unique.hpp"

#include <vector>

namespace bare {

namespace {

std::string endpoint(const std::string& port) {
    return "tcp://127.0.0.1:" + port;
}

zmq::message_t receive(zmq::socket_t& socket) {
    zmq::message_t message;
    if (!socket.recv(message))
        throw std::runtime_error("no message");
    return message;
}

} // namespace

void runProxy(const std::string& clientPort, const std::string& serverPort) {
    zmq::context_t context;
    zmq::socket_t clients(context, zmq::socket_type::router), servers(context, zmq::socket_type::dealer);
    clients.bind(endpoint(clientPort));
    servers.bind(endpoint(serverPort));
    // Blocks for as long as the context lives, so the process ends only when it is stopped from
    // outside.
    zmq::proxy(clients, servers);
}

void runServer(const std::string& serverPort, bool echo) {
    zmq::context_t context;
    zmq::socket_t socket(context, zmq::socket_type::dealer);
    socket.connect(endpoint(serverPort));
    for (;;) {
        // The proxy's router puts the client's identity in front of the request. It must go back
        // first, as the router finds the client by it.
        zmq::message_t route = receive(socket);
        zmq::message_t request = receive(socket);
        socket.send(route, zmq::send_flags::sndmore);
        socket.send(echo ? std::move(request) : zmq::message_t(), zmq::send_flags::none);
    }
}

Client::Client(const std::string& clientPort) {
    socket_.connect(endpoint(clientPort));
}

void Client::ask(std::span<const std::uint8_t> request, int count, int window) {
    for (int sent = 0, answered = 0; answered < count; ++answered) {
        // Keeps at most `window` requests unanswered: with a count of 5 and a window of 2, two go
        // out at once and then one after each answer. The window must be at least 1, or nothing is
        // sent and the wait below has no answer to expect.
        for (; sent < count && sent - answered < window; ++sent)
            socket_.send(zmq::const_buffer(request.data(), request.size()));
        receive(socket_);
    }
}

// The child processes get the ports as arguments, so the class must declare both ports before the
// processes.
Contestants::Contestants(const char* bareServerRole)
    : clientPort(std::to_string(test::freePort())),
      serverPort(std::to_string(test::freePort())),
      server(os::executablePath(), {"server"}),
      bareProxy(os::executablePath(), {"bare-proxy", clientPort, serverPort}),
      bareServer(os::executablePath(), {bareServerRole, serverPort}) {}

int main(int argc, char** argv, void (*compare)(), void (*runOurServer)()) {
    const std::vector<std::string> words(argv + 1, argv + argc);
    os::keepFreedMemory(); // our transport does so, and the yardstick must have the same advantage
    if (words.empty())
        compare();
    else if (words[0] == "bare-proxy")
        runProxy(words.at(1), words.at(2));
    else if (words[0] == "bare-server" || words[0] == "bare-echo")
        runServer(words.at(1), words[0] == "bare-echo");
    else
        runOurServer();
    return 0;
}

} // namespace bare
