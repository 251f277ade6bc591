/*
 * Wraps a real host for tests and collects its trace lines. Changes go through prepare() and
 * commit() as separate steps, and the main loop is then run until it settles, so that a test sees
 * finished results. Queries for state and traces settle first as well.
 */
#include "platform/vorn/objects/testing/host.hpp"

#include "platform/testing/files.hpp"
#include "platform/vorn/host/config_file.hpp"

#include <algorithm>

namespace test {

using vorn::Str;

Host::Host(std::string_view configuration) : Host(vorn::Module{}, configuration) {}

Host::Host(const vorn::Module& module, std::string_view configuration)
    : host_(libDir(), [this](const Str& line) { traces_.push_back(line); }) {
    // The module has to be in place before the configuration, which may name its classes.
    host_.add(module);
    configure(configuration);
}

void Host::configure(std::string_view configuration) {
    vorn::configure(host_, configuration, "test.toml", true);
    settle();
}

vorn::applobjct& Host::create(const Str& className, const Str& name, const Settings& settings) {
    vorn::applobjct& created = host_.create(className, name, true);
    // A refusal is not caught here, unlike in update(), so it reaches the test as an exception
    // before commit() or start().
    created.prepare(settings);
    created.commit();
    host_.start();
    settle();
    return created;
}

bool Host::update(std::string_view name, const Settings& settings) {
    vorn::applobjct& target = object(name);
    try {
        // Only std::invalid_argument counts as a refusal; its text is kept as a trace line and
        // commit() is skipped. Other exceptions pass through.
        target.prepare(settings);
    } catch (const std::invalid_argument& refusal) {
        traces_.push_back(target.name() + ": " + refusal.what());
        return false;
    }
    target.commit();
    settle();
    return true;
}

vorn::applobjct& Host::object(std::string_view name) const {
    vorn::applobjct* found = host_.find({}, name);
    if (!found)
        throw std::out_of_range("the host has no object named " + Str(name));
    return *found;
}

Str Host::state(std::string_view name) const {
    settle();
    return Str(object(name).stateName());
}

bool Host::reaches(std::string_view name, std::string_view state) const {
    return runUntil([&] { return object(name).stateName() == state; });
}

vorn::Mstr Host::takeTraces() {
    settle();
    // Leaves an empty list behind, so a line is returned once.
    return std::exchange(traces_, {});
}

bool Host::traced(std::string_view text) const {
    settle();
    return std::ranges::any_of(traces_, [&](const Str& line) { return line.find(text) != Str::npos; });
}

} // namespace test
