/*
 * Converts colours between gamma-coded RGB, XYZ and L*a*b* and measures the distance between two
 * L*a*b* colours. A measured mean runs through rgbToXyz() and xyzToLab(); for display the way back
 * is labToXyz() and xyzToRgb(), which ends in whole bytes and so loses precision. The functions
 * keep no state and can be called in whatever order. XYZ is on a scale where white has Y 100,
 * while gammaByte() works on 0 to 1, and hue angles inside the difference formulas are radians.
 */
#include "plugins/colmeas_plugin/colour/colour_math.hpp"

#include <algorithm>
#include <cmath>

namespace colmeas {

namespace {

constexpr double pi = 3.14159;
constexpr double twoPi = 6.28318;

constexpr double radians(double degrees) {
    return degrees * pi / 180.0;
}

double square(double v) {
    return v * v;
}

/// The angle of (a, b) from 0 up to 2π.
double hueAngle(double a, double b) {
    const double h = std::atan2(b, a);
    return h < 0 ? h + twoPi : h;
}

// The straight line for small t meets the power curve near t = 0.008856, where both give about
// 0.2069; it also keeps a zero or negative t away from pow().
double labF(double t) {
    return t > 0.008856 ? std::pow(t, 0.33333) : 7.787 * t + 16.0 / 116.0;
}

double labFInverse(double f) {
    const double cube = f * f * f;
    return cube > 0.008856 ? cube : (f - 0.1379) / 7.787;
}

double linear(double channel) {
    const double c = channel / 255.0;
    return (c > 0.04045 ? std::pow((c + 0.055) / 1.055, 2.4) : c / 12.92) * 100.0;
}

// Takes a channel on the scale 0 to 1: 0.5 becomes 187.5 and is cut to 187, not rounded to 188.
// The clamp must precede the cast, since converting a double outside the range of the byte is
// undefined.
uint8_t gammaByte(double c) {
    c = c > 0.0031308 ? 1.055 * std::pow(c, 0.41666) - 0.055 : 12.92 * c;
    const double truncated = std::trunc(c * 255.0);
    return uint8_t(std::clamp(truncated, 0.0, 255.0));
}

} // namespace

Xyz rgbToXyz(double red, double green, double blue) {
    const double r = linear(red), g = linear(green), b = linear(blue);
    return {0.4124 * r + 0.3576 * g + 0.1805 * b, 0.2126 * r + 0.7152 * g + 0.0722 * b,
            0.0193 * r + 0.1192 * g + 0.9505 * b};
}

Lab xyzToLab(const Xyz& xyz) {
    const double fx = labF(xyz.X / 95.047), fy = labF(xyz.Y / 100.0), fz = labF(xyz.Z / 108.883);
    return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

Xyz labToXyz(const Lab& lab) {
    const double fy = (lab.L + 16.0) / 116.0;
    const double fx = lab.a / 500.0 + fy;
    const double fz = lab.b / -200.0 + fy;
    return {labFInverse(fx) * 95.047, labFInverse(fy) * 100.0, labFInverse(fz) * 108.883};
}

vorn::rgb24 labToRgb(const Lab& lab) {
    return xyzToRgb(labToXyz(lab));
}

vorn::rgb24 xyzToRgb(const Xyz& xyz) {
    const double x = xyz.X / 100.0, y = xyz.Y / 100.0, z = xyz.Z / 100.0;
    const double r = 3.2406 * x - 1.5372 * y - 0.4986 * z;
    const double g = -0.9689 * x + 1.8758 * y + 0.0415 * z;
    const double b = 0.0557 * x - 0.204 * y + 1.057 * z;
    return vorn::rgb(gammaByte(r), gammaByte(g), gammaByte(b));
}

double hueDegrees(double a, double b) {
    if (a == 0 && b == 0)
        return 0;
    // The angle within its quadrant, which the signs of a and b then place: (-1, 1) gives 45 and
    // so 135, (1, -1) gives 45 and so 315. With a = 0 the division is avoided and t is 90.
    const double t = (a == 0 ? 1.570795 : std::abs(std::atan(b / a))) * 180.0 / pi;
    if (b >= 0)
        return a >= 0 ? t : 180 - t;
    return a >= 0 ? 360 - t : 180 + t;
}

double deltaE1976(const Lab& actual, const Lab& nominal) {
    return std::sqrt(square(actual.L - nominal.L) + square(actual.a - nominal.a) + square(actual.b - nominal.b));
}

double deltaECmc(const Lab& actual, const Lab& nominal, const DeltaEFactors& factors, CmcTerms* terms) {
    const double c1 = std::hypot(actual.a, actual.b);
    const double c2 = std::hypot(nominal.a, nominal.b);
    const double dC = c2 - c1;
    // What the chroma difference leaves of the a*b* distance is the hue part; abs() keeps a
    // rounding error just below zero from making the root NaN.
    const double dH = std::sqrt(std::abs(square(nominal.a - actual.a) + square(nominal.b - actual.b) - square(dC)));
    const double sl = nominal.L < 16 ? 0.511 : 0.040975 * nominal.L / (1 + 0.01765 * nominal.L);
    const double sc = 0.0638 * c2 / (1 + 0.0131 * c2) + 0.638;
    const double f = square(c2) / std::sqrt(square(square(c2)) + 1900);
    const double a2 = nominal.a == 0 ? 0.00001 : nominal.a;
    const double h = hueAngle(a2, nominal.b);
    const double degrees = h * 180.0 / pi;
    const double t = degrees >= 164 && degrees <= 345 ? 0.56 + std::abs(0.2 * std::cos(h + radians(168)))
                                                      : 0.36 + std::abs(0.4 * std::cos(h + radians(35)));
    const double sh = sc * (f * t + 1 - f);
    if (terms)
        *terms = {c2, dC, dH, sh, sc, sl};
    return std::sqrt(square((nominal.L - actual.L) / (factors.KL * sl)) + square(dC / (factors.KC * sc)) +
                     square(dH / sh));
}

double deltaE2000(const Lab& actual, const Lab& nominal, const DeltaEFactors& factors) {
    constexpr double pow25to7 = 6103515625.0;
    const double a1 = actual.a == 0 ? 0.00001 : actual.a;
    const double a2 = nominal.a == 0 ? 0.00001 : nominal.a;
    const double b1 = actual.b, b2 = nominal.b;
    const double meanC = (std::hypot(a1, b1) + std::hypot(a2, b2)) / 2;
    const double meanC7 = std::pow(meanC, 7);
    // g goes from 0.5 near grey toward 0 at high chroma, so a* is stretched by up to 1.5 for weak
    // colours.
    const double g = 0.5 * (1 - std::sqrt(meanC7 / (meanC7 + pow25to7)));
    const double a1p = (1 + g) * a1, a2p = (1 + g) * a2;
    const double c1p = std::hypot(a1p, b1), c2p = std::hypot(a2p, b2);
    const double h1p = hueAngle(a1p, b1), h2p = hueAngle(a2p, b2);

    const double dLp = actual.L - nominal.L;
    const double dCp = c1p - c2p;
    double dhp = h1p - h2p;
    // The shorter way round the hue circle: 20° against 350° differs by -330°, which becomes 30°.
    if (std::abs(dhp) > pi)
        dhp += h2p < h1p ? -twoPi : twoPi;
    const double dHp = 2 * std::sqrt(c1p * c2p) * std::sin(dhp / 2);

    const double meanLp = (actual.L + nominal.L) / 2;
    const double meanCp = (c1p + c2p) / 2;
    double meanHp = (h1p + h2p) / 2;
    // The mean has to lie on that shorter arc too: for 20° and 350° the plain mean is 185°, but
    // the sum 370° less 360° halves to 5°.
    if (std::abs(h1p - h2p) > pi)
        meanHp = h1p + h2p < twoPi ? (h1p + h2p + twoPi) / 2 : (h1p + h2p - twoPi) / 2;

    const double t = 1 - 0.17 * std::cos(meanHp - radians(30)) + 0.24 * std::cos(2 * meanHp) +
                     0.32 * std::cos(3 * meanHp + radians(6)) - 0.20 * std::cos(4 * meanHp - radians(63));
    const double dTheta = radians(30) * std::exp(-square((meanHp - radians(275)) / radians(25)));
    const double meanCp7 = std::pow(meanCp, 7);
    const double rc = 2 * std::sqrt(meanCp7 / (meanCp7 + pow25to7));
    // Couples the chroma and hue terms around a mean hue of 275°; far from it dTheta fades out and
    // the mixed term nearly vanishes.
    const double rt = -std::sin(2 * dTheta) * rc;
    const double sl = 1 + 0.015 * square(meanLp - 50) / std::sqrt(20 + square(meanLp - 50));
    const double sc = 1 + 0.045 * meanCp;
    const double sh = 1 + 0.015 * meanCp * t;
    const double tl = dLp / (factors.KL * sl), tc = dCp / (factors.KC * sc), th = dHp / (factors.KH * sh);
    return std::sqrt(tl * tl + tc * tc + th * th + rt * tc * th);
}

// The argument order matters for CMC, whose weights come from the nominal colour alone. CIE 1976
// takes no factors.
double deltaE(DeltaEMethod method, const Lab& actual, const Lab& nominal, const DeltaEFactors& factors) {
    switch (method) {
    case DeltaEMethod::Cie1976: return deltaE1976(actual, nominal);
    case DeltaEMethod::Cmc: return deltaECmc(actual, nominal, factors);
    case DeltaEMethod::Ciede2000: return deltaE2000(actual, nominal, factors);
    case DeltaEMethod::None: break;
    }
    return 0.0;
}

} // namespace colmeas
