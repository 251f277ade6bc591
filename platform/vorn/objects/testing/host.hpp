// A host inside the test's own process. Every call leaves the main loop at rest, and every object is traced.
//
//     test::Host host{R"(
//         modules = ["lamp_plugin"]
//         [lamptest.test]
//         scpLamp = "lamp"
//     )"};
//     EXPECT_EQ(host.state("test"), "stRscFault");
#pragma once

#include "platform/vorn/host/host.hpp"
#include "platform/vorn/testing/loop.hpp"

namespace test {

class Host {
public:
    using Settings = std::vector<vorn::Setting>;

    /// Plug-ins that `configuration` names come from this build. Throws `vorn::ConfigError`.
    explicit Host(std::string_view configuration = {});
    /// With classes that are linked into the test.
    explicit Host(const vorn::Module& module, std::string_view configuration = {});

    /// Adds classes that are linked into the test.
    void add(const vorn::Module& module) { host_.add(module); }
    /// Adds the modules and objects of one more configuration.
    void configure(std::string_view configuration);
    /// Throws if the object refuses its settings.
    vorn::applobjct& create(const vorn::Str& className, const vorn::Str& name, const Settings& settings = {});
    /// One update, as a configuration transaction makes it; false if the object refuses it.
    bool update(std::string_view name, const Settings& settings);

    /// Throws if there is no such object.
    vorn::applobjct& object(std::string_view name) const;
    /// The name of the object's current state.
    vorn::Str state(std::string_view name) const;
    /// Runs the loop until the object is in that state; for what timers, threads or other processes bring about.
    [[nodiscard]] bool reaches(std::string_view name, std::string_view state) const;

    /// The trace lines since the last call, each starting with its object's name.
    vorn::Mstr takeTraces();
    /// Whether one of the lines not yet taken contains `text`.
    bool traced(std::string_view text) const;

private:
    vorn::Mstr traces_;
    vorn::Host host_;
};

} // namespace test
