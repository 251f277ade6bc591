// The colour arithmetic of the measurement: sRGB means to CIE XYZ and L*a*b*, L*a*b* back to 8-bit sRGB for
// display, and the colour difference by CIE 1976, CMC(l:c) and CIEDE2000. The constants are the measurement's own
// short ones (pi 3.14159, the exponents 0.33333 and 0.41666, 0.1379), which the stored results were computed with.
#pragma once

#include "platform/vorn/values/basic.hpp"

namespace colmeas {

struct Lab {
    double L = 0, a = 0, b = 0;
    bool operator==(const Lab&) const = default;
};

struct Xyz {
    double X = 0, Y = 0, Z = 0;
};

/// The parametric factors: l, c and h of CIEDE2000; l and c of CMC(l:c), which ignores KH.
struct DeltaEFactors {
    double KL = 1, KC = 1, KH = 1;
};

enum class DeltaEMethod { None, Cie1976, Cmc, Ciede2000 };

/// XYZ (D65, Y of white 100) of an sRGB colour whose channels are 0 to 255.
Xyz rgbToXyz(double red, double green, double blue);
Lab xyzToLab(const Xyz& xyz);

/// Display colour of an L*a*b* colour: each channel truncated toward zero and limited to 0..255.
vorn::rgb24 labToRgb(const Lab& lab);
/// The two steps of `labToRgb`.
Xyz labToXyz(const Lab& lab);
vorn::rgb24 xyzToRgb(const Xyz& xyz);

/// The hue angle of (a*, b*) in degrees from 0 up to 360, 0 for a grey; the editor and the results show it.
double hueDegrees(double a, double b);

/// ΔE*ab, the distance in L*a*b*.
double deltaE1976(const Lab& actual, const Lab& nominal);
/// The terms of a CMC(l:c) difference, for the trace of the measurement.
struct CmcTerms {
    double nominalC = 0, dC = 0, dH = 0, SH = 0, SC = 0, SL = 0;
};
/// CMC(l:c) with the nominal colour as the standard; `terms`, when given, receives its terms.
double deltaECmc(const Lab& actual, const Lab& nominal, const DeltaEFactors& factors, CmcTerms* terms = nullptr);
double deltaE2000(const Lab& actual, const Lab& nominal, const DeltaEFactors& factors);
/// 0 for `DeltaEMethod::None`.
double deltaE(DeltaEMethod method, const Lab& actual, const Lab& nominal, const DeltaEFactors& factors);

} // namespace colmeas
