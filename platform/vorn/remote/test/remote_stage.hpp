// The third setting of the port scenarios: the server in another process, behind a real brokerhost.
#pragma once

#include "platform/vorn/ports/test/stage.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/remote/test/ipuppet.hpp"
#include "platform/vorn/testing/broker.hpp"

class RemoteStage : public Stage {
public:
    RemoteStage();

    vorn::Delivery delivery() const override { return vorn::Delivery::Nested; } // which must make no difference
    std::string server(const std::string& script = {}) override;
    void startServer() { process.emplace("puppet", std::vector<std::string>{"server"}); }

    test::Broker broker;
    std::optional<test::Process> process;
    vorn::RemotePorts remotePorts;
    ipuppet::Client strings;

private:
    void perform(const std::string& script);
    void comeToRest();

    std::string log_;
};
