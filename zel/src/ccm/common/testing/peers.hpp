// The two sides that a central component has in a test: scripted servers behind it and recording clients before it.
#pragma once

#include "zel/src/frmw/testing/rig.hpp"

#include <fmt/format.h>

namespace zel::testing {

/// A list of events that a test consumes.
struct Heard : vorn::Mstr {
    vorn::Mstr take() { return std::exchange<vorn::Mstr>(*this, {}); }
};

/// Notes each request, and answers it with `status` at once or, while `holds` is set, on `release`.
template <class Server>
struct ScriptedServer : Server {
    void serve(const std::string& address, typename Server::Handlers handlers) {
        this->setHandlers(std::move(handlers));
        this->provide(address);
        this->open();
    }

    void receive(const vorn::cltpctxt& client, std::string request) {
        heard.push_back(std::move(request));
        caller = client;
        if (!holds)
            client.respond(status);
    }

    void release(int code = 0) {
        caller.respond(code);
        test::settle();
    }

    void setUp(bool up) {
        up ? this->open() : this->close();
        test::settle();
    }

    Heard heard;
    vorn::cltpctxt caller;
    bool holds = false;
    int status = 0;
};

/// Notes "open", "close" and "answer <status>"; the handlers given to `connect` may add to that.
template <class Client>
struct RecordingClient : Client {
    RecordingClient() : Client({}, vorn::Delivery::MainLoop) {}

    void connect(const std::string& address, typename Client::Handlers handlers = {}) {
        handlers.cbOpen = [this] { heard.push_back("open"); };
        handlers.cbClose = [this] { heard.push_back("close"); };
        handlers.cbRespond = [this](int16_t status) { heard.push_back(fmt::format("answer {}", status)); };
        this->setHandlers(std::move(handlers));
        this->attach(address);
    }

    /// What it has heard since the last call, once the loop is at rest.
    vorn::Mstr news() {
        test::settle();
        return heard.take();
    }

    Heard heard;
};

} // namespace zel::testing
