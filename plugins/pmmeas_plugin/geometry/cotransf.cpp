/*
 * Fits in closed form: both point sets are moved to their means and freed of their pixel aspect,
 * then sums of dot and cross products give the matrix. The means are kept as origins, so the
 * matrix itself carries no shift.
 */
#include "plugins/pmmeas_plugin/geometry/cotransf.hpp"

#include <cmath>

namespace pmmeas {

double cotransf::config(int sign, std::span<const vorn::Dpnt> a, vorn::Dpnt aScale, std::span<const vorn::Dpnt> b,
                        vorn::Dpnt bScale) {
    const double sA = std::sqrt(aScale.x * aScale.y);
    const double sB = std::sqrt(bScale.x * bScale.y);
    if (sA == 0 || sB == 0 || std::isnan(sA) || std::isnan(sB))
        return 0;
    const double nax = aScale.x / sA, nay = aScale.y / sA;
    const double nbx = bScale.x / sB, nby = bScale.y / sB;

    // With no points both origins become NaN, and the result is 0.
    const auto n = double(a.size());
    vorn::Dpnt meanA, meanB;
    for (size_t i = 0; i < a.size(); ++i) {
        meanA = meanA + a[i];
        meanB = meanB + b[i];
    }
    fromOrigin = {meanA.x / n, meanA.y / n};
    toOrigin = {meanB.x / n, meanB.y / n};

    double saa = 0, sab = 0, sc = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const vorn::Dpnt pa{(a[i].x - fromOrigin.x) * nax, (a[i].y - fromOrigin.y) * nay};
        const vorn::Dpnt pb{(b[i].x - toOrigin.x) * nbx, (b[i].y - toOrigin.y) * nby};
        saa += pa.x * pa.x + pa.y * pa.y;
        sab += pa.x * pb.x + pa.y * pb.y;
        sc += pb.y * pa.x - pb.x * pa.y;
    }
    if (saa == 0)
        return 0;
    // p and q are the scaled cosine and sine. With square pixels, mapping (0, 0), (2, 0) onto (0,
    // 0), (0, 4) gives saa 2, sab 0 and sc 4, so p is 0, q is 2 and the returned scale is 2.
    const double p = sab / saa;
    const double q = sc / saa;
    m00 = nax * p / nbx;
    m01 = -sign * q * nay / nbx;
    m10 = nax * q / nby;
    m11 = sign * p * nay / nby;
    return std::sqrt(p * p + q * q);
}

std::optional<cotransf> cotransf::inverse() const {
    const double det = m00 * m11 - m01 * m10;
    if (det == 0)
        return std::nullopt;
    // The origins swap roles, because exec subtracts one before the matrix and adds the other
    // after it.
    return cotransf{m11 / det, -m01 / det, -m10 / det, m00 / det, toOrigin, fromOrigin};
}

} // namespace pmmeas
