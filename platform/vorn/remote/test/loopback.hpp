// A process's exchange with no broker behind it: what it sends is kept, and anything can be made to arrive.
#pragma once

#include "platform/vorn/remote/exchange.hpp"

class Loopback final : private vorn::broker::Line {
public:
    static constexpr vorn::broker::PeerId peer = 7;

    void arrive(vorn::Writer message) {
        const vorn::mdata bytes = message.take();
        exchange.onMessage(peer, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
    }

    std::vector<vorn::mdata> sent;
    vorn::remote::Exchange exchange{*this, ""};

private:
    void provide(const std::string&) override {}
    void withdraw(const std::string&) override {}
    void watch(const std::string&) override {}
    void unwatch(const std::string&) override {}
    void send(vorn::broker::PeerId, std::string_view message) override {
        sent.emplace_back(message.begin(), message.end());
    }
};
