/*
 * Builds polylines for common fuzzy shapes and samples a polyline into the table that evaluation
 * reads. The constructor checks the points and then walks samples and segments forward together,
 * so the points must be sorted by x.
 */
#include "zel/src/tools/efuzzy.hpp"

#include <stdexcept>
#include <string>

namespace zel::tools::efuzzy {
namespace {

void require(bool condition, const char* problem) {
    if (!condition)
        throw std::invalid_argument(std::string("MembershipFunction() error: ") + problem);
}

} // namespace

Shape leftShoulder(double a, double b) {
    return {{a, 1}, {b, 0}};
}

Shape rightShoulder(double a, double b) {
    return {{a, 0}, {b, 1}};
}

Shape triangle(double a, double b, double c) {
    return {{a, 0}, {b, 1}, {c, 0}};
}

Shape trapezoid(double a, double b, double c, double d) {
    return {{a, 0}, {b, 1}, {c, 1}, {d, 0}};
}

MembershipFunction::MembershipFunction(const Shape& points) {
    require(!points.empty(), "points.size()==0");
    require(points.size() > 1, "points.size()==1 not supported.");
    mMin = points.front().x;
    mMax = points.back().x;
    const size_t last = mTable.size() - 1;
    // 256 entries make 255 steps: a range of 0 to 10 gives 25.5 steps per unit. An empty range
    // gives infinity, which the next check rejects.
    mScale = static_cast<double>(last) / (mMax - mMin);
    require(std::isnormal(mScale), "mRange == 0.");

    mTable.front() = points.front().y;
    auto end = points.begin() + 1;
    for (size_t i = 1; i < last; ++i) {
        const double x = static_cast<double>(i) / mScale + mMin;
        while (x > end->x)
            require(++end != points.end(), "dereference past-the-end.");
        const Point& start = *(end - 1);
        // For triangle(0, 5, 10), entry 51 lies at x = 2 and gets 0 + 2 * 1 / 5 = 0.4.
        mTable[i] = start.y + (x - start.x) * (end->y - start.y) / (end->x - start.x);
    }
    mTable.back() = end->y;
}

} // namespace zel::tools::efuzzy
