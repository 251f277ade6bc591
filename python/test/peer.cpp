// The native side of the tests across processes: a client of `izelresult` at "result" that prints what it gets.
#include "ifaces/zel_ifc/izelresult.hpp"
#include "platform/vorn/loop/loop.hpp"
#include "platform/vorn/remote/remote_ports.hpp"
#include "platform/vorn/values/text.hpp"

int main() {
    const vorn::RemotePorts remote;
    izelresult::Client client;
    client.setHandlers({
        .cbOpen =
            [&] {
                fmt::print("format {}\n", vorn::toText(client.getFormatRect().value()));
                client.query({640, 480});
            },
        .cbRespond = [&](int status) { fmt::print("{} {}\n", status, vorn::toText(client.query_readres())); },
        .cbResult =
            [](const izelresult::Result& result) {
                fmt::print("result {} ends {}\n", result.Format, vorn::toText(result.DefectEnd));
                vorn::loop().quit();
            },
    });
    client.attach("result");
    vorn::loop().run();
}
