// The machine's web monitors and web drive as tests play them.
#pragma once

#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <vector>

namespace test {

/// A web monitor of one side: the sensor lies 600 mm downstream of every print unit.
struct ScriptedMonitor {
    vorn::Mstr locations{"sensor1", "sensor2"};
    std::vector<std::pair<vorn::cltpctxt, vorn::Buffer<iwebmon2::Status>>> registered;
    iwebmon2::Server port{{
        .getLoclist =
            [this] {
                vorn::Mrcrd rows(iwebmon2::rdfLocDef());
                for (const vorn::Str& location : locations)
                    rows.append().set(iwebmon2::LocDef::Location, location).set(iwebmon2::LocDef::TravelLen, 600.0);
                return rows;
            },
        .register_ =
            [this](const vorn::cltpctxt& client, const vorn::Buffer<iwebmon2::Status>& status) {
                registered.emplace_back(client, status);
                client.respond(0);
            },
        .attach = [](const vorn::cltpctxt& client, const vorn::Mstr&, const vorn::Mstr&) { client.respond(0); },
        .query =
            [](const vorn::cltpctxt& client, const vorn::Mstr& locations, const vorn::Out<vorn::Mrcrd>&) {
                vorn::Mrcrd rows(iwebmon2::rdfLocState());
                for (const vorn::Str& location : locations)
                    rows.append().set(iwebmon2::LocState::Location, location).set(iwebmon2::LocState::State, 0);
                iwebmon2::Server::query_result(client, rows);
                client.respond(0);
            },
    }};
    explicit ScriptedMonitor(const vorn::Str& address) { serveAt(port, address); }

    /// Every channel hears that the sensor's place has this state.
    void report(int16_t state) {
        for (auto& [client, status] : registered) {
            if (!status)
                continue;
            *status.get() = {"sensor1", state};
            port.cbState(client);
        }
        settle();
    }
};

/// The web drive, which moves until the test stops it.
struct ScriptedWebDrive {
    bool moving = true;
    iwebdrive::Server port{{.getMove = [this] { return moving; }}};
    explicit ScriptedWebDrive(const vorn::Str& address = "webdrive") { serveAt(port, address); }
    void move(bool on) {
        moving = on;
        port.cbMove();
        settle();
    }
};

} // namespace test
