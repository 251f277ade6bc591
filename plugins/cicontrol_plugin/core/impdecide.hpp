// One step of the impression procedure of one print-unit side: whether it is decided, what it found, and how far the
// anilox roller and the print cylinder move next.
#pragma once

#include "ifaces/cicontrol_ifc/iciimpeval.hpp"

#include <cstdint>

namespace cicontrol {

/// The procedure's states, as the protocol names them.
enum ImpState : std::int16_t {
    impIdle = 0,
    impPrintEstablish = 1,
    impAniloxOverpress = 2,
    impPrintcylOverpress = 3,
    impAniloxCurve = 4,
    impPrintcylCurve = 5,
    impFail = 6,
};
const char* impStateName(std::int16_t state);

/// The motor steps of one print form (µm of motor travel).
struct ImpForm {
    double PRW = 0;       ///< extra anilox travel after the anilox curve point
    double PDZ = 0;       ///< extra print-cylinder travel after the print-cylinder curve point
    double AniloxFwd = 0; ///< forward and backward step of the anilox roller
    double AniloxRev = 0;
    double PrintcylFwd = 0; ///< and of the print cylinder
    double PrintcylRev = 0;
};

/// The limits of the decisions. Coverages are fractions of the mark; thresholds are relative.
struct ImpLimits {
    bool Simul = false; ///< curve points are taken as found
    double AniloxOffs = 0;
    double PrintcylOffs = 0;
    double StddevMax = 0;
    double StddevThrshld1 = 0;
    double StddevThrshld2 = 0;
    double StddevThrshld3 = 0;
    double CovrgNomHt1 = 0;
    double CovrgNomHt2 = 0;
    double CovrgThrshld1 = 0;
    double SuccTotalMin = 0;
    std::int16_t EstablishMax = 1;
    std::int16_t OverpressMax = 1;
    std::int16_t CurveMin = 0;
    std::int16_t CurveMax = 1;
};

/// The evaluation of `step` in its state; states 0 and 6 give nothing to do.
iciimpeval::Result impDecide(const ImpForm& form, const ImpLimits& limits, const iciimpeval::Step& step);

} // namespace cicontrol
