// Fuzzy membership functions: a polyline sampled once, so that evaluating it is a table lookup.
#pragma once

#include <array>
#include <cmath>
#include <vector>

namespace zel::tools::efuzzy {

struct Point {
    double x; ///< the property's value
    double y; ///< the degree of membership, 0 to 1
};

/// Points in order of increasing x.
using Shape = std::vector<Point>;

Shape leftShoulder(double a, double b);
Shape rightShoulder(double a, double b);
Shape triangle(double a, double b, double c);
Shape trapezoid(double a, double b, double c, double d);

class MembershipFunction {
public:
    /// Throws std::invalid_argument unless the points span a range in increasing order.
    explicit MembershipFunction(const Shape& points);

    /// NaN counts as below the range.
    double evaluate(double x) const {
        if (!(x > mMin))
            return mTable.front();
        return x >= mMax ? mTable.back() : mTable[std::lround((x - mMin) * mScale)];
    }

private:
    double mMin;
    double mMax;
    double mScale; ///< table steps per unit of x
    std::array<double, 256> mTable{};
};

} // namespace zel::tools::efuzzy
