// One session of the job-data tool: the values being edited, what decides how they are written, and the choices that
// its lists offer.
#pragma once

#include "platform/vorn/objects/objctreg.hpp"
#include "platform/vorn/panel/elements.hpp"
#include "plugins/jobman_plugin/frame/editproc.hpp"
#include "plugins/jobman_plugin/items/camdscr.hpp"
#include "plugins/jobman_plugin/items/camlstdscr.hpp"
#include "plugins/jobman_plugin/items/mattypdscr.hpp"

#include <array>

struct etjobproc : edit::editproc {
    using Str = vorn::Str;

    /// Lengths in mm, unit lengths in µm.
    struct Values {
        double formatLength = 0;
        double formatWidth = 0;
        double markX = 0; ///< the mark's position from the format's edges, as the panel shows it
        double markY = 0;
        double prodOffset = 0; ///< the magnitude of `ProdOffsX`
        double gate = 0;
        bool reverse = false; ///< at most one of the two print sides
        bool front = false;
        bool os = true; ///< the side from which the product offset is measured; exactly one of the two
        bool gs = false;
        std::int16_t xRepeat = 0;
        std::int16_t yRepeat = 0;
        bool AMRDir = false;
        std::array<std::int32_t, 5> units{};
        bool af = false;
        bool be = true;
        bool savedAf = false; ///< the direction kept while the AMR mark is off
        bool savedBe = true;
        bool amr = false; ///< the mark type: at most one of the two switches
        bool sick = false;
        Str ProdSideAss;
        Str Cam1Side;
        Str Cam2Side;
        Str SId;
        Str MatTyp;
        Str MarkTyp;
        Str refCam; ///< the camera that the mark sensor works with
        double RefPosX = 0;
        double RefPosY = 0;
        bool operator==(const Values&) const = default;
    };
    Values current;
    Values saved; ///< refreshed after each write; nothing compares with it

    // Which tables the next write inserts, because the last read found no row.
    bool insertProduct = true;
    bool insertPrint = true;
    bool insertRef = true;
    bool insertAttr = true;
    bool unitsEmpty = true; ///< the job's `SensMarkDscr`
    bool takeMachineTrigger =
        true;                      ///< the job's `TriggerCtrl` was empty: the next write starts from the machine's rows
    bool defaultUnitsEmpty = true; ///< the selection archive's `SensMarkDscr`
    bool recomputeTrigger = false; ///< the format length or mark Y changed: the next write computes the trigger offsets
    double gateDefault = 0;

    // Texts of fixed roles, from the tool's lists.
    std::array<Str, 4> sensors;   ///< S0 to S3
    std::array<Str, 2> cameras;   ///< C0, C1; C0 is the default reference camera
    std::array<Str, 3> markTypes; ///< none, AMR, SICK
    std::array<Str, 3> sides;     ///< none, front, reverse
    Str defaultSens;
    bool secondSens = false;
    bool secondPair = false; ///< the machine has the combined sensor type

    // The rows as read last, into which the write puts its columns.
    vorn::Mrcrd printRows;
    vorn::Mrcrd triggerRows;
    vorn::Mrcrd machineTriggerRows;
    vorn::Mrcrd cameraRows;
    vorn::Mrcrd displayRows; ///< of `CoTransf`
    vorn::Mrcrd distanceRows;

    vorn::objctreg<Str, camlstdscr> cameraItems;
    vorn::objctreg<Str, mattypdscr> materialItems;
    vorn::objctreg<Str, camdscr> cam1Sides;
    vorn::objctreg<Str, camdscr> cam2Sides;

    /// Selects the item of that key and takes it as the value; a name that the list lacks selects none and keeps the
    /// value.
    template <class Item>
    static void select(vorn::objctreg<Str, Item>& items, const Str& name, Str& value) {
        for (auto& [key, item] : items)
            item.selected = false;
        if (Item* item = items.find(name)) {
            item->selected = true;
            value = name;
        }
    }

    /// One row per asked name; the items fill them in registry order, the last row taking any beyond.
    template <class Item>
    static int stateRows(const vorn::objctreg<Str, Item>& items, const vorn::Mstr& asked, vorn::Mrcrd& rows);

    /// The asked names, with 1 for the reference camera; while a mark type is on and there is no second sensor, every
    /// camera after the first is 2, one that may not be chosen.
    int camselect_state_query(const vorn::Mstr& asked, vorn::Mrcrd& rows) const;
};

template <class Item>
int etjobproc::stateRows(const vorn::objctreg<Str, Item>& items, const vorn::Mstr& asked, vorn::Mrcrd& rows) {
    if (!rows.resize(asked.size()))
        return -1;
    std::size_t row = 0;
    for (const auto& [key, item] : items) {
        if (rows.empty())
            break;
        rows[row].set(vorn::ItemName, key).set(vorn::ItemState, std::int16_t(item.selected));
        if (row + 1 < rows.size())
            ++row;
    }
    return 0;
}

inline int etjobproc::camselect_state_query(const vorn::Mstr& asked, vorn::Mrcrd& rows) const {
    if (!rows.resize(asked.size()))
        return -1;
    const bool locked = (current.amr || current.sick) && !secondSens;
    for (std::size_t row = 0; row < asked.size(); ++row) {
        const std::int16_t state = locked && row > 0 ? 2 : asked[row] == current.refCam ? 1 : 0;
        rows[row].set(vorn::ItemName, asked[row]).set(vorn::ItemState, state);
    }
    return 0;
}
