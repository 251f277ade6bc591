// puppet server [namespace]: serves a ProbeServer, moved through the address "puppet".
// puppet client: attaches a probe client that asks for one piece of work.
#include "platform/vorn/app/app.hpp"
#include "platform/vorn/ports/test/stage.hpp"
#include "platform/vorn/remote/test/ipuppet.hpp"

namespace {

class ServerApp : public vorn::vornApp {
    void OnStartup() override {
        strings_.provide("puppet");
        strings_.open();
    }
    void OnShutdown() override { probe_.perform("note farewell"); }

    void perform(const vorn::cltpctxt& request, const std::string& script) {
        probe_.perform(script);
        if (!script.empty()) {
            ++performances_;
            strings_.cbPerformed();
        }
        ipuppet::Server::perform_respond(request, probe_.takeLog());
    }

    ProbeServer probe_{Stage::address};
    std::int32_t performances_ = 0;
    ipuppet::Server strings_{{
        .getPerformances = [this] { return performances_; },
        .perform = [this](const vorn::cltpctxt& request, const std::string& script) { perform(request, script); },
    }};
};

class ClientApp : public vorn::vornApp {
    void OnStartup() override {
        client_.next = [this] { client_.work(8); };
    }

    ProbeClient client_{vorn::Delivery::MainLoop};
};

template <class App>
int run(const char* nameSpace) {
    App app;
    if (app.init("puppet", nullptr, nullptr, nameSpace, nullptr) < 0)
        return 1;
    vorn::platform_mainloop();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return 1;
    return argv[1] == std::string_view("server") ? run<ServerApp>(argv[2]) : run<ClientApp>(argv[2]);
}
