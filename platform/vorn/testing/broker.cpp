#include "platform/vorn/testing/broker.hpp"

#include "platform/testing/unique.hpp"

namespace test {

Broker::Broker() : port_(freePort()) {
    ::setenv("VORN_BROKER", address().c_str(), 1);
    restart();
}

std::string Broker::address() const {
    return "127.0.0.1:" + std::to_string(port_);
}

void Broker::restart() {
    process_.emplace("brokerhost", std::vector<std::string>{"-p", std::to_string(port_)});
    if (!process_->waitForLine("listening on"))
        throw std::runtime_error("brokerhost did not start: " + process_->errors());
}

} // namespace test
