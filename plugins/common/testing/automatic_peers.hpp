// The peers of an automatic that drives the web video camera over stored positions, as the tests play them: the
// scheduler that gives it its turns, the web drive, a reel change input and the camera preset. Each logs its requests
// in `script`.
//
//     struct Automatic : testing::Test, test::AutomaticPeers {
//         Automatic() : AutomaticPeers(ischedule::State::Enabled) { host.configure(...); }
//         icamprst::Server camera{test::fourAxisPreset(script, ranges, {.cancel = script.handler("cancel")})};
//     };
#pragma once

#include "ifaces/machine_ifc/iwebdrive.hpp"
#include "ifaces/vistral_ifc/icamprst.hpp"
#include "ifaces/vistral_ifc/ipreset.hpp"
#include "ifaces/vistral_ifc/ischedule.hpp"
#include "platform/vorn/interfaces/idigin.hpp"
#include "platform/vorn/objects/testing/script.hpp"
#include "platform/vorn/testing/loop.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

namespace test {

/// Serves the scheduler at "schedule", the web drive at "web" and the reel change input at "reel". The scheduler
/// logs "schedule" and "terminate" and keeps the latest schedule request, which `assign()` answers.
struct AutomaticPeers {
    explicit AutomaticPeers(int16_t schedulerState) : schedulerState(schedulerState) {
        serveAt(scheduler, "schedule");
        serveAt(web, "web");
        serveAt(reel, "reel");
    }

    /// The scheduler's turn for the automatic.
    void assign() {
        ASSERT_TRUE(scheduled);
        scheduler.cbStartAssign(*scheduled);
        settle();
    }

    Script script;
    std::optional<vorn::cltpctxt> scheduled;
    int16_t schedulerState;
    ischedule::Server scheduler{{.getState = [this] { return schedulerState; },
                                 .schedule =
                                     [this](const vorn::cltpctxt& client) {
                                         scheduled = client.context();
                                         script.serve(client, "schedule", {});
                                     },
                                 .terminate = script.handler("terminate")}};
    double speed = 3500; ///< mm/s, 210 m/min
    iwebdrive::Server web{{.getSpeed = [this] { return speed; }, .getMove = [] { return true; }}};
    bool reelChange = false;
    idigin::Server reel{{.getState = [this] { return reelChange; }}};
};

/// The range of one preset dimension.
struct DeviceRange {
    double min, max;
};

/// `handlers` completed into a camera preset with the axes "Trav", "Trig", "Zoom" and "Iris", all ready, and no
/// flash: a range query logs "range_query" and gives each axis the range that `range` names for it.
inline icamprst::Server::Handlers fourAxisPreset(Script& script, std::function<DeviceRange(const vorn::Str&)> range,
                                                 icamprst::Server::Handlers handlers) {
    handlers.getPoslist = [] { return vorn::Mstr{"Trav", "Trig", "Zoom", "Iris"}; };
    handlers.getFlashlist = [] { return vorn::Mstr{}; };
    handlers.getReadylist = [] { return vorn::Mstr{"Trav", "Trig", "Zoom", "Iris"}; };
    handlers.range_query = [&script, range](const vorn::cltpctxt& client, const vorn::Out<vorn::Mrcrd>& axes,
                                            const vorn::Out<vorn::Mrcrd>&) {
        script.serve(client, "range_query", [axes, range] {
            for (auto row : *axes) {
                const DeviceRange r = range(row[ipreset::RangeDef::Dim]);
                row.set(ipreset::RangeDef::Min, r.min).set(ipreset::RangeDef::Max, r.max);
            }
        });
    };
    return handlers;
}

} // namespace test
