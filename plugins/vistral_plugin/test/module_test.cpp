#include "platform/vorn/host/config_file.hpp"
#include "platform/vorn/objects/testing/host.hpp"

#include <gtest/gtest.h>

namespace {

TEST(Module, EveryClassWaitsForItsResourcesWhenNothingIsConfigured) {
    test::Host host{R"(modules = ["vistral_plugin"])"};
    for (const vorn::Str name : {"datamap", "irfdata", "listcomb", "listman", "memlistman", "memposman", "posman",
                                 "quickdelete", "remposctrl", "vlposprst", "vlquickstore"}) {
        host.create(name, name);
        const vorn::Str state = host.state(name);
        EXPECT_TRUE(state == "stRscFault" || state == "stFault") << name << " " << state;
    }
}

TEST(Module, TheSplitterCannotBeConfigured) {
    const auto configure = [] { test::Host host{"modules = ['vistral_plugin']\n[listsplit.split]"}; };
    EXPECT_THROW(configure(), vorn::ConfigError);
}

} // namespace
