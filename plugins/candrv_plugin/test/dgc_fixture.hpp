// The dgc press on node 5 of a `canopen` bus: its controller reports in transmit PDO 1 and takes commands in receive
// PDO 1, and `dgcprotman` "dgc" in the host speaks with it for the press objects.
#pragma once

#include "plugins/candrv_plugin/test/canopen_fixture.hpp"
#include "plugins/candrv_plugin/testing/dgc_controller.hpp"

#include <functional>

namespace test {

class DgcTest : public CanopenTest {
protected:
    /// Starts the manager with these objects and lets the controller report; true once the manager is idle, within
    /// 5 s.
    bool startManager(const Str& objects) {
        startNode(R"(
            PdoCom = [{TxByteNr = 8, RxByteNr = 8}]
            [dgcprotman.dgc]
            spProtMan = "dgc"
            scpCANopen = "node5"
        )" + objects);
        nodes.send(controller.report());
        for (auto end = now + 5s; now < end; run(10ms))
            if (host->state("dgc") == "stIdle")
                return true;
        return host->state("dgc") == "stIdle";
    }

    template <class Client>
    std::optional<int16_t> ask(Client& client, const std::function<int()>& request) {
        return askWithin(client, request, now, 200ms, [this](auto period) { run(period); });
    }

    DgcController controller{five};
};

} // namespace test
