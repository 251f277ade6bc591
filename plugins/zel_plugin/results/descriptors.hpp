// What the classes that follow the inspection's results remember of a defect.
#pragma once

#include "ifaces/zel_ifc/izelresult.hpp"

#include <map>

/// A defect as one result reported it.
struct Sighting {
    std::int32_t format = 0;
    double magnitude = 0;
    vorn::Drect rect;
    vorn::Drect imgRect; ///< what the image shows
    vorn::image image;
    vorn::image thumbnail;
};

/// From a row of `izelresult::Defect`; without a thumbnail.
Sighting sightingOf(vorn::Mrcrd::ConstRow defect, std::int32_t format);

/// Where a defect was at one of its updates.
struct zeldefectupddscr {
    std::int32_t format = 0;
    vorn::Drect rect;
    std::int16_t defectClass = 0;
};

struct zeldefectdscr {
    enum class State { begun, updated, ended };

    /// Until the first update, `worst` and `last` have only the format and the rectangles of `sighting`.
    zeldefectdscr(std::int16_t defectClass, const Sighting& sighting);

    void update(const Sighting& sighting);
    /// The largest magnitude so far, and at least 0.
    double peak() const { return std::max({0.0, first.magnitude, worst.magnitude}); }

    /// Adds an update record. Their numbers start at 1 and are never used again.
    void setupddata(const zeldefectupddscr& record) { updates.emplace(++updateCount, record); }
    /// Drops the update records before `startFormat`; false if there were none.
    bool upddatachecklist(std::int32_t startFormat);

    State state = State::begun;
    std::int16_t defectClass;
    bool marked = false;  ///< belongs to a frozen list
    bool changed = false; ///< the panel has yet to be told
    Sighting first;
    Sighting worst; ///< the update with the largest magnitude
    Sighting last;
    std::int32_t updateCount = 0;
    std::map<std::int32_t, zeldefectupddscr> updates;
};
