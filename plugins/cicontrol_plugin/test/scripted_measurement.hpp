// The automatic print-mark measurement as a print-unit controller sees it, played by a test: it lists the job's
// measuring locations, logs the controllers' acquisitions, plans and confirmations, and delivers measurements.
#pragma once

#include "ifaces/pmmeas_ifc/ipmmeas.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <map>

namespace test {

struct ScriptedMeasurement {
    Script script;
    int16_t state = ipmmeas::State::Ready;
    vorn::Mrcrd locations{ipmmeas::rdfMeasLoc()};
    vorn::Mrcrd acquired{ipmmeas::rdfAcquire()};
    std::vector<vorn::cltpctxt> clients;
    int aborts = 0; ///< a client's abort releases all that it acquired and requested
    ipmmeas::Server port{{
        .abort = [this](const vorn::cltpctxt&) { ++aborts; },
        .getState = [this] { return state; },
        .getAcquire = [this] { return acquired; },
        .getMeasloc = [this] { return locations; },
        .acquire =
            [this](const vorn::cltpctxt& client, const vorn::Mstrpair& release, const vorn::Mrcrd& objects) {
                script.serve(
                    client, "acquire",
                    [this, client] {
                        if (std::ranges::find(clients, client) == clients.end())
                            clients.push_back(client);
                    },
                    release, objects);
            },
        .request = script.handler("request"),
        .confirm = script.handler("confirm"),
    }};

    explicit ScriptedMeasurement(const vorn::Str& address) { serveAt(port, address); }

    /// A location of the units `pulist`, with usage pairs such as {"reg", "first"}.
    void addLocation(const vorn::Str& id, const vorn::Mstr& pulist, const vorn::Mstrpair& usage, int16_t side = 1,
                     const vorn::Str& lane = "lane1") {
        namespace L = ipmmeas::MeasLoc;
        locations.append()
            .set(L::MlocId, id)
            .set(L::Location, vorn::Dpnt{10, 20})
            .set(L::LaneId, lane)
            .set(L::Side, side)
            .set(L::Usage, usage)
            .set(L::Pulist, pulist);
    }

    struct Reg {
        vorn::Str unit;
        int16_t total, success;
        vorn::Dpnt position;
    };
    struct Imp {
        vorn::Str unit;
        int16_t total, success;
        double stddev, coverage1, coverage2;
    };
    /// Delivers one measurement of `location` to every client that acquired.
    void measure(const vorn::Str& location, const std::vector<Reg>& reg, const std::vector<Imp>& imp = {}) {
        ipmmeas::Measure data{location, vorn::Mrcrd(ipmmeas::rdfRegValue()), vorn::Mrcrd(ipmmeas::rdfImpValue())};
        for (const Reg& r : reg) {
            namespace R = ipmmeas::RegValue;
            data.Register.append()
                .set(R::PuId, r.unit)
                .set(R::TotalCnt, r.total)
                .set(R::SuccCnt, r.success)
                .set(R::Position, r.position);
        }
        for (const Imp& i : imp) {
            namespace I = ipmmeas::ImpValue;
            data.Impression.append()
                .set(I::PuId, i.unit)
                .set(I::TotalCnt, i.total)
                .set(I::SuccCnt, i.success)
                .set(I::StddevFt, i.stddev)
                .set(I::CovrgHt1, i.coverage1)
                .set(I::CovrgHt2, i.coverage2);
        }
        for (const vorn::cltpctxt& client : clients)
            port.cbMeasure(client, data);
        settle();
    }
    void setState(int16_t s) {
        state = s;
        port.cbState();
        settle();
    }
};

} // namespace test
