/*
 * Plays the inside of a server: requests are logged on arrival, then answered at once or queued
 * under their name until release().
 */
#include "platform/vorn/objects/testing/script.hpp"

#include "platform/vorn/testing/loop.hpp"

namespace test {

void Script::receive(const vorn::cltpctxt& client, const vorn::Str& name, vorn::Str line, Effect effect) {
    log_.push_back(std::move(line));
    // Refusal is looked up when the answer runs, so refuse() also affects requests already held.
    const auto answer = [this, client, name, effect] {
        if (refused_.contains(name))
            return client.respond(-1);
        if (effect)
            effect();
        client.respond(0);
    };
    if (const auto waiting = held_.find(name); waiting != held_.end())
        waiting->second.push_back(answer);
    else
        answer();
}

void Script::refuse(const vorn::Str& name, bool refused) {
    if (refused)
        refused_.insert(name);
    else
        refused_.erase(name);
}

void Script::hold(const vorn::Str& name) {
    // Holding a name twice keeps the answers already waiting.
    held_.try_emplace(name);
}

void Script::release(const vorn::Str& name) {
    // Lets requests still under way join the queue before it is taken out. Since extract() ends
    // the hold first, requests arriving later are answered directly.
    settle();
    if (const auto waiting = held_.extract(name))
        for (const Effect& answer : waiting.mapped())
            answer();
    settle();
}

vorn::Mstr Script::take() {
    settle();
    return std::exchange(log_, {});
}

void serveAt(vorn::Svrp& port, const vorn::Str& address) {
    port.provide(address);
    port.open();
    settle();
}

} // namespace test
