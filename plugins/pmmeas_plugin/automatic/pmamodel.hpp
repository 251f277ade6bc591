// The measurement model of the automatic measurement: the print units, array instances and pattern instances of the
// current job, linked to each other and to the sensors and web monitors, as the job tables describe them.
#pragma once

#include "plugins/pmmeas_plugin/automatic/pmapttnbuild.hpp"
#include "plugins/pmmeas_plugin/automatic/pmasenschn.hpp"

#include <span>

namespace pmmeas {

struct ModelConfig {
    JobTables job;
    vorn::Mrcrd sensors; ///< PmSensorDef
    vorn::Mrcrd lanes;   ///< LanePartDef
    double sheetW = 0;   ///< mm
    double sheetH = 0;   ///< mm
    Roles roles;
};

/// A web monitor's channel as the model sees it.
struct MonitorChannel {
    vorn::Str name; ///< the print unit
    pmawmonchn* data = nullptr;
    std::optional<vorn::Mrcrd> loclist; ///< the monitor's locations (LocDef); none when it has not said
};

class pmamodel {
public:
    /// Builds the model anew; false when that fails, which leaves it empty. `sensors` and `monitors` are the channels
    /// in channel order, the left monitor's before the right one's.
    bool startup(const ModelConfig& config, std::span<pmasenschn* const> sensors, std::span<MonitorChannel> monitors);
    void clear();

    pmapunit* unit(const vorn::Str& name) { return units.find(name); }
    UnitLookup lookup() {
        return [this](const vorn::Str& name) { return units.find(name); };
    }

    /// The web states that the print units pass on to the sensors downstream of them, on one side.
    void webstate_update(int side, std::span<pmasenschn* const> sensors, std::span<const MonitorChannel> monitors,
                         double sheetH);
    /// One row for each measurement object that some request uses.
    vorn::Mrcrd acquire_rows() const;

    vorn::objctreg<vorn::Str, pmapunit> units;
    vorn::objctreg<vorn::Str, pmaarryinst> arrays;
    vorn::objctreg<vorn::Strpair, pmapttninst> patterns;
    vorn::Mstr pulist;
    vorn::Mrcrd measloc;

private:
    bool build(const ModelConfig& config, std::span<pmasenschn* const> sensors, std::span<MonitorChannel> monitors);
    void units_build(const JobTables& job);
    bool arrays_build(const ModelConfig& config);
    bool locations_build(std::span<pmasenschn* const> sensors, MonitorChannel& monitor);
};

} // namespace pmmeas
