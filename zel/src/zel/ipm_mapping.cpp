/*
 * Turns a list of column-to-position points into one range per channel, and converts such points
 * from and to a record. computeIpmInfo opens an IpmInfo at a channel's first point, lets update
 * widen it with the later ones, and then compares neighbours to set their overlaps. The search
 * range and the brutto and netto ends are not stored but worked out from these values on each
 * call, so they are final only once both passes are done.
 */
#include "zel/src/zel/ipm_mapping.hpp"

#include "platform/vorn/values/basic.hpp"
#include "zel/src/tools/log.hpp"

#include <algorithm>
#include <cmath>
#include <ostream>

namespace zel {
namespace {

constexpr double minSearchRange = 10.0; // mm

// Stores a negative overlap by its size after a warning, so -5 becomes 5. computeIpmInfo cuts a
// gap to 0 beforehand and so does not get here with a negative value.
double checkedOverlap(const char* setter, const std::string& ipm, double overlap) {
    ZEL_LOG(DEBUG2) << "IpmInfo::" << setter << "(" << overlap << ") ipm=" << ipm;
    if (overlap < 0)
        ZEL_LOG(WARNING) << "IpmInfo::" << setter << "() negative!";
    return std::abs(overlap);
}

} // namespace

std::ostream& operator<<(std::ostream& os, const IpmMapping& point) {
    return os << "IpmMapping(ipm=" << point.IpmId << " toolx=" << point.ToolX << " camx=" << point.CamX << ")";
}

std::vector<IpmMapping> mapping_from_mrcrd(const vorn::Mrcrd& record) {
    std::vector<IpmMapping> points;
    points.reserve(record.size());
    for (size_t row = 0; row < record.size(); ++row)
        points.push_back({record.get<std::string>(row, "IpmId"), record.get<int16_t>(row, "CamX"),
                          record.get<double>(row, "ToolX")});
    return points;
}

vorn::Mrcrd mapping_to_mrcrd(const std::vector<IpmMapping>& points) {
    vorn::Mrcrd record(vorn::Rcrddscr("IpmId:string,CamX:int16,ToolX:double"), points.size());
    for (size_t row = 0; row < points.size(); ++row) {
        record.set(row, "IpmId", points[row].IpmId);
        // The record holds the column as int16, so a column comes back unchanged only within
        // -32768 to 32767.
        record.set(row, "CamX", static_cast<int16_t>(points[row].CamX));
        record.set(row, "ToolX", points[row].ToolX);
    }
    return record;
}

IpmInfo::IpmInfo(std::string name, double toolX, int32_t camX)
    : mIpmId(std::move(name)), mToolLeft(toolX), mToolRight(toolX), mCamLeft(camX), mCamRight(camX) {}

void IpmInfo::update(const std::string& name, double toolX, int32_t camX) {
    if (name != mIpmId) {
        ZEL_LOG(ERROR) << "IpmInfo.update() ipm mismatch!";
        return;
    }
    // A point moves an end only if it lies beyond it in both position and column. One whose
    // position is inside the range changes nothing.
    if (toolX < mToolLeft && camX < mCamLeft) {
        mToolLeft = toolX;
        mCamLeft = camX;
    } else if (toolX > mToolRight && camX > mCamRight) {
        mToolRight = toolX;
        mCamRight = camX;
    } else if (toolX < mToolLeft || toolX > mToolRight) {
        ZEL_LOG(WARNING) << "IpmInfo.update() mapping is not strictly increasing!";
    }
    // The count takes in both end columns: columns 0 to 999 over 125 mm give 125 / 1000 = 0.125
    // mm. It is at least 1, so the division is defined.
    mPixelWidth = (mToolRight - mToolLeft) / pixelCount();
}

void IpmInfo::setLeftOverlap(double overlap) {
    mLeftOverlap = checkedOverlap("setLeftOverlap", mIpmId, overlap);
}

void IpmInfo::setRightOverlap(double overlap) {
    mRightOverlap = checkedOverlap("setRightOverlap", mIpmId, overlap);
}

// An outer channel has an overlap of 0 on one side and therefore goes by the other. Rounding down
// comes after the minimum, so the result can fall just below 10 mm: pixels of 0.3 mm give 9.9. A
// pixel width of 0 makes the result NaN.
double IpmInfo::searchRangeX() const {
    const auto [smaller, larger] = std::minmax(mLeftOverlap, mRightOverlap);
    const double range = std::max(0.5 * (smaller > 0 ? smaller : larger), minSearchRange);
    return range - std::fmod(range, mPixelWidth);
}

// Netto starts one search range further in than brutto. With an overlap of 30 and a search range
// of 14.9, brutto starts 15 - 14.9 = 0.1 mm in and netto 15 mm; with 8 and 10, brutto starts 0 mm
// in and netto 10 mm.
double IpmInfo::toolLeft(bool brutto) const {
    const double half = 0.5 * mLeftOverlap;
    return mToolLeft + (brutto ? std::max(0.0, half - searchRangeX()) : std::max(searchRangeX(), half));
}

double IpmInfo::toolRight(bool brutto) const {
    const double half = 0.5 * mRightOverlap;
    return mToolRight - (brutto ? std::max(0.0, half - searchRangeX()) : std::max(searchRangeX(), half));
}

bool IpmInfo::contains(double x, bool brutto) const {
    const double left = toolLeft(brutto);
    const double right = toolRight(brutto);
    return (x > left || vorn::nearlyEqual(x, left)) && (x < right || vorn::nearlyEqual(x, right));
}

std::ostream& operator<<(std::ostream& os, const IpmInfo& info) {
    return os << "IpmInfo('" << info.mIpmId << "' brutto-range:[" << info.toolLeft(true) << ".." << info.toolRight(true)
              << "] netto-range:[" << info.toolLeft(false) << ".." << info.toolRight(false)
              << "] pix-w=" << info.pixelCount() << ")";
}

std::vector<IpmInfo> computeIpmInfo(const std::vector<IpmMapping>& points) {
    ZEL_LOG(DEBUG2) << "TransformCoordinatesTC.computeIpmInfo() Num Mappings: " << points.size();
    // Sorted points open the channels in the order of their left ends.
    std::vector<IpmInfo> infos;
    for (const IpmMapping& point : points) {
        const auto known = std::ranges::find(infos, point.IpmId, &IpmInfo::mIpmId);
        ZEL_LOG(DEBUG3) << "TransformCoordinatesTC.computeIpmInfo() " << (known == infos.end() ? "New" : "update")
                        << " IpmInfo: " << point.IpmId << " m=" << point.ToolX << " p=" << point.CamX;
        if (known == infos.end())
            infos.emplace_back(point.IpmId, point.ToolX, point.CamX);
        else
            known->update(point.IpmId, point.ToolX, point.CamX);
    }
    // Needs the channels in order, as only direct neighbours are compared. Ranges of 0 to 125 and
    // 95 to 220 overlap by 125 - 95 = 30 mm. The outermost ends keep their overlap of 0.
    for (size_t i = 1; i < infos.size(); ++i) {
        IpmInfo& left = infos[i - 1];
        IpmInfo& right = infos[i];
        const double overlap = left.mToolRight - right.mToolLeft;
        if (overlap < 0)
            ZEL_LOG(WARNING) << "TransformCoordinatesTC.computeIpmInfo() No overlap between '" << left.mIpmId
                             << "' and '" << right.mIpmId << "'!";
        left.setRightOverlap(std::max(overlap, 0.0));
        right.setLeftOverlap(std::max(overlap, 0.0));
    }
    for (const IpmInfo& info : infos)
        ZEL_LOG(DEBUG2) << "Ipm-Info: " << info;
    return infos;
}

} // namespace zel
