#include "plugins/zel_plugin/marker/lanes.hpp"

Lanes lanesOf(const vorn::Drect& rect, const vorn::Drect& formatRect, int nofLanes) {
    const double width = formatRect.width() / nofLanes;
    const auto holds = [&](int lane, double x) {
        return formatRect.x0 + lane * width <= x && x < formatRect.x0 + (lane + 1) * width;
    };
    Lanes lanes;
    for (int lane = 0; lane < nofLanes; ++lane) {
        lanes[lane] = lanes.any() || holds(lane, rect.x0);
        if (holds(lane, rect.x1))
            break;
    }
    return lanes;
}

int defectVerifyOf(double defectLength, double formatHeight) {
    if (!(formatHeight > 0))
        return 1;
    return int(std::min<double>(defectLength / formatHeight + 1, std::numeric_limits<int16_t>::max()));
}

void LaneCounters::count(Lanes defective, int defectVerify) {
    for (int lane = 0; lane < maxLanes; ++lane) {
        int& counter = LaneOnCnt[lane];
        if (defective[lane] && counter < defectVerify)
            ++counter;
        else if (!defective[lane] && counter > 0)
            --counter;
    }
}

Lanes LaneCounters::wanted(Lanes on, int defectVerify) const {
    for (int lane = 0; lane < maxLanes; ++lane)
        on[lane] = on[lane] ? LaneOnCnt[lane] > 0 : LaneOnCnt[lane] >= defectVerify;
    return on;
}
