/*
 * Turns the job tables into a linked model of print units, array instances and pattern instances,
 * and derives the location rows, the acquisition rows and the sensors' web states from it. startup
 * cuts the old links, then build creates the objects and only afterwards connects them to each
 * other and to the sensors. The locations that build writes into the monitors' data are what
 * webstate_update later uses to find the sensors behind a unit. A failed build ends in clear, so a
 * half-linked model does not remain.
 */
#include "plugins/pmmeas_plugin/automatic/pmamodel.hpp"

#include "plugins/pmmeas_plugin/automatic/records.hpp"
#include "plugins/pmmeas_plugin/tables.hpp"

#include <algorithm>

namespace pmmeas {
namespace {

namespace Instance = tables::PmArrayInstDef;
namespace Sensor = tables::PmSensorDef;
namespace GroupForm = tables::PmgrpPformDef;
namespace PrintForm = tables::PrintFormDef;

bool listed(const vorn::Mstr& list, const vorn::Str& name) {
    return std::find(list.begin(), list.end(), name) != list.end();
}

pmasenschn* sensorNamed(std::span<pmasenschn* const> sensors, const vorn::Str& name) {
    const auto found =
        std::find_if(sensors.begin(), sensors.end(), [&](const pmasenschn* s) { return s->name == name; });
    return found == sensors.end() ? nullptr : *found;
}

} // namespace

void pmamodel::clear() {
    // A sensor holds pointers to its arrays, so it has to let go of each one before the registry
    // destroys them.
    for (auto& [_, array] : arrays)
        if (array.sensor)
            array.sensor->arryinst_abandon(array);
    arrays.clear();
    patterns.clear();
    units.clear();
    pulist.clear();
    measloc = vorn::Mrcrd(records::measloc());
}

bool pmamodel::startup(const ModelConfig& config, std::span<pmasenschn* const> sensors,
                       std::span<MonitorChannel> monitors) {
    for (pmasenschn* sensor : sensors)
        sensor->arryinst_abandon_all();
    // The arrays hold pointers to patterns and units, and build destroys some units before it
    // replaces the arrays, so these links are dropped first.
    for (auto& [_, array] : arrays) {
        array.patterns.clear();
        array.units.clear();
        array.reset_dependants();
    }
    if (build(config, sensors, monitors))
        return true;
    // The build may have stopped after some arrays had joined their sensors, so the sensors let go
    // again before clear destroys the arrays.
    for (pmasenschn* sensor : sensors)
        sensor->arryinst_abandon_all();
    clear();
    return false;
}

bool pmamodel::build(const ModelConfig& config, std::span<pmasenschn* const> sensors,
                     std::span<MonitorChannel> monitors) {
    // Units that the new job still prints survive this step as the same objects, whereas arrays
    // and patterns are made anew.
    units_build(config.job);
    if (!arrays_build(config))
        return false;
    patterns.clear();
    auto built = pmapttnbuild_execute(config.job, config.roles);
    if (!built)
        return false;
    for (pmapttninst& p : *built)
        if (!patterns.create(vorn::Strpair(p.key), std::move(p)))
            return false;

    // The first half of a pattern's key is its array instance, which leads to the array that gets
    // the pointer.
    for (auto& [key, pattern] : patterns) {
        pmaarryinst* array = arrays.find(key.first);
        if (!array)
            break;
        array->patterns.push_back(&pattern);
    }
    for (auto& [name, unit] : units)
        for (auto& [_, array] : arrays)
            if (array.puassigned(name))
                array.units.push_back(&unit);
    for (auto row : config.job.instances) {
        pmaarryinst* array = arrays.find(row[Instance::PiId]);
        pmasenschn* sensor = sensorNamed(sensors, row[Instance::SensId]);
        if (!array || !sensor)
            break;
        if (sensor->arryinst_join(*array) < 0)
            return false;
    }
    // This reads the sensors' arrays and the arrays' units, so it has to follow the loops that
    // fill both.
    for (MonitorChannel& monitor : monitors)
        if (!locations_build(sensors, monitor))
            return false;

    // The unit names are complete before the arrays are refreshed with them, and the location rows
    // are written after each refresh so that they show the refreshed values.
    pulist.clear();
    for (const auto& [name, _] : units)
        pulist.push_back(name);
    measloc = vorn::Mrcrd(records::measloc());
    for (auto& [name, array] : arrays) {
        array.refresh(pulist);
        measloc.append()
            .set(records::MlocId, name)
            .set(records::Location, array.position)
            .set(records::LaneId, array.laneId)
            .set(records::Side, array.side)
            .set(records::Usage, array.usage)
            .set(records::Pulist, array.pulist)
            .set(records::AlignPu, array.alignPu);
    }
    return true;
}

void pmamodel::units_build(const JobTables& job) {
    // A print form counts only when some group form refers to it. A find without a match gives a
    // row number that is not below size(), which is how a miss is recognised throughout the model.
    const auto formed = [&](const vorn::Str& form) {
        return job.groupForms.find(GroupForm::PfId, form) < job.groupForms.size();
    };
    // Units without a used print form go first; the loop after this adds the missing ones and
    // leaves existing units as they are.
    units.destroyIf([&](const pmapunit& unit) {
        const size_t row = job.printForms.find(PrintForm::PuId, unit.name);
        return row >= job.printForms.size() || !formed(job.printForms.get(row, PrintForm::PfId));
    });
    for (auto row : job.printForms)
        if (formed(row[PrintForm::PfId]))
            units.findOrCreate(row[PrintForm::PuId], row[PrintForm::PuId]);
}

bool pmamodel::arrays_build(const ModelConfig& config) {
    arrays.clear();
    bool ok = true;
    for (auto row : config.job.instances) {
        const size_t sensorRow = config.sensors.find(Sensor::SensId, row[Instance::SensId]);
        pmaarryinst* array =
            sensorRow < config.sensors.size() ? arrays.create(row[Instance::PiId], row[Instance::PiId]) : nullptr;
        // Without a sensor row there is no array either, and one such instance makes the whole
        // build fail.
        if (!array) {
            ok = false;
            break;
        }
        array->config(row[Instance::Direction], config.sensors.get(sensorRow, Sensor::Revers), row[Instance::Position],
                      row[Instance::IllumId], row[Instance::Role], config.lanes, config.sheetW);
    }
    // The sides are widened as one set, not array by array. Writing them back by index works
    // because the registry is walked in the same order both times and is not changed in between.
    std::vector<int16_t> sides;
    for (const auto& [_, array] : arrays)
        sides.push_back(array.side);
    widen_single_edge(sides);
    size_t i = 0;
    for (auto& [_, array] : arrays)
        array.side = sides[i++];
    return ok;
}

bool pmamodel::locations_build(std::span<pmasenschn* const> sensors, MonitorChannel& monitor) {
    const pmapunit* unit = units.find(monitor.name);
    // A monitor whose print unit is not in the model is no failure; it simply gets no new
    // locations.
    if (!unit)
        return true;
    // A monitor that has not given its locations is treated as having none, so the first sensor
    // found downstream of it fails the build.
    const vorn::Mrcrd rows = monitor.loclist.value_or(vorn::Mrcrd(iwebmon2::rdfLocDef()));
    vorn::Mstr collected;
    for (pmasenschn* sensor : sensors) {
        // A sensor is downstream of the monitor when one of its arrays depends on the monitor's
        // side of the web, left for a negative side and right otherwise, and also has the
        // monitor's unit among its units.
        const bool downstream = std::any_of(sensor->arrays.begin(), sensor->arrays.end(), [&](const pmaarryinst* a) {
            const bool onSide = monitor.data->side < 0 ? a->dependsLeft() : a->dependsRight();
            return onSide && std::find(a->units.begin(), a->units.end(), unit) != a->units.end();
        });
        if (!downstream)
            continue;
        if (rows.find(iwebmon2::LocDef::Location, sensor->name) >= rows.size())
            return false;
        collected.push_back(sensor->name);
    }
    monitor.data->locations = collected;
    return true;
}

void pmamodel::webstate_update(int side, std::span<pmasenschn* const> sensors, std::span<const MonitorChannel> monitors,
                               double sheetH) {
    // The states are worked out afresh at each call. Passing a state on can only raise a sensor's
    // count or make its state worse, so without this reset an old disturbance would stay for good.
    for (pmasenschn* sensor : sensors)
        sensor->webstate(side) = {};
    for (auto& [name, unit] : units) {
        const WebState& state = unit.webstate(side);
        // A unit that no request is waiting for, or whose web is ready, holds no sensor back.
        if (unit.pending < 1 || state.state == WebState::Ready)
            continue;
        const auto monitor = std::find_if(monitors.begin(), monitors.end(), [&](const MonitorChannel& m) {
            return m.name == name && m.data->side == side;
        });
        if (monitor == monitors.end())
            continue;
        const vorn::Mrcrd rows = monitor->loclist.value_or(vorn::Mrcrd(iwebmon2::rdfLocDef()));
        for (pmasenschn* sensor : sensors) {
            if (!listed(monitor->data->locations, sensor->name))
                continue;
            const size_t row = rows.find(iwebmon2::LocDef::Location, sensor->name);
            // A location without a row counts as no travel, so only the unit's own count is passed
            // on.
            const double travel = row < rows.size() ? rows.get(row, iwebmon2::LocDef::TravelLen) : 0.0;
            webstate_pass_downstream(sensor->webstate(side), state, travel, sheetH);
        }
    }
}

vorn::Mrcrd pmamodel::acquire_rows() const {
    vorn::Mrcrd rows(records::acquire());
    for (const auto& [location, array] : arrays)
        for (const auto& [unit, object] : array.measobjs)
            if (!object.usage.empty())
                rows.append().set(records::MobjId, vorn::Strpair{location, unit}).set(records::UsgType, object.usage);
    return rows;
}

} // namespace pmmeas
