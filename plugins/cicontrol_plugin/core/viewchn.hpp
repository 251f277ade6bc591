// What the views and controllers keep of each print-unit controller, motor and web monitor that they watch: a copy of
// what the server last reported, and whether something that the owner shows has changed (true).
#pragma once

#include "ifaces/cicontrol_ifc/iciunit.hpp"
#include "ifaces/machine_ifc/iwebmon2.hpp"
#include "platform/vorn/values/basic.hpp"
#include "platform/vorn/values/record.hpp"

#include <array>
#include <cstdint>
#include <map>

namespace cicontrol {

/// The functions' states of one unit, as the state view shows them.
struct cistatechn {
    vorn::Mrcrd state{iciunit::rdfStateData()};
    vorn::Mrcrd fctstate{iciunit::rdfFctStateData()};
    vorn::Mrcrd enable{iciunit::rdfEnableData()};
    bool reference = false; ///< the unit is the register reference
    bool inView = false;

    /// The copy is replaced when a watched function has no row in it or another value.
    bool onState(const vorn::Mstr& watched, const vorn::Mrcrd& rows);
    bool onFctState(const vorn::Mstr& watched, const vorn::Mrcrd& rows);
    bool onEnable(const vorn::Mstr& watched, const vorn::Mrcrd& rows);

    struct Data {
        std::int16_t state = 0, substate = 0;
        bool enable = false;
    };
    /// All zero for a function that the unit does not report.
    Data getData(const vorn::Str& fctId) const;
    void clear();
};

/// The register values of one unit as the register view shows them: side, length, width, skew.
struct ciregchn {
    enum Validity : std::int16_t { None = 0, Failed = 1, Valid = 2 };
    struct Mark {
        iciunit::RegValues block{};
        bool received = false;
    };
    struct Entry {
        std::int16_t state = 0;
        double nominal = 0;
        double actual = 0;
        std::int16_t validity = None;
    };

    vorn::Str firstName, secondName;
    Mark first, second;
    std::array<Entry, 4> entries{};
    bool inView = false;

    bool onopen(const vorn::Mrcrd& states, const vorn::Str& first, const vorn::Str& second, const vorn::Dpair& posNom,
                const vorn::Dpair& defNom);
    /// Any change of a stored state counts; a function that is no longer available loses its values.
    bool onState(const vorn::Mrcrd& states);
    void onNomval(const vorn::Dpair& posNom, const vorn::Dpair& defNom);
    /// The actual values, computed as the controller does, once both marks have come.
    bool onMeasval(const iciunit::Measure& measure);
    bool isdown() const;
    void clear() { *this = {}; }
};

/// One lane of an impression view: 0 no measurement, 1 measured without success, 2 valid.
struct ciimplane {
    std::int16_t state = 0;
    double stddev = 0, coverage1 = 0, coverage2 = 0;

    bool actval_update(const iciimpeval::ImpValues& block);
};

/// The impression lanes of one unit; a unit whose impression function is not available has none.
struct ciimpchn {
    std::map<vorn::Str, ciimplane> lanes; ///< by LaneId
    vorn::Mrcrd measloc{iciunit::rdfMeaslocData()};
    std::int16_t impState = 0;
    bool inView = false;

    void onopen(const vorn::Mrcrd& states, const vorn::Mrcrd& impRef, const vorn::Mrcrd& measloc);
    /// Lanes are made when the function becomes available and dropped when it is no longer.
    bool onState(const vorn::Mrcrd& states);
    bool onFctState(const vorn::Mrcrd& fctstates);
    bool onMeasval(const iciunit::Measure& measure);
    ciimplane* find_lane(const vorn::Str& mlocId);
    void onImpRef(const vorn::Mrcrd&) {}
    void clear();

private:
    void makeLanes();
};

/// The position of the one device that an adjustment controller watches.
struct ciadjchn {
    vorn::Mrcrd adjust{iciunit::rdfAdjustData()};
    bool valid = false;
    double last = 0;

    void onopen(const vorn::Mrcrd& rows, const vorn::Str& devId);
    /// A change only when the position differs from both the copy and the last one reported.
    bool onAdjust(const vorn::Mrcrd& rows, const vorn::Str& devId);
    void onclose();
};

/// An impression motor as its view shows it (motor units).
struct ciimotchn {
    double start = 0, current = 0, travel = 0;
};

/// A web monitor of the web view.
struct ciwebmonchn {
    iwebmon2::Status status; ///< the location and state that the monitor writes before each cbState
    vorn::Mrcrd queryBuf{iwebmon2::rdfLocState()};
    void clear() { queryBuf = vorn::Mrcrd(iwebmon2::rdfLocState()); }
};

/// A unit of the capture controller.
struct cicaptchn {
    bool ready = false; ///< to capture
};

} // namespace cicontrol
