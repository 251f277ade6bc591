// What the automatic measurement keeps of one mark sensor: the result record that the sensor fills, the arrays that
// it measures in their order across the web, how it is mounted, what it is doing, its learnt deviation and the web
// state downstream of the print units at its place.
#pragma once

#include "plugins/pmmeas_plugin/automatic/measuring_window.hpp"
#include "plugins/pmmeas_plugin/automatic/pmaarryinst.hpp"

#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "ifaces/pmmeas_ifc/ipmsens.hpp"

namespace pmmeas {

struct pmasenschn {
    enum Operation : int16_t { Idle = 0, Presetting = 1, Measuring = 3, Restoring = 4 };

    vorn::Str name;         ///< of its channel
    ipmsens::Result result; ///< registered at the sensor
    std::vector<pmaarryinst*> arrays;
    pmaarryinst* current = nullptr;
    SensorMounting mounting;
    int16_t operation = Idle;
    SensorDeviation deviation;
    WebState left, right;

    WebState& webstate(int side) { return side < 0 ? left : right; }

    /// Inserted by lane centre, then by position along the web; -1 when it is joined already.
    int arryinst_join(pmaarryinst& array);
    void arryinst_abandon(pmaarryinst& array);
    /// Leaves every array without sensor.
    void arryinst_abandon_all();
    void scheduler_reset();
    /// Chooses the next array that has a pattern to measure, trying the readier web side first; whether there is one.
    bool scheduler_next(const UnitLookup& units);
};

/// What the automatic measurement keeps of one web monitor's channel, which is named by its print unit.
struct pmawmonchn {
    int side = -1;           ///< -1 the left monitor, +1 the right one
    iwebmon2::Status status; ///< registered at the monitor
    vorn::Mrcrd queryRows{iwebmon2::rdfLocState()};
    vorn::Mstr locations; ///< the sensors downstream of the unit
    vorn::Mstr attached;  ///< the locations attached at the monitor

    void clear() {
        queryRows.clear();
        locations.clear();
        attached.clear();
    }
};

} // namespace pmmeas
