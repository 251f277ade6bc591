// The operator plug-in in a host with the real data manager and process coordination, before a scripted core.
#pragma once

#include "platform/vorn/panel/testing/operator.hpp"
#include "plugins/common/testing/press_host.hpp"
#include "plugins/common/testing/process_owner.hpp"
#include "plugins/zel_plugin/testing/scripted_core.hpp"

#include <gmock/gmock.h>

struct OperatorFixture : testing::Test {
    /// The process "rival" suspends, and "bully" aborts, the process `victim`.
    explicit OperatorFixture(vorn::Drect formatRect = {-100, -50, 100, 50}, const vorn::Str& victim = "none")
        : core(formatRect),
          host(fmt::format(R"([System.CopDepend]
                              rows = [{{Proc = ["rival", ""], RelProc = ["{0}", ""], RelState = 3}},
                                      {{Proc = ["bully", ""], RelProc = ["{0}", ""], RelState = 2}}])",
                           victim)) {
        host.configure(R"(modules = ["zel_plugin"])");
    }

    vorn::Str shown(const vorn::Str& address) { return panel.text(address).value(); }
    int press(const vorn::Str& address) { return panel.activator(address).press(); }
    /// The grey value of a displayed `plainImage`; -1 for no image.
    int greyOf(const vorn::Str& address) {
        const vorn::image picture = panel.display(address).picture();
        return picture.empty() ? -1 : picture.pixel(0, 0).green;
    }

    test::ScriptedCore core;
    test::PressHost host;
    test::Operator panel;
};
