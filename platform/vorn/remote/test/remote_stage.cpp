#include "platform/vorn/remote/test/remote_stage.hpp"

RemoteStage::RemoteStage() {
    startServer();
    strings.attach("puppet");
}

std::string RemoteStage::server(const std::string& script) {
    comeToRest();
    perform(script);
    comeToRest();
    return std::exchange(log_, {});
}

void RemoteStage::perform(const std::string& script) {
    const auto ready = [this] { return strings.isready() || !process->running(); };
    if (!test::runUntil(ready) || strings.perform(script) < 0 || !test::runUntil(ready) || !process->running())
        throw std::runtime_error("the puppet does not answer: " + process->errors());
    if (const std::string& entries = strings.perform_readres(); !entries.empty())
        log_ += log_.empty() ? entries : " " + entries;
}

// All traffic between two processes keeps its order, so each round trip pushes every exchange under way one
// step further. None in the scenarios has this many steps.
void RemoteStage::comeToRest() {
    for (int round = 0; round < 10; ++round) {
        test::settle();
        perform("");
    }
}
