// The native side of the sync-mode tests: the sync mode of the web video at "sync", over a test trigger of its own
// whose cameras "c1" and "c2" start off. It prints "ready" once the sync mode serves, and each switch of a camera.
#include "ifaces/trigger_ifc/itesttrg.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/objects/testing/host.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/remote/remote_ports.hpp"

#include <fmt/core.h>

int main() {
    const vorn::RemotePorts remote;
    itesttrg::Server trigger{{
        .getCamlist =
            [] {
                return vorn::Mstr{"c1", "c2"};
            },
        .activate =
            [](const vorn::cltpctxt& client, const vorn::Str& camera, double frequency) {
                fmt::print("activate {} {}\n", camera, frequency);
                std::fflush(stdout);
                client.respond(0);
            },
        .deactivate =
            [](const vorn::cltpctxt& client, const vorn::Str& camera) {
                fmt::print("deactivate {}\n", camera);
                std::fflush(stdout);
                client.respond(0);
            },
        .state_query =
            [](const vorn::cltpctxt& client, const vorn::Str&, const vorn::Out<std::int32_t>& state) {
                *state = 0;
                client.respond(0);
            },
    }};
    test::serveAt(trigger, "testtrg");
    test::Host host{R"(modules = ["vistral_plugin"]
        [syncmode.sync]
        CtrlPort = "sync"
        scpTestTrg = "testtrg")"};
    if (!host.reaches("sync", "stIdle")) {
        fmt::print("the sync mode is in {}\n", host.state("sync"));
        return 1;
    }
    fmt::print("ready\n");
    std::fflush(stdout);
    vorn::loop().run();
}
